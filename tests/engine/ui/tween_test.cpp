// Tweens stepped on the stage update: eases, targets, kills with and without completion, and
// callbacks that start, kill or fail while the tweens are being stepped.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_tween.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

constexpr float kFrame = 0.125f;  // exact in binary: no rounding at the ends

// Each test starts and ends with a fresh stage and an empty tween list. Both are static, so a
// tween left behind by one test would be stepped by the next one's frames.
struct TweenTest : ::testing::Test {
  engine::Engine engine;
  size_t baseTimers = 0;
  void SetUp() override {
    UIStage::Reset();
    UITween::Clear();
    // Counted after the reset, because the stage may hold timers of its own; ticking() looks for
    // more than this number, not for more than zero.
    baseTimers = UIStage::inst().timers().count();
  }
  void TearDown() override {
    UITween::Clear();
    // The reporter is static and the failing-callback test captures a local vector by reference,
    // so it must not outlive that test.
    UITimers::exceptionReporter = nullptr;
    UIStage::Reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  bool ticking() { return UIStage::inst().timers().count() > baseTimers; }
};

// At t = 0.5 the cubic gives 1 - 0.5^3 = 0.875. BackOut with its usual 1.70158 gives 1 - 2.70158 *
// 0.125 + 1.70158 * 0.25 = 1.0876975.
TEST(TweenEase, CurvesAtTheStartMiddleAndEnd) {
  struct Case {
    EaseType ease;
    float mid;
  } cases[] = {
      {EaseType::Linear, 0.5f}, {EaseType::QuadIn, 0.25f}, {EaseType::QuadOut, 0.75f},
      {EaseType::CubicOut, 0.875f}, {EaseType::BackOut, 1.0876975f},  // past the end before it settles
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Ease(c.ease, 0), 0, 1e-6) << static_cast<int>(c.ease);
    EXPECT_NEAR(Ease(c.ease, 0.5f), c.mid, 1e-5) << static_cast<int>(c.ease);
    EXPECT_NEAR(Ease(c.ease, 1), 1, 1e-6) << static_cast<int>(c.ease);
  }
}

TEST_F(TweenTest, ValuesFollowTheGameTimeAfterTheDelayAndTheTickGoesWithTheLastTween) {
  std::vector<float> seen;
  int completions = 0;
  auto t = UITween::To(0, 10, 0.5f);
  t->SetEase(EaseType::Linear)
      .SetDelay(0.25f)
      .OnUpdate(TweenCallback([&](Tweener* tw) { seen.push_back(tw->value().x); }))
      .OnComplete(TweenCallback([&](Tweener*) { ++completions; }));
  EXPECT_TRUE(ticking());
  Frames(1);  // still waiting
  EXPECT_TRUE(seen.empty());
  // The delay is used up at 0.25 s, on the second frame, which already reports the start value 0.
  // Each later frame is a quarter of the 0.5 s duration, so 2.5 more, until 10 at 0.75 s.
  Frames(5);
  EXPECT_EQ(seen, (std::vector<float>{0, 2.5f, 5, 7.5f, 10}));
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(t->completed());
  t->Kill(true);
  EXPECT_EQ(completions, 1) << "killing a finished tween does nothing";
  EXPECT_FALSE(ticking());
  EXPECT_EQ(UITween::count(), 0u);

  // Game time: a paused game holds its tweens.
  auto held = UITween::To(0, 1, 0.2f);
  engine.time.timeScale = 0;
  Frames(3);
  EXPECT_FLOAT_EQ(held->value().x, 0);
  engine.time.timeScale = 1;
  // The paused frames added nothing, so these three alone bring 0.375 s, enough for the 0.2 s
  // duration.
  Frames(3);
  EXPECT_TRUE(held->completed());
}

TEST_F(TweenTest, KillByTargetStopsOnlyThatTargetsTweensCompletingThemWhenAsked) {
  struct Case {
    bool complete;
    float endX;
    int completions;
  } cases[] = {{false, 31.25f, 0}, {true, 100, 1}};
  // One frame is 0.125 / 0.4 of the way, so a plain kill leaves x at 31.25. A completing kill
  // jumps to 100 and runs the completion callback once.
  for (const Case& c : cases) {
    auto a = UIObject::Make<UIGraph>();
    auto b = UIObject::Make<UIGraph>();
    int completions = 0;
    auto move = TweenMove(a.get(), {100, 0}, 0.4f);
    move->SetEase(EaseType::Linear).OnComplete(TweenCallback([&](Tweener*) { ++completions; }));
    auto fade = TweenFade(a.get(), 0, 0.4f);
    auto other = TweenMove(b.get(), {100, 0}, 0.4f);
    Frames(1);
    EXPECT_TRUE(UITween::IsTweening(a.get()));
    a->Kill(c.complete);
    EXPECT_FALSE(UITween::IsTweening(a.get()));
    EXPECT_FLOAT_EQ(a->x(), c.endX) << c.complete;
    EXPECT_EQ(completions, c.completions);
    // The fade keeps its default ease, so the expected alpha is read from the tween's own value
    // instead of being worked out by hand.
    EXPECT_FLOAT_EQ(a->alpha(), c.complete ? 0.0f : fade->value().x);
    Frames(1);
    EXPECT_FLOAT_EQ(a->x(), c.endX) << "a killed tween is not stepped again";
    EXPECT_EQ(completions, c.completions);
    EXPECT_TRUE(UITween::IsTweening(b.get()));
    // Six frames make 0.75 s, past the 0.4 s of b's tween. It was the last one running, so the
    // tick must be gone too.
    Frames(4);
    EXPECT_FLOAT_EQ(b->x(), 100);
    EXPECT_FALSE(ticking());
  }
}

TEST_F(TweenTest, CallbacksMayKillAndStartTweensAndADisposedTargetEndsItsTweens) {
  auto a = UIObject::Make<UIGraph>();
  auto b = UIObject::Make<UIGraph>();
  auto victim = TweenMove(b.get(), {50, 0}, 1);
  std::shared_ptr<Tweener> started;
  // Its 0.1 s fits inside one 0.125 s frame, so a single step runs both callbacks: the update
  // kills b's tween and the completion starts one on a.
  auto killer = UITween::To(0, 1, 0.1f);
  killer->OnUpdate(TweenCallback([&](Tweener*) { b->Kill(); }))
      .OnComplete(TweenCallback([&](Tweener*) { started = TweenMove(a.get(), {10, 0}, 0.1f); }));
  Frames(1);
  EXPECT_FALSE(UITween::IsTweening(b.get()));
  EXPECT_FALSE(victim->completed());
  ASSERT_TRUE(started);
  EXPECT_FLOAT_EQ(a->x(), 0) << "a tween started during a step waits for the next";
  int completions = 0;
  started->OnComplete(TweenCallback([&](Tweener*) { ++completions; }));
  a->Dispose();
  // Two frames would be enough to finish the 0.1 s tween, so the missing completion comes from the
  // disposal and not from too little time.
  Frames(2);
  EXPECT_EQ(completions, 0) << "the target went first";
  EXPECT_EQ(UITween::count(), 0u);
  EXPECT_FALSE(ticking());
}

TEST_F(TweenTest, AFailingCallbackEndsItsOwnTweenAndIsReported) {
  std::vector<std::string> reports;
  UITimers::exceptionReporter = [&](const std::string& name, const std::string& msg, const std::string& stack) {
    reports.push_back(name + "|" + msg + "|" + stack);
  };
  auto bad = UITween::To(0, 1, 0.5f);
  // The message is split at its first line break: "boom" arrives as the name and the rest as the
  // stack, while the middle argument describes the tween.
  bad->OnUpdate(TweenCallback([](Tweener*) { throw std::runtime_error("boom\nstack traceback:\n\t[C]: in ?"); }));
  auto good = UITween::To(0, 1, 0.3f);
  // Four frames reach the failing tween's full 0.5 s. One report shows it was dropped at its first
  // throw, while the other finished on the third frame, at 0.375 s.
  Frames(4);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "boom|tween(duration=0.500000) callback error|stack traceback:\n\t[C]: in ?");
  EXPECT_FALSE(bad->completed());
  EXPECT_EQ(UITween::count(), 0u);
  EXPECT_TRUE(good->completed());
}

}  // namespace
