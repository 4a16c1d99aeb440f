// Nested effects: an effect whose clip drives another effect's director on its target, two
// levels deep, kept level with the outer time, pause, speed and stop; the clip's edge cases on
// hand-built directors; and the control track's clip.
#include <gtest/gtest.h>

#include <cmath>

#include "brask/effects/effect_control_asset.h"
#include "brask/effects/playable_control_asset.h"
#include "engine/timeline/timeline_builder.h"
#include "tests/brask/effects/effect_fixture.h"

namespace {

using namespace effect_test;
using engine::DirectorWrapMode;
using engine::PlayableDirector;
using engine::PlayState;

// A JSON string holding `text`.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c == '\n' ? ' ' : c;
  }
  return out + "\"";
}

// A "SubEffect" clip from `start` for `duration` running the effect `name` on `target`.
std::string SubEffectClip(double start, double duration, const std::string& description, const std::string& timeline,
                          const std::string& name) {
  return R"({"start": )" + std::to_string(start) + R"(, "duration": )" + std::to_string(duration) +
         R"(, "name": "SubEffect", "asset": {"effectAsset": {"name": ")" + name + R"(", "text": )" +
         Quoted(description) + R"(}, "playableAsset": )" + timeline + "}}";
}
std::string NestingDescription(const std::string& timeline, int mode, const std::string& target) {
  return R"({"timelineName": ")" + timeline + R"(", "mode": )" + std::to_string(mode) +
         R"(, "trackInfoList": [{"trackName": "Sub", "gameObjectName": ")" + target +
         R"(", "timelineTrackType": 15}]})";
}

// "ui_outer" (mode none, 3 s) runs "ui_mid" (loop, 1 s) on "panel" from 0.5 s to 2.5 s, which
// runs "ui_inner" (hold, 0.8 s) on "icon" over its whole length.
const char* kOuterTimeline = "ZE/TimeLine/ui/ui_outer.playable";
std::string OuterTimeline() {
  const std::string inner = R"({"name": "ui_inner", "duration": 0.8, "tracks": []})";
  const std::string mid = R"({"name": "ui_mid", "duration": 1, "tracks": [{"kind": "PlayableControlTrack", "name": "Sub",
      "clips": [)" + SubEffectClip(0, 1, R"({"timelineName": "ui_inner", "mode": 0})", inner, "ui_inner") + "]}]}";
  return R"({"duration": 3, "tracks": [{"kind": "PlayableControlTrack", "name": "Sub", "clips": [)" +
         SubEffectClip(0.5, 2, NestingDescription("ui_mid", 1, "icon"), mid, "ui_mid") + "]}]}";
}

struct NestedEffectTest : EffectFixture {
  UIComponent* panel = nullptr;
  UIComponent* icon = nullptr;
  void SetUp() override {
    EffectFixture::SetUp();
    AddEffect("ui_outer", NestingDescription("ui_outer", 2, "panel"), "ui_outer", OuterTimeline());
    StartEffects();
    auto p = UIObject::Make<UIComponent>();
    p->set_name("panel");
    panel = static_cast<UIComponent*>(window->AddChild(p));
    auto i = UIObject::Make<UIComponent>();
    i->set_name("icon");
    icon = static_cast<UIComponent*>(panel->AddChild(i));
  }
  static PlayableDirector* DirectorOn(UIObject* o) { return o->displayObject()->GetComponent<PlayableDirector>(); }
  static double RootSpeed(PlayableDirector* d) {
    return d->playableGraph() ? d->playableGraph()->GetRootPlayable(0)->GetSpeed() : -1;
  }
};

TEST_F(NestedEffectTest, TwoLevelsFollowTheOuterTimePauseSpeedAndStop) {
  Play("ui_outer");
  Step();
  ASSERT_EQ(created.size(), 1u);
  std::shared_ptr<ZEffectUnit> unit = created[0];
  PlayableDirector* outer = unit->director.get();
  PlayableDirector* mid = DirectorOn(panel);
  PlayableDirector* inner = DirectorOn(icon);
  ASSERT_TRUE(outer && mid && inner);
  EXPECT_EQ(unit->GetAllSubEffectInfos().size(), 1u);
  EXPECT_EQ(mid->state(), PlayState::Paused) << "bound, not played by itself";

  // The expected nested times at an outer time: mid loops over 1 s, inner holds at 0.8 s.
  auto expectLevel = [&](const std::string& when) {
    const double t = outer->time() - 0.5;
    const double m = std::fmod(t, 1.0);
    EXPECT_NEAR(mid->time(), m, 1e-9) << when;
    EXPECT_NEAR(inner->time(), std::min(0.8, m), 1e-9) << when;
    EXPECT_EQ(mid->state(), PlayState::Playing) << when;
    EXPECT_EQ(inner->state(), PlayState::Playing) << when;
  };
  StepFor(0.8, 0.1f);
  expectLevel("in the clip");
  StepFor(0.6, 0.1f);  // mid wraps: its clip starts again and inner is set back
  expectLevel("after mid's loop");

  unit->Pause();
  const double midAt = mid->time(), innerAt = inner->time();
  StepFor(0.5, 0.1f);
  EXPECT_EQ(mid->state(), PlayState::Paused);
  EXPECT_EQ(inner->state(), PlayState::Paused);
  EXPECT_EQ(mid->time(), midAt);
  EXPECT_EQ(inner->time(), innerAt);
  unit->Resume();
  engine.Step(0.1f);
  engine.Step(0.1f);
  expectLevel("resumed");

  // Double speed outside reaches both levels.
  outer->playableGraph()->GetRootPlayable(0)->SetSpeed(2);
  engine.Step(0.05f);
  engine.Step(0.05f);
  EXPECT_EQ(RootSpeed(mid), 2);
  EXPECT_EQ(RootSpeed(inner), 2);
  expectLevel("at double speed");

  // Past the clip's end the clip is left: both nested directors stop; then the outer one ends.
  StepFor(1.5, 0.1f);
  EXPECT_EQ(mid->playableGraph(), nullptr);
  EXPECT_EQ(inner->playableGraph(), nullptr);
  EXPECT_EQ(mid->time(), 0);
  EXPECT_EQ(inner->time(), 0);
  EXPECT_EQ(outer->playableGraph(), nullptr) << "mode none: the outer effect ended";
  EXPECT_EQ(Refs(kOuterTimeline), 1);

  window->Dispose();
  window.reset();
  Step(2);
  EXPECT_TRUE(ZEffectHelper::unitList().empty());
  EXPECT_EQ(Refs(kOuterTimeline), 0);
  EXPECT_EQ(Refs(EffectDescriptionAddress("ui_outer")), 0);
}

TEST_F(NestedEffectTest, StoppingTheOuterEffectStopsBothLevels) {
  Play("ui_outer");
  Step();
  ASSERT_EQ(created.size(), 1u);
  StepFor(1, 0.1f);
  PlayableDirector* mid = DirectorOn(panel);
  PlayableDirector* inner = DirectorOn(icon);
  ASSERT_EQ(inner->state(), PlayState::Playing);
  created[0]->Stop();
  EXPECT_EQ(mid->playableGraph(), nullptr);
  EXPECT_EQ(inner->playableGraph(), nullptr);
  EXPECT_EQ(inner->time(), 0);
}

// One outer director with a nested clip (from 0 for 4 s) bound to a target whose director plays
// a nested timeline of its own length and wrap mode.
struct NestedClipTest : EffectFixture {
  PlayableDirector* outer = nullptr;
  PlayableDirector* nested = nullptr;
  std::shared_ptr<engine::GameObject> target;
  void SetUp() override {
    EffectFixture::SetUp();
    StartEffects();
  }
  void Build(double nestedDuration, DirectorWrapMode mode, bool forbidden = false) {
    auto asset = engine::MakeObject<PlayableControlAsset>();
    asset->isForbidden = forbidden;
    auto timeline =
        engine::TimelineBuilder("outer").Duration(5).Track<PlayableControlTrack>("Sub").Clip(0, 4, "SubEffect", asset).Build();
    target = engine::GameObject::Create("target");
    nested = target->AddComponent<PlayableDirector>();
    nested->playOnAwake = false;
    nested->set_playableAsset(engine::TimelineBuilder("nested").Duration(nestedDuration).Build());
    nested->set_extrapolationMode(mode);
    outer = window->displayObject()->AddComponent<PlayableDirector>();
    outer->playOnAwake = false;
    outer->set_playableAsset(timeline);
    outer->SetGenericBinding(timeline->GetOutputTrack(0), target.get());
    outer->Play();
    engine.Step(0.1f);
    engine.Step(0.1f);
  }
  void TearDown() override {
    target.reset();
    EffectFixture::TearDown();
  }
};

TEST_F(NestedClipTest, AJumpSetsTheNestedTimeByItsWrapMode) {
  struct Case {
    const char* what;
    double duration;
    DirectorWrapMode mode;
    double jumpTo, expected;
  } cases[] = {
      {"loop", 1, DirectorWrapMode::Loop, 2.5, 0.5},
      {"hold", 1, DirectorWrapMode::Hold, 2.5, 1},
      {"hold inside", 1, DirectorWrapMode::Hold, 0.75, 0.75},
      {"none", 1, DirectorWrapMode::None, 2.5, 2.5},
      {"short hold: timed as 0.1 s", 0.05, DirectorWrapMode::Hold, 0.5, 0.1},
      {"short loop: timed as 0.1 s", 0.05, DirectorWrapMode::Loop, 0.25, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.duration, c.mode);
    outer->set_time(c.jumpTo);
    outer->Evaluate();  // a manual evaluation resyncs at once
    EXPECT_NEAR(nested->time(), c.expected, 1e-9);
    // In playback a jump is seen as a discontinuity on the next frame.
    outer->set_time(c.jumpTo + 0.5);
    engine.Step(0.1f);
    const double t = outer->time();
    const double d = std::max(0.1, c.duration);
    const double want = c.mode == DirectorWrapMode::Loop   ? std::fmod(t, d)
                        : c.mode == DirectorWrapMode::Hold ? std::min(d, t)
                                                           : nested->time();
    EXPECT_NEAR(nested->time(), want, 1e-9) << "after a playback jump to " << t;
    outer->Stop();
    engine::Object::DestroyImmediate(outer);
  }
}

TEST_F(NestedClipTest, TheNestedDirectorFollowsTheOuterPlayStateUnlessForbidden) {
  // Mode none: the nested director plays until the clip time reaches its length, then pauses.
  Build(1, DirectorWrapMode::None);
  EXPECT_EQ(nested->state(), PlayState::Playing);
  StepFor(0.6, 0.1f);
  EXPECT_EQ(nested->state(), PlayState::Playing);
  EXPECT_NEAR(nested->time(), outer->time(), 1e-9);
  StepFor(0.6, 0.1f);
  EXPECT_GE(outer->time(), 1);
  EXPECT_EQ(nested->state(), PlayState::Paused) << "finished: paused, not played again";
  StepFor(0.3, 0.1f);
  EXPECT_EQ(nested->state(), PlayState::Paused);

  // Pausing the outer director pauses the nested one; stopping it stops it.
  outer->Stop();
  engine::Object::DestroyImmediate(outer);
  Build(2, DirectorWrapMode::Hold);
  outer->Pause();
  EXPECT_EQ(nested->state(), PlayState::Paused);
  EXPECT_NE(nested->playableGraph(), nullptr) << "paused, not stopped";
  outer->Resume();
  engine.Step(0.1f);
  EXPECT_EQ(nested->state(), PlayState::Playing);
  outer->Stop();
  EXPECT_EQ(nested->playableGraph(), nullptr);
  EXPECT_EQ(nested->time(), 0);
  engine::Object::DestroyImmediate(outer);

  // A forbidden clip leaves the nested director alone.
  Build(2, DirectorWrapMode::Hold, true);
  StepFor(0.5, 0.1f);
  EXPECT_EQ(nested->playableGraph(), nullptr);
  EXPECT_EQ(nested->time(), 0);
  outer->Stop();
  EXPECT_EQ(nested->playableGraph(), nullptr);
}

TEST_F(EffectFixture, TheControlClipPlaysItsBoundDirectorOnceThePlayResumes) {
  Start();
  auto host = engine::GameObject::Create("host");
  auto asset = engine::MakeObject<EffectControlAsset>();
  asset->effectName = "ui_ctrl";
  auto timeline =
      engine::TimelineBuilder("ctrl").Duration(2).Track<EffectControlTrack>("Ctrl").Clip(0.5, 1, "c", asset).Build();
  auto* outer = host->AddComponent<PlayableDirector>();
  outer->playOnAwake = false;
  outer->set_playableAsset(timeline);
  auto owned = engine::GameObject::Create("owned");
  auto* bound = owned->AddComponent<PlayableDirector>();
  bound->playOnAwake = false;
  bound->set_playableAsset(engine::TimelineBuilder("owned").Duration(3).Build());
  outer->SetGenericBinding(timeline->GetOutputTrack(0), bound);
  outer->Play();
  for (int i = 0; i < 8; ++i) engine.Step(0.1f);
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Log, "OnGraphStart"));
  EXPECT_EQ(bound->state(), PlayState::Paused) << "the bound director is found after the clip's first start";
  outer->Pause();
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Log, "OnBehaviourPause"));
  outer->Resume();
  EXPECT_EQ(bound->state(), PlayState::Playing);
  outer->Stop();
}

}  // namespace
