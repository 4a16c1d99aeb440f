// The spin and scale tracks over real engine frames: weighted sums across blends, the engine's
// frame delta, the scale put back when the graph goes, and bindings taken anew every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brask/effects/transform_tracks.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_json.h"
#include "engine/timeline/timeline_registry.h"

using engine::GameObject;
using engine::Vector3;

namespace {

struct TransformTracks : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<GameObject> host = GameObject::Create("Host");
  std::shared_ptr<GameObject> target = GameObject::Create("Target");
  engine::PlayableDirector* director = nullptr;

  void SetUp() override {
    RegisterTransformTracks();
    director = host->AddComponent<engine::PlayableDirector>();
    director->playOnAwake = false;
  }
  // Loads `tracks` as a timeline, binds its first output to the target's transform and plays.
  void Play(const std::string& tracks, double duration = 4) {
    std::string err;
    auto tl = engine::LoadTimelineAsset(
        R"({"name": "T", "duration": )" + std::to_string(duration) + R"(, "tracks": [)" + tracks + "]}", "T", &err);
    ASSERT_TRUE(tl) << err;
    director->SetGenericBinding(tl->GetOutputTrack(0), target->transform());
    director->set_playableAsset(tl);
    director->Play();
  }
  // The turn about Z in the next frame of dt seconds, in (-180, 180].
  float TurnInFrame(float dt) {
    const float before = target->transform()->eulerAngles().z;
    engine.Step(dt);
    float d = std::fmod(target->transform()->eulerAngles().z - before + 540.0f, 360.0f) - 180.0f;
    return d == -180 ? 180 : d;
  }
};

const char* kSpin90 = R"({"kind": "spinSpeedTrack", "name": "Spin", "clips": [
    {"start": 0, "duration": 2, "asset": {"spinSpeedZ": 90}}]})";

TEST_F(TransformTracks, ASpinTurnsByItsSpeedTimesTheEnginesFrameDelta) {
  struct Case {
    float timeScale, expected;
  } cases[] = {{1, 180}, {0.5f, 90}};  // over 2 s of frames
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeScale);
    director->Stop();
    target->transform()->set_eulerAngles({});
    ASSERT_TRUE(engine::Time::set_timeScale(c.timeScale));
    Play(kSpin90);
    float turned = 0;
    for (int i = 0; i < 8; ++i) turned += TurnInFrame(0.25f);
    EXPECT_NEAR(turned, c.expected, 1e-3);
  }
  // The slowed director is half-way through the clip: its second second at full speed, then none.
  engine::Time::set_timeScale(1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(TurnInFrame(0.25f), 22.5f, 1e-3);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(TurnInFrame(0.25f), 0, 1e-4);
  // A stop puts nothing back.
  const float z = target->transform()->eulerAngles().z;
  director->Stop();
  EXPECT_FLOAT_EQ(target->transform()->eulerAngles().z, z);
}

TEST_F(TransformTracks, OverlappingSpinClipsBlendTheirSpeeds) {
  // The overlap [1, 2) becomes the blends: at 1.5 s each clip has weight 0.5.
  Play(R"({"kind": "spinSpeedTrack", "name": "Spin", "clips": [
      {"start": 0, "duration": 2, "asset": {"spinSpeedZ": 90}},
      {"start": 1, "duration": 2, "asset": {"spinSpeedZ": 30}}]})");
  struct Case {
    double at;
    float speed;
  } cases[] = {{0.5, 90}, {1.5, 60}, {2.5, 30}, {3.5, 0}};
  double now = 0;  // the first frame evaluates at 0
  for (const Case& c : cases) {
    while (now + 1e-9 < c.at) {
      engine.Step(0.25f);
      now += 0.25;
    }
    EXPECT_NEAR(TurnInFrame(0.25f), c.speed * 0.25f, 1e-3) << c.at;
    now += 0.25;
  }
}

TEST_F(TransformTracks, ScaleIsTheWeightedSumAndTheFirstFramesScaleComesBack) {
  target->transform()->set_localScale({1.5f, 1.5f, 1.5f});
  // (2, 2, 2) from 1 s with a 1 s blend-in, then (4, 4, 4) overlapping it from 3 s.
  Play(R"({"kind": "TransformScaleTrack", "name": "Scale", "clips": [
      {"start": 1, "duration": 3, "blendIn": 1, "asset": {"scaleX": 2, "scaleY": 2, "scaleZ": 2}},
      {"start": 3, "duration": 2, "asset": {"scaleX": 4, "scaleY": 4, "scaleZ": 4}}]})", 6);
  struct Case {
    double at;
    float scale;
  } cases[] = {{0, 0}, {0.5, 0}, {1.25, 0.5f}, {2.5, 2}, {3.5, 3}, {4.5, 4}, {5.5, 0}};
  double now = -0.25;
  for (const Case& c : cases) {
    while (now + 1e-9 < c.at) {
      engine.Step(0.25f);
      now += 0.25;
    }
    EXPECT_EQ(target->transform()->localScale(), (Vector3{c.scale, c.scale, c.scale})) << c.at;
  }
  director->Stop();
  EXPECT_EQ(target->transform()->localScale(), (Vector3{1.5f, 1.5f, 1.5f}));
  // A new graph records the scale again.
  target->transform()->set_localScale({3, 3, 3});
  director->Play();
  engine.Step(0.25f);
  EXPECT_EQ(target->transform()->localScale(), (Vector3{0, 0, 0}));
  director->Stop();
  EXPECT_EQ(target->transform()->localScale(), (Vector3{3, 3, 3}));
}

TEST_F(TransformTracks, TracksBoundToNothingOrToWhatWasDestroyedDoNothing) {
  struct Case {
    const char* track;
  } cases[] = {{kSpin90},
               {R"({"kind": "TransformScaleTrack", "name": "Scale", "clips": [
                   {"start": 0, "duration": 2, "asset": {"scaleX": 2, "scaleY": 2, "scaleZ": 2}}]})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    director->Stop();
    Play(c.track);
    // Bound to an object that is not a transform: nothing.
    auto other = GameObject::Create("Other");
    director->SetGenericBinding(director->playableAsset()->GetOutputTrack(0), other.get());
    engine.Step(0.25f);
    EXPECT_EQ(other->transform()->localScale(), Vector3::one());
    EXPECT_EQ(other->transform()->eulerAngles(), Vector3{});
    // Bound again later: taken up in that frame.
    director->SetGenericBinding(director->playableAsset()->GetOutputTrack(0), other->transform());
    engine.Step(0.25f);
    EXPECT_TRUE(other->transform()->localScale() != Vector3::one() || other->transform()->eulerAngles() != Vector3{});
    // Destroyed while bound: the frames and the tear-down go on without it.
    GameObject::DestroyImmediate(other.get());
    engine.Step(0.25f);
    director->Stop();
    EXPECT_FALSE(director->playableGraph());
  }
}

TEST_F(TransformTracks, TimelineFilesRefuseClipValuesOfTheWrongType) {
  std::string err;
  auto tl = engine::LoadTimelineAsset(R"({"name": "T", "tracks": [{"kind": "spinSpeedTrack", "name": "Spin",
      "clips": [{"start": 0, "duration": 1, "asset": {"spinSpeedZ": "fast"}}]}]})",
                                      "T", &err);
  EXPECT_EQ(tl, nullptr);
  EXPECT_NE(err.find("spinSpeedZ"), std::string::npos) << err;
  EXPECT_TRUE(engine::TimelineRegistry::HasTrack("TransformScaleTrack"));
  EXPECT_TRUE(engine::TimelineRegistry::HasClip("spinSpeedClip"));
}

}  // namespace
