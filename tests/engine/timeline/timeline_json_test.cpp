// The timeline file: a valid asset, every refusal with a message naming the asset, kinds added by
// name with their own fields, and the ".playable" asset kind.
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "engine/assets/asset_kinds.h"
#include "engine/timeline/timeline_json.h"
#include "engine/timeline/timeline_registry.h"
#include "tests/engine/timeline/timeline_fixture.h"

namespace engine::timeline_test {
namespace {

using ::testing::HasSubstr;

// Returns the whole text of the demo fixture. A file that does not open gives an empty text, which
// shows up in the callers' ASSERT_TRUE together with the loader's message.
std::string Demo() {
  std::ifstream in(std::string(BRASK_FIXTURES) + "/timeline_fuzz/demo.playable");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TimelineFile, TheDemoAssetLoadsWithEveryField) {
  std::string why;
  auto tl = LoadTimelineAsset(Demo(), "ZE/TimeLine/Demo/Demo_Fade.playable", &why);
  ASSERT_TRUE(tl) << why;
  // The name is the file name of the asset path without folder and extension.
  EXPECT_EQ(tl->name(), "Demo_Fade");
  EXPECT_EQ(tl->frameRate, 30);
  EXPECT_EQ(tl->duration(), 2);  // derived: markers count
  auto outs = tl->outputs();
  ASSERT_EQ(outs.size(), 5u);
  EXPECT_EQ(outs[0].streamName, "Show");
  EXPECT_EQ(outs[0].sourceObject->kind(), "ActivationTrack");
  EXPECT_EQ(outs[0].sourceObject->GetClips()[0]->displayName, "Active");
  // The cast also checks the kind: it gives null for another asset type, and the ASSERT stops the
  // test before the pointer is used.
  auto* anim = dynamic_cast<AnimationPlayableAsset*>(tl->GetOutputTrack(1)->GetClips()[0]->asset.get());
  ASSERT_TRUE(anim);
  EXPECT_EQ(anim->clip, "wave");
  EXPECT_EQ(tl->GetOutputTrack(3)->bindingKind, BindingKind::None);
  EXPECT_EQ(tl->GetOutputTrack(4)->bindingKind, BindingKind::Receiver);
  auto* final = dynamic_cast<SignalEmitter*>(tl->GetOutputTrack(4)->GetMarkers()[1].get());
  ASSERT_TRUE(final);
  EXPECT_EQ(final->name(), "final");
  EXPECT_EQ(final->flags() & TriggerOnce, TriggerOnce);
  // Compares pointers, not names: the loader must hand out the same shared asset as Named.
  EXPECT_EQ(final->asset, SignalAsset::Named("final"));  // one signal asset per name
  // The marker track is reached apart from the indexed output tracks.
  ASSERT_TRUE(tl->markerTrack());
  EXPECT_EQ(tl->markerTrack()->GetMarkers()[0]->name(), "end");
}

TEST(TimelineFile, BadInputIsRefusedWithAMessageNamingTheAsset) {
  // Builds a file with n clips of 1 s that start at 0, 1, 2 and so on. They touch without
  // overlapping and stay well below 1e7, so the number of clips is the one thing to refuse.
  auto clips = [](int n) {
    std::string s = R"({"tracks": [{"kind": "PlayableTrack", "clips": [)";
    for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"start": )" + std::to_string(i) + R"(, "duration": 1, "asset": {"kind": "PlayableAsset"}})";
    return s + "]}]}";
  };
  // 2000 nested arrays, well formed as JSON, so that the depth limit is what refuses them and not
  // the syntax.
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  struct Case { std::string text, expected; };
  // Each text is paired with a part of its message, which tells the stages apart. 1e300 fits a
  // double and fails the range check, while 1e999 does not fit and is already a JSON error. In the
  // overlap case A covers 0 to 2 and B covers 1 to 3, on a track whose clips cannot blend.
  const Case cases[] = {
      {"not json", "JSON error"},
      {deep, "nesting deeper"},
      {"[]", "must be a JSON object"},
      {R"({"duration": "long"})", "\"duration\" must be a finite number"},
      {R"({"tracks": {}})", "\"tracks\" must be an array"},
      {R"({"tracks": [{"name": "x"}]})", "\"kind\" is missing"},
      {R"({"tracks": [{"kind": "NoSuchTrack", "name": "x"}]})", "unknown track kind \"NoSuchTrack\""},
      {R"({"tracks": [{"kind": "PlayableTrack", "clips": [{"start": 0, "duration": 1, "asset": {"kind": "Nope"}}]}]})", "unknown clip asset kind \"Nope\""},
      {R"({"tracks": [{"kind": "PlayableTrack", "clips": [{"start": 0, "duration": 1}]}]})", "has no default clip kind"},
      {R"({"tracks": [{"kind": "SignalTrack", "markers": [{"kind": "Nope", "time": 1}]}]})", "unknown marker kind \"Nope\""},
      {R"({"tracks": [{"kind": "ActivationTrack", "clips": [{"start": 0, "duration": -1}]}]})", "must be from 0 to 1e7"},
      {R"({"tracks": [{"kind": "ActivationTrack", "clips": [{"start": -2, "duration": 1}]}]})", "must be from 0 to 1e7"},
      {R"({"tracks": [{"kind": "ActivationTrack", "clips": [{"start": 1e300, "duration": 1}]}]})", "must be from 0 to 1e7"},
      {R"({"tracks": [{"kind": "ActivationTrack", "clips": [{"start": 1e999, "duration": 1}]}]})", "JSON error"},
      {R"({"duration": -1})", "the duration must be"},
      {R"({"frameRate": 0})", "frame rate"},
      {R"({"tracks": [{"kind": "ActivationTrack", "clips": [{"start": 0, "duration": 1, "blendIn": 2}]}]})", "blends must be"},
      {R"({"tracks": [{"kind": "ActivationTrack", "name": "Show", "clips": [{"start": 0, "duration": 2, "name": "A"}, {"start": 1, "duration": 2, "name": "B"}]}]})",
       "track 'Show' clip 'B' overlaps clip 'A'"},
      {R"({"tracks": [{"kind": "ActivationTrack", "binding": "elsewhere"}]})", "unknown binding \"elsewhere\""},
      {R"({"tracks": [{"kind": "SignalTrack", "markers": [{"time": 1, "signal": 5}]}]})", "\"signal\" must be a text"},
      {R"({"tracks": [{"kind": "AnimationTrack", "clips": [{"start": 0, "duration": 1, "asset": {"clip": []}}]}]})", "\"clip\" must be a text"},
      {clips(kMaxTimelineClips + 1), "more than 10000 clips"},
  };
  for (auto& c : cases) {
    std::string why;
    // A refusal is a null result plus a message that holds both the asset path and the reason. The
    // text is cut to 80 characters because two of the cases are thousands long.
    EXPECT_EQ(LoadTimelineAsset(c.text, "ZE/TimeLine/Bad/Bad_One.playable", &why), nullptr) << c.text.substr(0, 80);
    EXPECT_THAT(why, HasSubstr("ZE/TimeLine/Bad/Bad_One.playable")) << c.text.substr(0, 80);
    EXPECT_THAT(why, HasSubstr(c.expected)) << c.text.substr(0, 80);
  }
}

TEST(TimelineFile, BlendingClipsMayOverlapAndCrossFade) {
  // A kind that blends, registered by name, reading its own fields.
  struct Spin : PlayableAsset {
    Vector3 speed;
    // Without this capability the overlap in the file below would be refused, as it is for
    // activation clips.
    uint32_t clipCaps() const override { return ClipCapsBlending; }
    // The last argument makes the field required; the second load leaves it out and must fail.
    bool Read(JsonFields& in) override { return in.Vec3("speed", speed, true); }
  };
  TimelineRegistry::RegisterClip<Spin>("TestSpin");
  std::string why;
  // The clips cover 0 to 2 and 1 to 3 and give no blends. The loader derives them from the shared
  // second: 1 s out of the first clip and 1 s into the second. The speed may be an array or an
  // object that names just some of its axes.
  auto tl = LoadTimelineAsset(R"({"tracks": [{"kind": "PlayableTrack", "clips": [
      {"start": 0, "duration": 2, "asset": {"kind": "TestSpin", "speed": [0, 0, 90]}},
      {"start": 1, "duration": 2, "asset": {"kind": "TestSpin", "speed": {"z": 180}}}]}]})",
                              "t.playable", &why);
  ASSERT_TRUE(tl) << why;
  auto& c = tl->GetOutputTrack(0)->GetClips();
  EXPECT_EQ(c[0]->blendOutDuration, 1);
  EXPECT_EQ(c[1]->blendInDuration, 1);
  EXPECT_EQ(static_cast<Spin*>(c[1]->asset.get())->speed.z, 180);
  EXPECT_FALSE(LoadTimelineAsset(R"({"tracks": [{"kind": "PlayableTrack", "clips": [{"start": 0, "duration": 1, "asset": {"kind": "TestSpin"}}]}]})",
                                 "t.playable", &why));
  // The message also says where the field was expected, by the clip's index.
  EXPECT_THAT(why, HasSubstr("clip 0 asset: \"speed\" is missing"));
}

TEST(TimelineFile, FrameworkKindsReadCurvesListsAndInlineTimelines) {
  struct Curvy : PlayableAsset {
    AnimationCurve curve;
    std::vector<std::string> targets;
    std::shared_ptr<TimelineAsset> nested;
    bool Read(JsonFields& in) override {
      // Reading stops at the first field that fails, so its message is the one reported. Only the
      // curve is required: the nested files further down leave out "targets".
      return in.Curve("curve", curve, true) && in.TextList("targets", targets) && in.InlineTimeline("timeline", nested);
    }
  };
  TimelineRegistry::RegisterClip<Curvy>("TestCurvy");
  std::string why;
  auto tl = LoadTimelineAsset(R"({"tracks": [{"kind": "PlayableTrack", "clips": [{"start": 0, "duration": 1, "asset": {
      "kind": "TestCurvy", "curve": [{"time": 0, "value": 0, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1}],
      "targets": ["a", "b"], "timeline": {"duration": 3}}}]}]})",
                              "t.playable", &why);
  ASSERT_TRUE(tl) << why;
  auto* c = static_cast<Curvy*>(tl->GetOutputTrack(0)->GetClips()[0]->asset.get());
  // Both tangents equal the slope between the keys, (1 - 0) / (1 - 0) = 1, so the curve is a
  // straight line and gives 0.5 at the middle.
  EXPECT_FLOAT_EQ(c->curve.Evaluate(0.5f), 0.5f);
  EXPECT_EQ(c->targets.size(), 2u);
  ASSERT_TRUE(c->nested);
  EXPECT_EQ(c->nested->duration(), 3);
  // Timelines nested in clip fields stop at a depth.
  std::string text = R"({"duration": 1})";
  // Wraps the plain timeline nine times, each time as a clip field of a new one, which is one
  // level more than the 8 in the message. The empty curve is accepted, so the depth is the reason
  // for the refusal.
  for (int i = 0; i < kMaxNestedTimelines + 1; ++i)
    text = R"({"tracks": [{"kind": "PlayableTrack", "clips": [{"start": 0, "duration": 1, "asset": {"kind": "TestCurvy", "curve": [], "timeline": )" + text + "}}]}]}";
  EXPECT_FALSE(LoadTimelineAsset(text, "deep.playable", &why));
  EXPECT_THAT(why, HasSubstr("nested deeper than 8"));
}

TEST(TimelineFile, ATrackNamesItsUnnamedClipsAndAGivenNameStays) {
  struct Naming : TrackAsset {
    void OnCreateClip(TimelineClip& c) override {
      // The track's hook runs for named clips too, so without this test "Mine" would be
      // overwritten.
      if (c.displayName.empty()) c.displayName = "Named";
    }
  };
  TimelineRegistry::RegisterTrack<Naming>("TestNaming");
  std::string why;
  auto tl = LoadTimelineAsset(R"({"tracks": [
      {"kind": "TestNaming", "clips": [{"start": 0, "duration": 1, "asset": {"kind": "PlayableAsset"}},
                                       {"start": 1, "duration": 1, "name": "Mine", "asset": {"kind": "PlayableAsset"}}]},
      {"kind": "PlayableTrack", "clips": [{"start": 0, "duration": 1, "asset": {"kind": "PlayableAsset"}}]}]})",
                              "t.playable", &why);
  ASSERT_TRUE(tl) << why;
  EXPECT_EQ(tl->GetOutputTrack(0)->GetClips()[0]->displayName, "Named");
  EXPECT_EQ(tl->GetOutputTrack(0)->GetClips()[1]->displayName, "Mine");
  // Where the track leaves the name empty, the loader falls back to the kind of the clip's asset.
  EXPECT_EQ(tl->GetOutputTrack(1)->GetClips()[0]->displayName, "PlayableAsset") << "unnamed: the asset kind";
  TimelineBuilder b("B");
  // The builder calls the same hook, so clips made in code get the track's name as well.
  b.Track<Naming>("N").Clip(0, 1);
  EXPECT_EQ(b.lastClip()->displayName, "Named");
}

TEST(TimelineFile, ThePlayableExtensionDecodesAsATimelineAsset) {
  // Must come before Decode, which picks the decoder by the path's extension.
  RegisterTimelineAssetKind();
  std::string text = Demo(), why;
  // Asks for the base type Object, so the type check below shows what the extension alone
  // selected.
  auto obj = AssetKindRegistry::Decode("ZE/TimeLine/Demo/Demo_Fade.playable", std::vector<uint8_t>(text.begin(), text.end()),
                                       Object::StaticType(), &why);
  ASSERT_TRUE(obj) << why;
  EXPECT_TRUE(obj->GetType().IsA(TimelineAsset::StaticType()));
  std::string bad = "{";
  EXPECT_FALSE(AssetKindRegistry::Decode("x.playable", std::vector<uint8_t>(bad.begin(), bad.end()), Object::StaticType(), &why));
  EXPECT_THAT(why, HasSubstr("x.playable"));
}

TEST(TimelineFile, TheBuilderRefusesWhatTheLoaderRefuses) {
  TimelineBuilder b("B");
  // NaN makes every ordered comparison false, so a check of the form "less than 0 or more than the
  // limit" would let it pass. The builder takes the value here and refuses it in Build.
  b.Track<ActivationTrack>("Show").Clip(0, std::nan(""));
  EXPECT_THROW(b.Build(), std::runtime_error);
  TimelineBuilder o("O");
  // The clips cover 0 to 2 and 1 to 3. Where the loader returns null with a message, the builder
  // throws.
  o.Track<ActivationTrack>("Show").Clip(0, 2).Clip(1, 2);
  EXPECT_THROW(o.Build(), std::runtime_error);
}

}  // namespace
}  // namespace engine::timeline_test
