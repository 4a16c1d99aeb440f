// Effect descriptions: the parser's mapping and refusals, and the address rules.
#include <gtest/gtest.h>

#include <string>

#include "brask/effects/effect_struct.h"

namespace {

using namespace ZEffect;

// The first track fills its keys and the second is a bare object, so one parse checks both the
// mapping and the defaults. Track type 7 has to come out as alpha.
TEST(EffectStruct, MapsEveryKeyAndLeavesAbsentOnesEmpty) {
  const EffectStruct e = ParseEffectStruct(R"({
    "pkgPath": "P", "pkgName": "N", "pkgItemName": "I", "gameObjectName": "G",
    "timelineName": "ui_open", "mode": 2,
    "trackInfoList": [
      {"trackName": "fade", "gameObjectName": "bg", "fuiUrl": "u", "particleName": "p",
       "animationCurve": {"keys": [{"time": 0, "value": 0}]}, "timelineTrackType": 7,
       "start": {"x": 0.5, "y": 1, "z": -2},
       "trackClipStructs": [{"clipName": "c0", "endTime": 1.25, "dest": {"x": 1, "y": 2, "z": 3}}]},
      {}
    ]})",
                                           "ui_open");
  EXPECT_EQ(e.pkgPath, "P");
  EXPECT_EQ(e.pkgItemName, "I");
  EXPECT_EQ(e.timelineName, "ui_open");
  EXPECT_EQ(e.mode, 2);
  // The size is asserted, not just expected, because the checks below index into the list.
  ASSERT_EQ(e.trackInfoList.size(), 2u);
  const TrackInfoStruct& t = e.trackInfoList[0];
  EXPECT_EQ(t.trackName, "fade");
  EXPECT_EQ(t.gameObjectName, "bg");
  EXPECT_EQ(t.timelineTrackType, TimelineTrackType::alpha);
  EXPECT_EQ(t.start, engine::Vector3(0.5f, 1, -2));
  ASSERT_EQ(t.trackClipStructs.size(), 1u);
  EXPECT_FLOAT_EQ(t.trackClipStructs[0].endTime, 1.25f);
  EXPECT_EQ(t.trackClipStructs[0].dest, engine::Vector3(1, 2, 3));
  const TrackInfoStruct& empty = e.trackInfoList[1];
  EXPECT_EQ(empty.trackName, "");
  EXPECT_EQ(empty.timelineTrackType, TimelineTrackType::activation);
  EXPECT_TRUE(empty.trackClipStructs.empty());

  // The name passed in does not stand in for a missing timelineName: the field stays empty
  // although "x_y" was given.
  const EffectStruct none = ParseEffectStruct("{}", "x_y");
  EXPECT_EQ(none.timelineName, "");
  EXPECT_EQ(none.mode, 0);
  EXPECT_TRUE(none.trackInfoList.empty());
}

TEST(EffectStruct, RefusesBadInputNamingTheEffectAndTheKey) {
  // Each mention is a piece of the expected message. Nested keys are reported by path with array
  // indexes, and some pieces start inside that path, so they carry only its closing quote.
  struct Case {
    const char* text;
    const char* mention;
  } cases[] = {
      {"not json", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"timelineName": 3})", "\"timelineName\" is not text"},
      {R"({"mode": 1.5})", "\"mode\" is not a 32-bit integer"},
      {R"({"mode": 99999999999})", "\"mode\" is not a 32-bit integer"},
      {R"({"trackInfoList": {}})", "\"trackInfoList\" is not an array"},
      {R"({"trackInfoList": [3]})", "\"trackInfoList[0]\" is not an object"},
      {R"({"trackInfoList": [{"timelineTrackType": 16}]})", "trackInfoList[0].timelineTrackType\" is not a track type"},
      {R"({"trackInfoList": [{"timelineTrackType": -1}]})", "is not a track type"},
      {R"({"trackInfoList": [{"start": [1, 2]}]})", "trackInfoList[0].start\" is not an object"},
      {R"({"trackInfoList": [{"start": {"x": "1"}}]})", "trackInfoList[0].start.x\" is not a 32-bit float"},
      {R"({"trackInfoList": [{"start": {"x": 1e300}}]})", "start.x\" is not a 32-bit float"},
      {R"({"trackInfoList": [{"animationCurve": 4}]})", "animationCurve\" is not an object"},
      {R"({"trackInfoList": [{"trackClipStructs": [{"endTime": "soon"}]}]})",
       "trackInfoList[0].trackClipStructs[0].endTime\" is not a 32-bit float"},
      {R"({"trackInfoList": [{"trackClipStructs": [null]}]})", "trackClipStructs[0]\" is not an object"},
  };
  for (const Case& c : cases) {
    try {
      // A parse that returns is recorded without leaving the loop, so the remaining rows still
      // run. An exception of another type is not caught here and fails the test.
      ParseEffectStruct(c.text, "ui_bad");
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const EffectDescriptionError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("effect \"ui_bad\""), std::string::npos) << what;
      EXPECT_NE(what.find(c.mention), std::string::npos) << c.text << " -> " << what;
    }
  }
}

TEST(EffectStruct, DeepNestingIsRefusedWithoutRecursion) {
  // The brackets balance, so the text is well-formed JSON, but 200000 levels can exhaust the stack
  // of a parser that recurses once per level. The refusal has to arrive as the parser's own
  // exception, not as a crash.
  const std::string deep = R"({"trackInfoList": [{"animationCurve": )" + std::string(200000, '[') + std::string(200000, ']') + "}]}";
  EXPECT_THROW(ParseEffectStruct(deep, "ui_deep"), EffectDescriptionError);
}

TEST(EffectAddresses, FollowThePrefixRules) {
  // The prefix is the text before the first underscore, so "ui_open_big" still lands in "ui". An
  // empty prefix leaves a double slash in the description address but gives no timeline folder.
  struct Case {
    const char* name;
    const char* description;
    const char* timelineFolder;
  } cases[] = {
      {"ui_open", "ZE/EffectJson/ui/ui_open.json", "ZE/TimeLine/ui/"},
      {"ui_open_big", "ZE/EffectJson/ui/ui_open_big.json", "ZE/TimeLine/ui/"},
      {"_open", "ZE/EffectJson//_open.json", ""},
      {"", ".json", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EffectDescriptionAddress(c.name), c.description) << c.name;
    EXPECT_EQ(TimelineFolder(c.name), c.timelineFolder) << c.name;
  }
  // Without an underscore the two functions differ: the folder is empty, while the description
  // address throws, so this name cannot be a row of the table.
  EXPECT_EQ(TimelineFolder("open"), "");
  EXPECT_THROW(EffectDescriptionAddress("open"), std::invalid_argument);
  EXPECT_EQ(EffectTemplateAddress("fx_star"), "ZE/Effects/fx/fx_star.prefab");
}

}  // namespace
