// Effects played on a window: loading, binding, playing to the end values across skipped frames
// and early stops, signals, restarts, failures, and the references given back.
#include <gtest/gtest.h>

#include "brask/effects/z_effect_behaviour.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_stack.h"
#include "tests/brask/effects/effect_fixture.h"

namespace {

using namespace effect_test;
// The folder "ui" is the part of the effect name before the "_", which is why a name without one
// is refused.
const char* kTimelineAddress = "ZE/TimeLine/ui/ui_fade.playable";
const char* kDescriptionAddress = "ZE/EffectJson/ui/ui_fade.json";

struct EffectPlayTest : EffectFixture {
  // Besides the good effect, stores one under a second timeline name and three that fail in
  // different ways: text that is not JSON, a description without its timeline, and a timeline
  // whose clips (0 to 1 s and 0.5 to 1.5 s) overlap.
  void SetUp() override {
    EffectFixture::SetUp();
    AddEffect("ui_fade", FadeDescription(), "ui_fade", FadeTimeline());
    AddEffect("ui_other", FadeDescription("ui_other"), "ui_other", FadeTimeline());
    AddEffect("ui_broken", "{not json", "", "");
    AddEffect("ui_nowhere", FadeDescription("ui_nowhere"), "", "");
    AddEffect("ui_overlap", FadeDescription("ui_overlap"), "ui_overlap",
              R"({"tracks": [{"kind": "ActivationTrack", "name": "Fade", "clips": [{"start": 0, "duration": 1},
                                                                             {"start": 0.5, "duration": 1}]}]})");
    StartEffects();
  }
};

// Follows the order of one play: the description is read and the start values set within the call,
// the timeline arrives on the next step, then come the created callback, the signals and the end
// values.
TEST_F(EffectPlayTest, AFadeAndAMoveEndAtTheirEndValuesWithTheirSignals) {
  Play("ui_fade");
  ASSERT_EQ(ZEffectHelper::unitList().size(), 1u);
  // This reference keeps the unit readable after the sweep has dropped it from the list.
  std::shared_ptr<ZEffectUnit> unit = ZEffectHelper::unitList().back();
  EXPECT_EQ(unit->name, "ui_fade");
  EXPECT_EQ(unit->loadAssetName(), kTimelineAddress);
  EXPECT_FLOAT_EQ(bg->alpha(), 0) << "start value set before the timeline loads";
  EXPECT_EQ(Refs(kDescriptionAddress), 0) << "the description goes back at once";
  EXPECT_TRUE(created.empty());
  Step();
  ASSERT_EQ(created.size(), 1u) << "created once bound, before it plays";
  EXPECT_EQ(created[0], unit);
  EXPECT_EQ(unit->assetName, kTimelineAddress);
  EXPECT_EQ(unit->rootUnit(), unit);
  EXPECT_EQ(unit->depth(), 1);
  EXPECT_EQ(unit->state(), 1);
  // Past "half" at 0.5 s and short of "final". The bounds on alpha are wide, so the test does not
  // depend on which frame the timeline starts in.
  StepFor(0.6);
  EXPECT_EQ(signals, (std::vector<std::string>{"half"}));
  EXPECT_GT(bg->alpha(), 0.3f);
  EXPECT_LT(bg->alpha(), 0.9f);
  StepFor(1.0);
  EXPECT_EQ(signals, (std::vector<std::string>{"half", "final"}));
  EXPECT_FLOAT_EQ(bg->alpha(), 1);
  EXPECT_FLOAT_EQ(bg->x(), 100);
  EXPECT_FLOAT_EQ(bg->y(), 50);
  // The unit keeps its timeline loaded after the end; it goes back only when the unit is disposed.
  EXPECT_EQ(Refs(kTimelineAddress), 1);

  // The host goes: the next sweep disposes the unit once and drops it; the timeline goes back.
  window->Dispose();
  // Cleared so that TearDown does not dispose the window a second time.
  window.reset();
  EXPECT_TRUE(unit->disposed) << "the behaviour's tear-down disposes it";
  // Disposing marks the unit but leaves it in the list; the sweep on the next step takes it out.
  EXPECT_EQ(ZEffectHelper::unitList().size(), 1u);
  Step();
  EXPECT_TRUE(ZEffectHelper::unitList().empty());
  EXPECT_EQ(Refs(kTimelineAddress), 0);
}

// However the play is cut short, alpha 1 and position (100, 50) must be there within two steps.
TEST_F(EffectPlayTest, EndValuesArriveAcrossSkippedFramesAndEarlyStops) {
  struct Case {
    const char* what;
    std::function<void(EffectPlayTest&, ZEffectUnit&)> run;
  } cases[] = {
      {"5 s frames (each cut to the engine's longest frame)", [](EffectPlayTest& t, ZEffectUnit&) {
         for (int i = 0; i < 4; ++i) t.engine.Step(5.0f);
       }},
      {"stopped at 0.3 s", [](EffectPlayTest& t, ZEffectUnit& u) {
         t.StepFor(0.3);
         u.Stop();
       }},
      {"time set back to 0 after 0.3 s", [](EffectPlayTest& t, ZEffectUnit& u) {
         t.StepFor(0.3);
         // Paused first, so that the time stays at 0 and the behaviour meets a director that has
         // gone back to its start after playing.
         u.Pause();
         u.set_time(0);
       }},
  };
  for (const Case& c : cases) {
    // Neither start nor end values, so a result left over from the case before cannot pass for
    // this one.
    bg->set_alpha(0.25f);
    bg->SetXY(7, 7);
    Play("ui_fade");
    Step();
    // The created callback also runs when a live unit is restarted, so the last entry is the right
    // unit in the later cases too.
    std::shared_ptr<ZEffectUnit> unit = created.back();
    c.run(*this, *unit);
    Step(2);
    EXPECT_FLOAT_EQ(bg->alpha(), 1) << c.what;
    EXPECT_FLOAT_EQ(bg->x(), 100) << c.what;
    EXPECT_FLOAT_EQ(bg->y(), 50) << c.what;
  }
}

TEST_F(EffectPlayTest, SkipDestCheckLeavesTheValuesWhereTheClipsLeftThem) {
  // Declared before the table, so that it is destroyed after it.
  engine::script::LuaEnv env;
  engine::script::LuaTable tb = env.NewTable();
  tb.Set("skipDestCheck", true);
  ZEffectHelper::AddEffect("ui_fade", window.get(), Created(), Signals(), tb, nullptr, nullptr);
  Step();
  // About 0.3 of the way through, with alpha near 0.3 and x near 30. The limits of 0.9 and 90
  // below leave room for that but not for the end values 1 and 100.
  StepFor(0.3);
  auto* behaviour = window->displayObject()->GetComponent<ZEffectBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  EXPECT_TRUE(behaviour->skipDestCheck);
  created.back()->Stop();
  Step(3);
  EXPECT_LT(bg->alpha(), 0.9f) << "no snapping at stop or tear-down";
  EXPECT_LT(bg->x(), 90);
}

// A second call on the same host compares timelines: the same one restarts the unit that is there,
// another disposes it and starts a new one.
TEST_F(EffectPlayTest, TheSameTimelineRestartsItsUnitAndAnotherReplacesIt) {
  Play("ui_fade");
  Step();
  std::shared_ptr<ZEffectUnit> first = created.back();
  std::vector<std::string> secondSignals;
  // Has its own signal callback, to show which of the two a restarted unit calls.
  ZEffectHelper::AddEffect("ui_fade", window.get(), Created(),
                           [&](const std::string& n, engine::SignalAsset*) { secondSignals.push_back(n); }, {},
                           nullptr, nullptr);
  ASSERT_EQ(created.size(), 2u) << "the created callback runs again at once";
  EXPECT_EQ(created[1], first);
  EXPECT_EQ(ZEffectHelper::unitList().size(), 1u);
  EXPECT_EQ(Refs(kTimelineAddress), 1) << "nothing loaded again";
  StepFor(1.5);
  EXPECT_EQ(signals, (std::vector<std::string>{"half", "final"})) << "signals stay with the first callback";
  EXPECT_TRUE(secondSignals.empty());

  // A handle rather than a plain pointer, because the behaviour is about to be destroyed and the
  // test asks whether it is still alive.
  engine::Handle<ZEffectBehaviour> oldBehaviour = window->displayObject()->GetComponent<ZEffectBehaviour>();
  Play("ui_other");
  // Checked before any step: the old unit, its behaviour and its timeline reference go within the
  // call, and only the entry in the unit list waits for the sweep.
  EXPECT_TRUE(first->disposed);
  EXPECT_FALSE(oldBehaviour.alive());
  EXPECT_EQ(Refs(kTimelineAddress), 0);
  Step();
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[2]->name, "ui_other");
  Step();
  EXPECT_EQ(ZEffectHelper::unitList().size(), 1u) << "the sweep dropped the first unit";
}

TEST_F(EffectPlayTest, FailuresSendFinalAndGiveEverythingBack) {
  // Not downloaded: the log line and "final", no unit.
  auto& packets = Wexa::Brask::AssetPacketManager::Instance();
  const auto keys = packets.DependentKeys(kDescriptionAddress);
  // With exactly one bundle behind the description, marking that bundle as missing is enough to
  // make the effect unavailable.
  ASSERT_EQ(keys.size(), 1u);
  packets.hasDownloadFinish = false;
  // Off, so that the missing bundle is not fetched and the call fails instead.
  packets.autoDownloadEffect = false;
  packets.missABDict.set(keys[0], Wexa::Brask::ABInfo{"", 1, 0});
  packets.Invalidate();
  Play("ui_fade");
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "[packet] no ZE res:ZE/EffectJson/ui/ui_fade.json"));
  EXPECT_EQ(signals, (std::vector<std::string>{"final (no asset)"}));
  EXPECT_TRUE(ZEffectHelper::unitList().empty());
  // The manager is one shared instance, so the flag goes back before the next parts play their
  // effects.
  packets.hasDownloadFinish = true;
  packets.Invalidate();

  // Not JSON: the error reaches the caller naming the effect, after "final".
  signals.clear();
  // Caught by hand instead of with EXPECT_THROW, because the message must be checked for the
  // effect's name.
  try {
    Play("ui_broken");
    ADD_FAILURE() << "accepted";
  } catch (const EffectDescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("\"ui_broken\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(signals, (std::vector<std::string>{"final (no asset)"}));
  // The description's reference is returned even though the call ended in an exception.
  EXPECT_EQ(Refs("ZE/EffectJson/ui/ui_broken.json"), 0);

  // A name without "_" is an argument error; nothing is loaded.
  EXPECT_THROW(Play("fade"), std::invalid_argument);

  // A timeline that is refused (overlapping clips) or missing: bound with nothing, created,
  // played, "final", and an error naming the effect.
  signals.clear();
  // A second window, so that this failed unit goes away with its own host and does not touch the
  // one used next.
  auto other = UIObject::Make<UIComponent>();
  Play("ui_overlap", other.get());
  Step();
  EXPECT_EQ(signals, (std::vector<std::string>{"final (no asset)"}));
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Error, "effect \"ui_overlap\": its timeline ZE/TimeLine/ui/ui_overlap.playable did not load"));
  other->Dispose();
  Step();
  EXPECT_EQ(Refs("ZE/TimeLine/ui/ui_overlap.playable"), 0);
  created.clear();
  signals.clear();
  Play("ui_nowhere");
  Step();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(signals, (std::vector<std::string>{"final (no asset)"}));
  // Without a timeline there are no tracks to bind, yet the unit is created and the caller still
  // gets "final" to wait for.
  EXPECT_TRUE(created[0]->bindingsDict.empty());
  EXPECT_NE(window->GetChild("bg")->displayObject()->GetComponent<AlphaChangeCurve>(), nullptr)
      << "the binders still add their components";
  window->Dispose();
  window.reset();
  Step();
  EXPECT_EQ(Refs("ZE/TimeLine/ui/ui_nowhere.playable"), 0);
}

TEST_F(EffectPlayTest, AUnitDisposedBeforeItsTimelineLoadsIgnoresTheLoadAndGivesItBack) {
  Play("ui_fade");
  std::shared_ptr<ZEffectUnit> unit = ZEffectHelper::unitList().back();
  // No step has run yet, so the timeline is still on its way. The reference must go back at once,
  // and the late load must neither call the created callback nor take a new one.
  unit->Dispose();
  EXPECT_EQ(Refs(kTimelineAddress), 0);
  Step(2);
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(Refs(kTimelineAddress), 0);
}

TEST_F(EffectPlayTest, TheRemoveOptionDestroysTheUnitOnFinalAfterTheCallback) {
  engine::script::LuaEnv env;
  engine::script::LuaTable tb = env.NewTable();
  tb.Set("remove", true);
  tb.Set("loop", false);
  std::shared_ptr<ZEffectUnit> seen;
  // The check inside the callback runs at the moment of "final", which pins the order: first the
  // caller's callback, then the removal.
  ZEffectHelper::AddEffect(
      "ui_fade", window.get(), Created(),
      [&](const std::string& n, engine::SignalAsset*) {
        signals.push_back(n);
        if (n == "final") {
          EXPECT_FALSE(created.back()->disposed) << "the callback runs first";
        }
      },
      tb, nullptr, nullptr);
  Step();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(created[0]->isRemove);
  // loop = false gives mode 0.
  EXPECT_EQ(created[0]->mode(), 0);
  StepFor(1.5);
  EXPECT_EQ(signals.back(), "final");
  EXPECT_TRUE(created[0]->disposed);
  // Removal clears the behaviour and the signal receiver from the host but leaves the window and
  // its children in place.
  EXPECT_EQ(window->displayObject()->GetComponent<ZEffectBehaviour>(), nullptr);
  EXPECT_EQ(window->displayObject()->GetComponent<engine::SignalReceiver>(), nullptr);
  EXPECT_NE(window->displayObject()->GetComponent<engine::PlayableDirector>(), nullptr)
      << "in play mode the director stays for the next effect";
  EXPECT_THROW(created[0]->Pause(), std::runtime_error) << "no director once disposed";
}

}  // namespace

namespace {

// The same asset object is passed twice with different text. A description remembered by asset
// alone would give "ui_fade" again and restart the first unit.
TEST_F(EffectPlayTest, ADescriptionGivenAsATextAssetIsReadAgainWhenItsTextChanges) {
  auto description = engine::MakeObject<engine::TextAsset>();
  auto setText = [&](const std::string& t) { description->bytes.assign(t.begin(), t.end()); };
  setText(FadeDescription("ui_fade"));
  // The effect name is empty, so the description can only come from the asset; the timeline is
  // still loaded by the name found in it.
  ZEffectHelper::AddEffect("", window.get(), Created(), Signals(), {}, description.get(), nullptr);
  Step();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]->name, "ui_fade");
  EXPECT_EQ(created[0]->effectName(), "");
  setText(FadeDescription("ui_other"));
  ZEffectHelper::AddEffect("", window.get(), Created(), Signals(), {}, description.get(), nullptr);
  Step();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[1]->name, "ui_other");
}

}  // namespace
