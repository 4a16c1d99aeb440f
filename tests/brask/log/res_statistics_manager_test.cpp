// The statistics recorder: records by key, per-second samples, the export and its checked import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brask/bindings.h"
#include "brask/log/res_statistics_manager.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"

using Wexa::Brask::AssetStatistics;
using Wexa::Brask::ResStatisticsManager;

namespace {

// The recorder is a single shared instance, so records left by one test would reach the next; it
// is cleared both before and after each test. Its clock and its script-update source are replaced
// by lambdas that read `now` and `updateNs`, which lets a test move time by plain assignment.
struct StatisticsTest : ::testing::Test {
  engine::Engine engine;
  ResStatisticsManager& stats = ResStatisticsManager::Instance();
  int64_t now = 1700000000000;  // ms
  std::optional<int64_t> updateNs;

  void SetUp() override {
    stats.Clear();
    stats.frameCount = 0;
    stats.lastUpdateShowTime = 0;
    stats.clock = [this] { return now; };
    stats._behaviourUpdateRecorder = [this] { return updateNs; };
  }
  void TearDown() override {
    stats.Clear();
    // Both lambdas capture the fixture, and the recorder outlives it, so they have to be dropped
    // before the fixture is destroyed.
    stats.clock = nullptr;
    stats._behaviourUpdateRecorder = nullptr;
  }
  // A recording with every kind of record and sample.
  void Record() {
    // "UI/a.png" goes through a whole life: a load of 37 ms, then 1000 ms until the unload.
    // "Cfg/item.bytes" is called but never loaded, so the export also carries a record with no
    // load times.
    stats.CallAsset("UI/a.png");
    stats.LoadAsset("UI/a.png");
    now += 37;
    stats.LoadFinishAsset("UI/a.png");
    now += 1000;
    stats.UnloadAsset("UI/a.png");
    stats.CallAsset("Cfg/item.bytes");
    // The two paths differ in folder and separator but shorten to the same name, "ui_main", so
    // types 0 and 1 both land on one bundle record.
    stats.ABLoaded(0, "C:\\game\\aa\\Android\\ui_main_1f2e3d.bundle");
    now += 250;
    stats.ABLoaded(1, "aa/Android/ui_main_1f2e3d.bundle");
    // Nanoseconds: each update reports 12 ms of script time.
    updateNs = 12'000'000;
    // The clock is 1287 ms past the start here, so the four updates fall at 1287, 1687, 2087 and
    // 2487 ms: two in one second and two in the next. The recording thus holds samples for more
    // than one second.
    for (int i = 0; i < 4; ++i) {
      engine.Step(0.1f);
      stats.Update();
      now += 400;
    }
  }
};

TEST_F(StatisticsTest, LoadAndUnloadTimesAverageFromTheFirstSample) {
  stats.CallAsset("a");
  EXPECT_EQ(stats.startTimeStamp(), now);
  stats.LoadAsset("a");
  stats.LoadAsset("a");
  now += 20;
  stats.LoadFinishAsset("a");  // pairs with the first load: 20 ms
  // The reference is read again after a record for "b" has been added, so records must keep their
  // place when the dictionary grows.
  const AssetStatistics& s = stats.GetAssetStatistics("a");
  EXPECT_EQ(s.avgLoadTime, 20);
  now += 11;
  stats.LoadFinishAsset("a");  // the second load began at the same time: 31 ms
  EXPECT_EQ(s.avgLoadTime, 25);  // (20 + 31) / 2, toward zero
  now += 3;
  stats.LoadFinishAsset("a");  // no third load to pair with
  EXPECT_EQ(s.avgLoadTime, 25);
  // The unpaired finish is still stored; it only takes no part in the average.
  EXPECT_EQ(s.loadFinishTimeStampList.size(), 3u);

  // A first load that took 0 ms is a sample too: the next one averages with it.
  stats.LoadAsset("b");
  stats.LoadFinishAsset("b");
  stats.LoadAsset("b");
  now += 10;
  stats.LoadFinishAsset("b");
  // (0 + 10) / 2. If an average of 0 were taken to mean "no sample yet", the result would be 10.
  EXPECT_EQ(stats.GetAssetStatistics("b").avgLoadTime, 5);

  // Live time: the first unload sets the average.
  now += 1000;
  stats.UnloadAsset("a");
  // Both loads of "a" began at the starting time, and the 10 ms spent on "b" pass for "a" too,
  // which makes 1044 ms.
  EXPECT_DOUBLE_EQ(s.avgLiveTime, 20 + 11 + 3 + 10 + 1000);  // since the last load
  EXPECT_EQ(s.unloadTimes, 1);
  EXPECT_EQ(s.callTimes, 1);
  EXPECT_EQ(s.loadTimes, 2);
}

// The expected names keep what follows the last separator of either kind, then lose the last
// underscore and all after it. Without an underscore only the extension goes. "no_hash" shows that
// the tail is not checked for looking like a hash.
TEST_F(StatisticsTest, BundleNamesComeFromEitherSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\game\\aa\\Android\\ui_main_1f2e3d.bundle", "ui_main"},
      {"/data/aa/Android/ui_main_1f2e3d.bundle", "ui_main"},
      {"mixed\\aa/ui_main_1f2e3d.bundle", "ui_main"},
      {"plain.bundle", "plain"},
      {"no_hash", "no"},
  };
  for (auto& [path, name] : cases) EXPECT_EQ(ResStatisticsManager::BundleName(path), name) << path;
  stats.ABLoaded(0, "C:\\game\\ui_main_1f2e3d.bundle");
  stats.ABLoaded(7, "other_abc.bundle");  // other types only make the record
  ASSERT_NE(stats.abStatisticsDict().Find("ui_main"), nullptr);
  EXPECT_EQ(stats.abStatisticsDict().Find("ui_main")->loadTimes, 1);
  ASSERT_NE(stats.abStatisticsDict().Find("other"), nullptr);
  EXPECT_EQ(stats.abStatisticsDict().Find("other")->loadTimes, 0);
}

TEST_F(StatisticsTest, FramesInOneSecondShareTheirSamples) {
  updateNs = 5'000'000;
  engine.Step(0.1f);
  stats.Update();  // starts the frame-rate clock
  engine.Step(0.1f);
  now += 100;
  stats.Update();
  // The engine advances 0.2 s while the fake clock moves 100 ms: the frame rate follows engine
  // time, and the clock decides which second a sample belongs to.
  engine.Step(0.2f);
  now += 100;
  stats.Update();
  // The clock started on a whole second and has moved 200 ms, so the three updates share one key.
  ASSERT_EQ(stats.lupDict().size(), 1u);
  // Script time is summed within the second, not averaged: 3 updates of 5 ms.
  EXPECT_EQ(stats.lupDict().begin()->second, 15);
  ASSERT_EQ(stats.fpsDict().size(), 1u);
  // 2 frames over 0.1 s give 20, then 1 frame over 0.2 s gives 5: averaged into one entry.
  EXPECT_NEAR(stats.fpsDict().begin()->second, (5.0f + 20.0f) * 0.5f, 0.01);
  EXPECT_EQ(stats.curTimestamp() % 1000, 0);
  // Without a valid recorder no script-update sample is taken.
  updateNs.reset();
  // This moves into a new second, where a sample taken by mistake would show up as a second entry.
  now += 5000;
  stats.Update();
  EXPECT_EQ(stats.lupDict().size(), 1u);
}

TEST_F(StatisticsTest, ExportImportExportGivesTheSameText) {
  Record();
  const std::string first = stats.GetJson();
  EXPECT_NE(stats.endTimeStamp(), 0);
  EXPECT_NE(first.find("\"target\""), std::string::npos);
  // `const auto` makes copies, which must survive the Clear() below to be compared with what the
  // import restores.
  const auto assets = stats.assetStatisticsDict();
  const auto bundles = stats.abStatisticsDict();
  const auto fps = stats.fpsDict();
  const auto lup = stats.lupDict();
  const int64_t start = stats.startTimeStamp(), end = stats.endTimeStamp();

  stats.CopyJson();
  EXPECT_EQ(engine::GUIUtility::systemCopyBuffer(), first);
  // With the recorder emptied, the matches below can only come from the imported text.
  stats.Clear();
  std::string error;
  ASSERT_TRUE(stats.ReadFromJson(engine::GUIUtility::systemCopyBuffer(), &error)) << error;
  EXPECT_EQ(stats.assetStatisticsDict(), assets);
  EXPECT_EQ(stats.abStatisticsDict(), bundles);
  EXPECT_EQ(stats.fpsDict(), fps);
  EXPECT_EQ(stats.lupDict(), lup);
  EXPECT_EQ(stats.startTimeStamp(), start);
  EXPECT_EQ(stats.endTimeStamp(), end);
  EXPECT_EQ(stats.GetJson(), first);
}

TEST_F(StatisticsTest, AMalformedImportIsRefusedAndChangesNothing) {
  Record();
  const std::string good = stats.GetJson();
  const std::string gap = ResStatisticsManager::gapString;
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    // Only the first match is replaced. If `from` is not in the export, replace() throws
    // std::out_of_range, so a changed export format cannot quietly turn a case into the unaltered
    // text.
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const size_t lastGap = good.rfind(gap);
  // The fractional case hands the original number to an extra key "x", so the JSON stays well
  // formed and only the type of the stamp is wrong. The duplicated key gives two assets the same
  // name. The tail case needs the whole part to be a number, not just its beginning.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"five parts", good.substr(0, lastGap)},
      {"seven parts", good + gap + "1"},
      {"not JSON", "{" + good.substr(good.find(gap))},
      {"no target", replaced("\"target\"", "\"tarjet\"")},
      {"a missing field", replaced("\"avgLoadTime\"", "\"avgLoad\"")},
      {"a text count", replaced("\"callTimes\": 1", "\"callTimes\": \"1\"")},
      {"a fractional time stamp", replaced("\"firstCallTimeStamp\": ", "\"firstCallTimeStamp\": 0.5, \"x\": ")},
      {"a duplicated key", replaced("\"assetKey\": \"Cfg/item.bytes\"", "\"assetKey\": \"UI/a.png\"")},
      {"an end stamp that is no number", good.substr(0, lastGap + gap.size()) + "soon"},
      {"a start stamp with a tail", replaced(gap + std::to_string(stats.startTimeStamp()) + gap,
                                             gap + std::to_string(stats.startTimeStamp()) + "x" + gap)},
      {"deep nesting", std::string(2000, '[') + good.substr(good.find(gap))},
  };
  const auto assets = stats.assetStatisticsDict();
  const auto fps = stats.fpsDict();
  for (auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(stats.ReadFromJson(text, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(stats.assetStatisticsDict(), assets);
    EXPECT_EQ(stats.fpsDict(), fps);
    // Comparing the export as well covers what the two dictionaries above do not: bundles,
    // script-update samples and the time stamps.
    EXPECT_EQ(stats.GetJson(), good);
  }
}

TEST_F(StatisticsTest, ScriptsRecordExportAndImport) {
  // The static runs the bindings once per process, even if the test is repeated.
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    BindResStatisticsManager();
    return true;
  }();
  (void)bound;
  engine::script::LuaEnv env;
  // The raw string passes both backslashes on to Lua, which reads them as one, so ABLoaded() gets
  // a path with a Windows separator.
  auto results = env.DoString(R"(
    local S = CS.Wexa.Brask.Singleton(CS.Wexa.Brask.ResStatisticsManager).Instance
    S:CallAsset("UI/a.png")
    S:ABLoaded(0, "aa\\ui_main_1f2e3d.bundle")
    local text = S:GetJson()
    local bad, err = S:ReadFromJson("nonsense")
    local good, none = S:ReadFromJson(text)
    return bad, err, good, none, S:GetJson() == text, S.startTimeStamp
  )", "test");
  ASSERT_EQ(results.size(), 6u);
  EXPECT_FALSE(results[0].boolean);
  // "nonsense" holds no separator, so it counts as a single part and is refused for its part
  // count.
  EXPECT_EQ(results[1].text, "an export has 6 parts, this text has 1");
  EXPECT_TRUE(results[2].boolean);
  EXPECT_EQ(results[3].type, engine::script::LuaType::Nil);
  EXPECT_TRUE(results[4].boolean);
  // The clock never moves in this test, so the start stamp set by the first call equals `now`, and
  // the import brings it back unchanged.
  EXPECT_EQ(results[5].integer, now);
  ASSERT_NE(stats.abStatisticsDict().Find("ui_main"), nullptr);
}

}  // namespace
