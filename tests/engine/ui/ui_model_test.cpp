// The toolkit model's own rules: line building, children order, timers, the content scale.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

TEST(LineBuilder, WrapsWordsAndBreaksLongOnes) {
  FixedMetricsFont font;  // 10 px font: 5 px per Latin character
  TextFormat f;
  f.size = 10;
  f.lineSpacing = 2;
  struct Case {
    const char* text;
    float width;
    // The space or line break that ends a line is counted in it: "hello " is 6 and "ab" with its
    // break is 3.
    std::vector<int> counts;  // characters per line
  } cases[] = {
      {"hello world", 1000, {11}},
      {"hello world", 40, {6, 5}},             // "world" moves to the next line
      {"abcdefghijklmnopqrstuvwxyz", 50, {10, 10, 6}},  // a word of 20 or more breaks where it overflows
      {"ab\ncd", 1000, {3, 2}},
      {"你好世界", 25, {2, 2}},                  // wide characters break anywhere
  };
  // With 5 px a character, "hello " takes 30 of the 40 px and "world" would reach 55, so it wraps.
  // A wide character takes 10 px, so two fit in 25.
  for (const Case& c : cases) {
    TextLayout l = BuildLines(c.text, f, font, c.width, true, false);
    std::vector<int> counts;
    for (auto& line : l.lines) counts.push_back(line.charCount);
    EXPECT_EQ(counts, c.counts) << c.text;
  }
  TextLayout two = BuildLines("hello world", f, font, 40, true, true);
  EXPECT_FLOAT_EQ(two.lines[1].y, 12);  // height 10 + spacing 2
  // Two lines of 10 with one spacing of 2 between them; none is added after the last line.
  EXPECT_FLOAT_EQ(two.textHeight, 22);
  // Index 7 is the "o" of "world". Its offset counts from the start of its own line, so only the
  // "w" lies before it.
  EXPECT_FLOAT_EQ(two.chars[7].offsetX, 5);
}

struct StageTest : ::testing::Test {
  engine::Engine engine;
  // The screen size is set before the reset, so the stage that a test then asks for starts from
  // 1080 x 1920.
  void SetUp() override {
    engine.screen.width = 1080;
    engine.screen.height = 1920;
    UIStage::Reset();
  }
  void TearDown() override { UIStage::Reset(); }
};

TEST_F(StageTest, TextFieldsSizeThemselvesAndKeepTheFirstAlignment) {
  auto t = UIObject::Make<UITextField>();
  TextFormat f;
  f.size = 10;
  t->SetTextFormat(f);
  t->set_text("hello");
  EXPECT_FLOAT_EQ(t->width(), 25);
  t->set_align(AlignType::Right);
  EXPECT_EQ(t->metaAlign(), AlignType::Left);
  t->set_autoSize(AutoSizeType::Height);
  // 15 px hold three characters, so the five letters need two lines. An x of 7 then falls between
  // 5 and 10, inside the second character, which has index 1.
  t->SetSize(15, 0);
  EXPECT_EQ(t->lineCount(), 2);
  EXPECT_EQ(t->getClickCharIndex(7, 1), 1);
}

TEST_F(StageTest, SortChildrenOrdersByKeyAndMovesTheDisplayObjects) {
  auto c = UIObject::Make<UIComponent>();
  for (int key : {3, 1, 2}) {
    auto o = UIObject::Make<UIGraph>();
    o->sort = key;
    o->set_name(std::to_string(key));
    c->AddChild(o);
  }
  c->SortChildren();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c->GetChildAt(i)->sort, i + 1);
    // The transform order is checked as well: sorting only the child list would leave the display
    // objects in the order they were added, 3, 1, 2.
    EXPECT_EQ(c->displayObject()->transform()->GetChild(i)->gameObject()->name(), std::to_string(i + 1));
  }
}

TEST_F(StageTest, RootMarginsAndTheContentScale) {
  UIStage& stage = UIStage::inst();
  stage.contentScaler()->constantScaleFactor = 2;
  // The factor is written to a plain field, so ApplyChange is called to put it into effect before
  // the root is measured.
  stage.contentScaler()->ApplyChange();
  Root* root = stage.root();
  root->set_leftOffset(20);
  EXPECT_FLOAT_EQ(root->width(), 500);  // ceil(1080 / 2 - 40)
  EXPECT_FLOAT_EQ(root->scaleX(), 2);
  // A zero screen falls back to a factor of 1.
  engine.screen.width = 0;
  // Setting the design resolution works the factor out again, now with a width of 0; a plain width
  // ratio would be 0 / 1080 = 0.
  stage.contentScaler()->SetDesignResolution(1080, 1920);
  EXPECT_FLOAT_EQ(UIContentScaler::scaleFactor, 1);
}

TEST_F(StageTest, AResizeReSizesTheRootAndCallsTheScreenSizeCallback) {
  UIStage& stage = UIStage::inst();
  int called = 0;
  stage.screenSizeChangedCB = engine::Delegate<void()>([&] { ++called; });
  // The root's margin is passed on to the scaler. The resize below clears the scaler's copy but
  // not the root's own.
  stage.root()->set_physicalTopOffset(10);
  EXPECT_FLOAT_EQ(stage.contentScaler()->physicalTopOffset, 10);
  engine.screen.width = 720;
  // The new width is noticed during the engine step, which resizes the root before the checks
  // below.
  engine.Step(0.016f);
  EXPECT_EQ(called, 1);
  EXPECT_FLOAT_EQ(stage.contentScaler()->physicalTopOffset, 0);
  EXPECT_FLOAT_EQ(stage.root()->physicalTopOffset(), 10) << "the root keeps its margins";
  EXPECT_FLOAT_EQ(stage.root()->width(), 720);
}

TEST_F(StageTest, TimersRepeatOnceAFrameAndAThrowingCallbackIsReportedAndDropped) {
  UIStage& stage = UIStage::inst();
  std::vector<std::string> reports;
  UITimers::exceptionReporter = [&](const std::string& m, const std::string& t, const std::string&) { reports.push_back(m + "|" + t); };
  int ticks = 0;
  // The callback is kept in a variable because the timers recognise it again by this object, both
  // for the second Add and for Exists.
  TimerCallback tick([&] { ++ticks; });
  stage.timers().Add(0.016f, 0, tick);
  stage.timers().Add(0.016f, 0, tick);  // once only
  TimerCallback bad([] { throw std::runtime_error("boom"); });
  stage.timers().Add(0, 3, bad);
  // Each 0.5 s step covers about thirty intervals of 0.016 s, yet the callback runs once a frame:
  // 3 ticks in all. The failing timer had three repeats, and its single report shows it went after
  // the first.
  for (int i = 0; i < 3; ++i) engine.Step(0.5f);
  EXPECT_EQ(ticks, 3);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "boom|timer(interval=0, repeat=3) callback error");
  EXPECT_FALSE(stage.timers().Exists(bad));
  // The lambda refers to the local vector and this fixture's TearDown does not clear it, so it is
  // dropped here.
  UITimers::exceptionReporter = nullptr;
}

TEST_F(StageTest, TouchesDispatchTouchBeginAndClickToTheObjectUnderThem) {
  UIStage& stage = UIStage::inst();
  auto button = UIObject::Make<UIButton>();
  button->SetSize(100, 100);
  button->SetXY(10, 10);
  stage.root()->AddChild(button);
  std::vector<std::string> seen;
  button->onTouchBegin.Add(EventCallback([&](std::shared_ptr<EventContext>) { seen.push_back("begin"); }));
  button->onClick.Add(EventCallback([&](std::shared_ptr<EventContext>) { seen.push_back("click"); }));
  // Engine input: bottom-left origin.
  engine.inputSource = [](int64_t frame, engine::InputState& s) {
    s.touches.clear();
    if (frame == 1) s.touches.push_back({0, {50, 1920 - 50}, {}, engine::TouchPhase::Began, 1});
  };
  engine.Step(0.016f);
  EXPECT_TRUE(stage.HitTest({50, 50}) == button.get());
  engine.Step(0.016f);
  EXPECT_EQ(seen, (std::vector<std::string>{"begin", "click"}));
}

}  // namespace
