// The general-purpose timeline kinds: hiding an object, moving it, driving the play speed and the
// engine's time scale, showing a volume profile, and jumping to destination markers.
#include <gmock/gmock.h>

#include <functional>

#include "brask/effects/extend_timeline_kinds.h"
#include "brask/effects/inactivation_track.h"
#include "brask/effects/jump_marker.h"
#include "brask/effects/move_object_clip.h"
#include "brask/effects/post_process_track.h"
#include "brask/effects/speed_clips.h"
#include "brask/render/volume_effects.h"
#include "engine/core/component_registry.h"
#include "engine/core/time.h"
#include "engine/timeline/timeline_json.h"
#include "tests/engine/timeline/timeline_fixture.h"

namespace {

using namespace ZExtend::Timeline;
using engine::AnimationCurve;
using engine::GameObject;
using engine::MakeObject;
using engine::Object;
using engine::TimelineBuilder;
using engine::render::Volume;
using engine::render::VolumeProfile;
using ::testing::HasSubstr;

struct TracksTest : engine::timeline_test::TimelineTest {
  void SetUp() override {
    TimelineTest::SetUp();
    RegisterExtendTimelineKinds();
  }
  // Plays from 0 and steps 0.25 s frames until the director's time reaches `t`.
  void PlayTo(double t) {
    if (director->state() != engine::PlayState::Playing) director->Play();
    for (int i = 0; i < 1000 && director->time() < t; ++i) Step(0.25f);
  }
  engine::Playable* Root() const {
    engine::PlayableGraph* g = director->playableGraph();
    return g ? g->GetRootPlayable(0) : nullptr;
  }
  template <class Clip>
  std::shared_ptr<Clip> CurveClip(AnimationCurve curve) {
    auto c = MakeObject<Clip>();
    c->curve = std::move(curve);
    return c;
  }
  // The hidden volume objects the post-processing clips made.
  std::vector<GameObject*> ProfileObjects() {
    std::vector<GameObject*> out;
    for (Volume* v : engine.FindObjectsOfType<Volume>(true))
      if (v->gameObject()->name().rfind("Profile: ", 0) == 0) out.push_back(v->gameObject());
    return out;
  }
};

TEST_F(TracksTest, TheInactivationTrackHidesItsObjectExactlyWhileAClipHasWeight) {
  auto tl = TimelineBuilder("T").Duration(4).Track<InactivationTrack>("Hide", "InactivationTrack").Clip(1, 1).Build();
  EXPECT_EQ(tl->GetOutputTrack(0)->GetClips()[0]->displayName, "Inactive");
  auto target = GameObject::Create("Target");
  director->SetGenericBinding(tl->GetOutputTrack(0), target.get());
  director->set_playableAsset(tl);
  struct Case { double t; bool active; };
  for (Case c : {Case{0.5, true}, Case{1.0, false}, Case{1.75, false}, Case{2.5, true}}) {
    PlayTo(c.t);
    target->SetActive(!c.active);  // by hand: undone by the next evaluated frame
    Step(0.f);
    EXPECT_EQ(target->activeSelf(), c.active) << c.t;
  }
  // Without a bound engine object the track does nothing.
  director->Stop();
  director->ClearGenericBinding(tl->GetOutputTrack(0));
  target->SetActive(false);
  PlayTo(1.5);
  PlayTo(2.5);
  EXPECT_FALSE(target->activeSelf());
  EXPECT_TRUE(errors.empty());
}

TEST_F(TracksTest, TheMoveObjectClipPutsItsObjectAtItsPositionThenAtTheOrigin) {
  auto clip = MakeObject<MoveObjectClip>();
  clip->go.exposedName = "mover";
  clip->pos = {5, 6, 7};
  auto tl = TimelineBuilder("T").Duration(3).Track<engine::PlayableTrack>("Move").Clip(1, 1, "", clip).Build();
  auto target = GameObject::Create("Target");
  target->transform()->set_position({1, 1, 1});
  director->SetReferenceValue("mover", target.get());
  director->set_playableAsset(tl);
  PlayTo(0.5);
  EXPECT_EQ(target->transform()->position(), (engine::Vector3{1, 1, 1}));
  PlayTo(1.25);
  EXPECT_EQ(target->transform()->position(), (engine::Vector3{5, 6, 7}));
  PlayTo(2.25);
  EXPECT_EQ(target->transform()->position(), (engine::Vector3{0, 0, 0})) << "the origin, not where it was";
}

TEST_F(TracksTest, ThePlaySpeedClipDrivesTheTimelineAlongItsCurveAndGivesOneBack) {
  auto tl = TimelineBuilder("T").Duration(6).Track<engine::PlayableTrack>("Speed")
                .Clip(0, 2, "", CurveClip<PlaySpeedClip>(AnimationCurve::Linear(0, 1, 1, 0.5f))).Build();
  director->set_playableAsset(tl);
  director->Play();
  Step(0.25f, 5);  // the first frame evaluates at 0, then 1 s of game time in the clip
  ASSERT_TRUE(Root());
  EXPECT_NEAR(Root()->GetSpeed(), 0.75, 1e-6);
  EXPECT_LT(director->time(), 1.0) << "the timeline runs slower than the game";
  PlayTo(2.1);
  EXPECT_EQ(Root()->GetSpeed(), 1) << "after the clip";
  // A pause stops the clip too.
  director->Stop();
  director->Play();
  Step(0.25f, 3);
  EXPECT_LT(Root()->GetSpeed(), 1);
  director->Pause();
  EXPECT_EQ(Root()->GetSpeed(), 1);
}

TEST_F(TracksTest, TheTimeScaleComesBackToOneWhenTheClipOrItsGraphGoes) {
  struct Case {
    const char* what;
    std::function<void(engine::TimelineAsset&)> end;
  } cases[] = {
      {"the clip is left", [this](engine::TimelineAsset&) { PlayTo(2.5); }},
      {"the director stops", [this](engine::TimelineAsset&) { director->Stop(); }},
      {"the director pauses", [this](engine::TimelineAsset&) { director->Pause(); }},
      {"the director is destroyed", [this](engine::TimelineAsset&) { Object::DestroyImmediate(director); }},
      {"its object is destroyed", [this](engine::TimelineAsset&) { Object::DestroyImmediate(host.get()); }},
      {"the asset is destroyed (soft restart)", [](engine::TimelineAsset& a) { Object::DestroyImmediate(&a); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = GameObject::Create("Host");
    director = host->AddComponent<engine::PlayableDirector>();
    auto tl = TimelineBuilder("T").Duration(4).Track<engine::PlayableTrack>("Scale")
                  .Clip(0.5, 1.5, "", CurveClip<TimeScaleClip>(AnimationCurve::Linear(0, 0.5f, 1, 0.5f))).Build();
    director->set_playableAsset(tl);
    PlayTo(1);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f);
    c.end(*tl);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
  }
  engine::Time::set_timeScale(0.3);
  TimeScaleBehaviour::ResetTimeScale();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1);
}

TEST_F(TracksTest, AVolumeProfileClipShowsAHiddenGlobalVolumeWeightedByItsCurve) {
  auto profile = MakeObject<VolumeProfile>();
  profile->set_name("Flash");
  profile->Add<Wexa::Brask::Invert>()->amount.Override(0.8f);
  std::string why;
  auto tl = engine::LoadTimelineAsset(R"({"duration": 4, "tracks": [{"kind": "PostProcessTrack", "name": "Post", "clips": [
      {"start": 1, "duration": 2, "asset": {"profile": "Flash", "layer": 5}},
      {"start": 3.5, "duration": 0.5, "asset": {}}]}]})",
                                      "post.playable", &why);
  ASSERT_TRUE(tl) << why;
  EXPECT_EQ(tl->GetOutputTrack(0)->GetClips()[0]->clipCaps(), engine::ClipCapsExtrapolation | engine::ClipCapsBlending);
  director->SetReferenceValue("Flash", profile.get());
  director->set_playableAsset(tl);
  PlayTo(0.5);
  EXPECT_TRUE(ProfileObjects().empty());
  PlayTo(2);
  auto made = ProfileObjects();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->name(), "Profile: Flash");
  EXPECT_EQ(made[0]->hideFlags(), 60u);
  EXPECT_EQ(made[0]->layer(), 5);
  Volume* v = made[0]->GetComponent<Volume>();
  EXPECT_TRUE(v->isGlobal);
  EXPECT_EQ(v->priority, 1);
  EXPECT_EQ(v->sharedProfile, profile);
  EXPECT_FLOAT_EQ(v->weight, 0.5f) << "the straight weight curve halfway through the clip";
  // The pipeline blends it as any global volume: half of the profile's value.
  engine::render::VolumeManager volumes;
  volumes.Update({});
  EXPECT_FLOAT_EQ(volumes.stack().GetComponent<Wexa::Brask::Invert>()->amount.value(), 0.4f);
  // A pause destroys the volume at once; going on makes a new one.
  director->Pause();
  EXPECT_TRUE(ProfileObjects().empty());
  director->Resume();
  EXPECT_EQ(ProfileObjects().size(), 1u);
  PlayTo(3.75);  // past the clip, into one without a profile: no volume
  EXPECT_TRUE(ProfileObjects().empty());
  volumes.Update({});
  EXPECT_FLOAT_EQ(volumes.stack().GetComponent<Wexa::Brask::Invert>()->amount.value(), 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TracksTest, AJumpMarkerSendsTheTimelineToAnActiveDestination) {
  struct Case { bool active; bool receiver; double after; };
  for (Case c : {Case{true, true, 3.25}, Case{false, true, 1.25}, Case{true, false, 1.25}}) {
    SCOPED_TRACE(testing::Message() << "active " << c.active << " receiver " << c.receiver);
    std::string why;
    auto tl = engine::LoadTimelineAsset(std::string(R"({"duration": 5, "markers": [
        {"kind": "DestinationMarker", "name": "there", "time": 3, "active": )") + (c.active ? "true" : "false") + R"(},
        {"kind": "JumpMarker", "name": "go", "time": 1, "destination": "there", "emitOnce": true}]})",
                                        "jump.playable", &why);
    ASSERT_TRUE(tl) << why;
    for (auto* r : host->GetComponents<JumpMarkerReceiver>()) Object::DestroyImmediate(r);
    if (c.receiver) host->AddComponent<JumpMarkerReceiver>();
    director->Stop();
    director->set_playableAsset(tl);
    director->Play();
    Step(0.25f, 6);  // 0, then 1.25 s of playback passes the jump marker at 1 s
    EXPECT_DOUBLE_EQ(director->time(), c.after);
  }
}

TEST_F(TracksTest, JumpMarkerFlagsAndTheKindsInATimelineFile) {
  struct Case { bool once, editor; uint32_t flags; };
  for (Case c : {Case{false, false, 0}, Case{true, false, 4}, Case{false, true, 1}, Case{true, true, 5}}) {
    auto m = MakeObject<JumpMarker>();
    m->emitOnce = c.once;
    m->emitInEditor = c.editor;
    EXPECT_EQ(m->flags(), c.flags);
  }
  std::string why;
  auto tl = engine::LoadTimelineAsset(R"({"tracks": [
      {"kind": "InactivationTrack", "clips": [{"start": 0, "duration": 1}, {"start": 1, "duration": 1, "name": "Mine"}]},
      {"kind": "PlayableTrack", "clips": [
        {"start": 0, "duration": 1, "asset": {"kind": "MoveObjectClip", "go": "hero", "pos": [1, 2, 3]}},
        {"start": 1, "duration": 1, "asset": {"kind": "PlaySpeedClip", "curve": [{"time": 0, "value": 1}]}},
        {"start": 2, "duration": 1, "asset": {"kind": "TimeScaleClip", "curve": [{"time": 0, "value": 2}]}}]}],
    "markers": [{"kind": "JumpMarker", "time": 2, "id": "j"}, {"kind": "DestinationMarker", "name": "d", "time": 1}]})",
                                      "kinds.playable", &why);
  ASSERT_TRUE(tl) << why;
  auto& hide = tl->GetOutputTrack(0)->GetClips();
  EXPECT_EQ(hide[0]->displayName, "Inactive");
  EXPECT_EQ(hide[1]->displayName, "Mine");
  auto* move = dynamic_cast<MoveObjectClip*>(tl->GetOutputTrack(1)->GetClips()[0]->asset.get());
  ASSERT_TRUE(move);
  EXPECT_EQ(move->go.exposedName, "hero");
  EXPECT_EQ(move->pos, (engine::Vector3{1, 2, 3}));
  auto* jump = dynamic_cast<JumpMarker*>(tl->markerTrack()->GetMarkers()[1].get());
  ASSERT_TRUE(jump);
  EXPECT_EQ(jump->id(), "j");
  EXPECT_EQ(jump->destination(), nullptr) << "no destination named";
  EXPECT_TRUE(dynamic_cast<DestinationMarker*>(tl->markerTrack()->GetMarkers()[0].get())->active);
  // The speed and time-scale clips need their curve.
  EXPECT_FALSE(engine::LoadTimelineAsset(R"({"tracks": [{"kind": "PlayableTrack", "clips": [
      {"start": 0, "duration": 1, "asset": {"kind": "TimeScaleClip"}}]}]})",
                                         "bad.playable", &why));
  EXPECT_THAT(why, HasSubstr("\"curve\" is missing"));
  // Templates name the receiver.
  EXPECT_TRUE(engine::ComponentTypes::Find("JumpMarkerReceiver"));
}

TEST_F(TracksTest, TheGuidesTimelineLoadsAndJumpsPastItsSignal) {
  std::string why;
  auto tl = engine::LoadTimelineAsset(R"({
  "name": "Intro",
  "frameRate": 30,
  "tracks": [
    {"kind": "InactivationTrack", "name": "HideLogo", "clips": [{"start": 1, "duration": 1}]},
    {"kind": "PlayableTrack", "name": "Slow", "binding": "none", "clips": [
      {"start": 0, "duration": 2, "asset": {"kind": "TimeScaleClip",
        "curve": [{"time": 0, "value": 1}, {"time": 1, "value": 0.5}]}}]},
    {"kind": "PostProcessTrack", "name": "Flash", "clips": [
      {"start": 2, "duration": 1, "asset": {"profile": "FlashProfile", "layer": 0}}]}
  ],
  "markers": [
    {"kind": "DestinationMarker", "name": "mid", "time": 2},
    {"kind": "DestinationMarker", "name": "end", "time": 4},
    {"kind": "JumpMarker", "name": "skip", "time": 3, "destination": "end"},
    {"kind": "SignalEmitter", "time": 3.5, "signal": "hit"}
  ]
})",
                                      "Intro.playable", &why);
  ASSERT_TRUE(tl) << why;
  auto* receiver = host->AddComponent<engine::SignalReceiver>();
  int hits = 0;
  receiver->AddEmptyReaction(engine::SignalAsset::Named("hit"))->Add([&] { ++hits; });
  host->AddComponent<JumpMarkerReceiver>();
  director->set_playableAsset(tl);
  PlayTo(3.5);
  EXPECT_EQ(hits, 0) << "the jump at 3 s skips the signal at 3.5 s";
  EXPECT_GE(director->time(), 4.0);
}

}  // namespace
