// Entrance animations over the engine's frame time: start positions by orientation and flip,
// positions at chosen times, staggered delays, the stop paths and the re-fit stop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

constexpr float kFrame = 0.02f;  // one tick per frame

struct EntranceTest : ::testing::Test {
  engine::Engine engine;
  size_t baseTimers = 0;
  void SetUp() override {
    UIStage::Reset();
    UIStage::inst();
    baseTimers = UIStage::inst().timers().count();
  }
  void TearDown() override {
    UIPanel::screenSizeChanging = false;
    UIStage::Reset();
  }
  std::shared_ptr<UIGraph> Obj(float x = 10, float y = 20) {
    auto o = UIObject::Make<UIGraph>();
    o->SetXY(x, y);
    return o;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  bool ticking() { return UIStage::inst().timers().count() > baseTimers; }
};

TEST_F(EntranceTest, OrientationFlipAndEaseGiveTheStartAndMidwayPositions) {
  const float s = 1.70158f;
  struct Case {
    AnimOrientation orien;
    bool flip;
    float overshoot;
    float startX, startY, midX, midY;  // at set-up, and 0.1 s in (halfway)
  } cases[] = {
      {AnimOrientation::Horizontal, false, s, 110, 20, 22.5f, 20},  // overshoot ignored: cubic out
      {AnimOrientation::Horizontal, true, 0, -90, 20, -2.5f, 20},
      {AnimOrientation::Vertical, false, 0, 10, 120, 10, 32.5f},
      {AnimOrientation::Vertical, true, 0, 10, -80, 10, 7.5f},
      {AnimOrientation::HorizontalBackOut, false, s, 110, 20, 1.2303f, 20},  // past the target
      {AnimOrientation::VerticalBackOut, true, s, 10, -80, 10, 28.7697f},
      {AnimOrientation::Alpha, false, s, 10, 20, 10, 20},
  };
  for (const Case& c : cases) {
    auto o = Obj();
    o->PlayUIAnimation(c.orien, c.flip, 100, 0, 1, c.overshoot);
    EXPECT_FLOAT_EQ(o->x(), c.startX) << static_cast<int>(c.orien) << c.flip;
    EXPECT_FLOAT_EQ(o->y(), c.startY);
    EXPECT_FLOAT_EQ(o->alpha(), 0);
    EXPECT_EQ(o->visible(), c.orien != AnimOrientation::Alpha);
    Frames(5);
    EXPECT_NEAR(o->x(), c.midX, 1e-3) << static_cast<int>(c.orien) << c.flip;
    EXPECT_NEAR(o->y(), c.midY, 1e-3);
    EXPECT_NEAR(o->alpha(), 0.5f, 1e-3);
    EXPECT_TRUE(o->visible());
    Frames(6);  // 0.22 s: past the 0.2 s duration
    EXPECT_FALSE(o->isAniPlaying);
    EXPECT_FLOAT_EQ(o->x(), 10);
    EXPECT_FLOAT_EQ(o->y(), 20);
    EXPECT_FLOAT_EQ(o->alpha(), 1);
    EXPECT_FALSE(ticking());
  }
}

TEST_F(EntranceTest, ListEntranceStaggersAndTheTickEndsAfterTheLast) {
  std::vector<std::shared_ptr<UIGraph>> objs;
  std::vector<UIObject*> list;
  for (int i = 0; i < 5; ++i) {
    objs.push_back(Obj(0, 0));
    list.push_back(objs.back().get());
  }
  list.push_back(list[0]);  // a duplicate is animated and counted once
  auto controller = UIObject::Make<UIComponent>();
  controller->PlayUIAnimation(list, AnimOrientation::Horizontal, false, 100, 1, 1, 0);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(objs[i]->aniDelay, 0.03f * i, 1e-6) << i;
  Frames(5);  // 0.1 s: the first is halfway, the last has not started
  EXPECT_NEAR(objs[0]->x(), 12.5f, 1e-3);
  EXPECT_FLOAT_EQ(objs[4]->x(), 100);
  Frames(10);  // 0.3 s: the first ended, the last is still on its way
  EXPECT_FALSE(objs[0]->isAniPlaying);
  EXPECT_TRUE(objs[4]->isAniPlaying);
  EXPECT_TRUE(ticking());
  Frames(3);
  for (auto& o : objs) EXPECT_FALSE(o->isAniPlaying);
  EXPECT_FALSE(ticking());
}

TEST_F(EntranceTest, RatioTwoHalvesTheDurationAndZeroEndsAtOnce) {
  auto o = Obj();
  o->PlayUIAnimation(AnimOrientation::Horizontal, false, 100, 0, 2, 0);
  Frames(6);  // 0.12 s > 0.1 s
  EXPECT_FALSE(o->isAniPlaying);
  for (float ratio : {0.f, -1.f}) {
    o->PlayUIAnimation(AnimOrientation::Alpha, false, 100, 0, ratio, 0);
    EXPECT_FALSE(o->isAniPlaying);
    EXPECT_TRUE(o->visible());
    EXPECT_FLOAT_EQ(o->alpha(), 1);
    Frames(1);
    EXPECT_FALSE(ticking());
  }
}

TEST_F(EntranceTest, StopsRestoreTheOriginValue) {
  auto a = Obj(), b = Obj(50, 60);
  b->set_alpha(0.8f);
  auto controller = UIObject::Make<UIComponent>();
  controller->PlayUIAnimation({a.get(), b.get()}, AnimOrientation::Vertical, false, 100, 1, 1, 0);
  Frames(3);
  controller->StopObjAnimation(a.get());
  EXPECT_FALSE(a->isAniPlaying);
  EXPECT_FLOAT_EQ(a->y(), 20);
  EXPECT_FLOAT_EQ(a->alpha(), 1);
  controller->StopAllUIAnimation();
  EXPECT_FLOAT_EQ(b->x(), 50);
  EXPECT_FLOAT_EQ(b->y(), 60);
  EXPECT_FLOAT_EQ(b->alpha(), 0.8f);
  Frames(1);  // removed timers are swept by the next update
  EXPECT_FALSE(ticking());
  EXPECT_FLOAT_EQ(b->y(), 60);

  // A hidden object stays hidden through an alpha entrance and its stop.
  auto hidden = Obj();
  hidden->set_visible(false);
  hidden->PlayUIAnimation(AnimOrientation::Alpha, false, 0, 0, 1, 0);
  Frames(2);
  EXPECT_FALSE(hidden->visible());
  hidden->StopAllUIAnimation();
  EXPECT_FALSE(hidden->visible());
  EXPECT_FLOAT_EQ(hidden->alpha(), 1);
}

TEST_F(EntranceTest, AMoveDuringAScreenReFitStopsTheEntrance) {
  auto o = Obj();
  o->PlayUIAnimation(AnimOrientation::Vertical, false, 100, 0, 1, 0);
  Frames(2);
  UIPanel::screenSizeChanging = true;
  o->SetXY(o->x() + 5, 500);
  EXPECT_FALSE(o->isAniPlaying);
  EXPECT_FLOAT_EQ(o->x(), 15);  // the restored x plus the change of x
  EXPECT_FLOAT_EQ(o->y(), 20);  // the restored y
  EXPECT_FLOAT_EQ(o->alpha(), 1);

  auto kept = Obj();
  kept->enableAniAutoStop = false;
  kept->PlayUIAnimation(AnimOrientation::Vertical, false, 100, 0, 1, 0);
  kept->SetXY(3, 4);
  EXPECT_TRUE(kept->isAniPlaying);
  EXPECT_FLOAT_EQ(kept->y(), 4);
  UIPanel::screenSizeChanging = false;
  o->PlayUIAnimation(AnimOrientation::Vertical, false, 100, 0, 1, 0);
  o->SetXY(1, 2);  // outside a re-fit: applied as requested
  EXPECT_TRUE(o->isAniPlaying);
}

TEST_F(EntranceTest, ADisposedObjectEndsItsShareOfTheEntrance) {
  auto a = Obj(), b = Obj();
  auto controller = UIObject::Make<UIComponent>();
  controller->PlayUIAnimation({a.get(), b.get()}, AnimOrientation::Horizontal, false, 100, 0, 1, 0);
  Frames(1);
  b->Dispose();
  Frames(12);
  EXPECT_FALSE(a->isAniPlaying);
  EXPECT_FALSE(ticking());
}

}  // namespace

// Disposing an object whose entrance already ended, or the object that runs the entrance, leaves
// every other object to end at its origin values.
TEST_F(EntranceTest, DisposalsMidEntranceLeaveTheOthersEndingAtTheirOrigins) {
  for (const bool disposeController : {false, true}) {
    std::vector<std::shared_ptr<UIGraph>> objs;
    std::vector<UIObject*> list;
    for (int i = 0; i < 5; ++i) {
      objs.push_back(Obj(0, 0));
      list.push_back(objs.back().get());
    }
    auto controller = UIObject::Make<UIComponent>();
    controller->PlayUIAnimation(list, AnimOrientation::Horizontal, false, 100, 1, 1, 0);
    Frames(15);  // the first ended, the last is on its way
    ASSERT_FALSE(objs[0]->isAniPlaying);
    ASSERT_TRUE(objs[4]->isAniPlaying);
    if (disposeController) controller->Dispose();
    else objs[0]->Dispose();
    Frames(20);
    for (size_t i = 1; i < objs.size(); ++i) {
      EXPECT_FALSE(objs[i]->isAniPlaying) << disposeController << " " << i;
      EXPECT_FLOAT_EQ(objs[i]->x(), 0) << disposeController << " " << i;
    }
    EXPECT_FALSE(ticking()) << disposeController;
  }
}
