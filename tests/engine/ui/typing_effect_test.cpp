// The typing effect: one character per tick (white space goes with the next), the line
// callback on each new line reached, the end callback once, and the ways printing stops early.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_typing_effect.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

constexpr float kFrame = 0.1f;

struct TypingTest : ::testing::Test {
  engine::Engine engine;
  void SetUp() override { UIStage::Reset(); }
  void TearDown() override {
    UITimers::exceptionReporter = nullptr;
    UIStage::Reset();
  }
  // A 10-pixel font (5 per Latin character) in a field `width` wide that grows downwards.
  std::shared_ptr<UITextField> Field(const std::string& text, float width) {
    auto t = UIObject::Make<UITextField>();
    TextFormat f;
    f.size = 10;
    t->SetTextFormat(f);
    t->set_autoSize(AutoSizeType::Height);
    t->SetSize(width, 0);
    t->set_text(text);
    return t;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
};

TEST_F(TypingTest, PrintsCharacterByCharacterReportingEachNewLineAndTheEndOnce) {
  struct Case {
    const char* text;
    float width;
    int ticks;                  // characters to print
    std::vector<int> lines;     // what the line callback got, in order
  } cases[] = {
      {"hello world", 40, 10, {1, 2}},       // "hello " and "world": the space goes with the w
      {"hello world", 1000, 10, {1}},
      {"ab\ncd\nef", 1000, 6, {1, 2, 3}},
      {"  ", 1000, 0, {}},                    // nothing to print: the first tick ends it
  };
  for (const Case& c : cases) {
    auto field = Field(c.text, c.width);
    auto effect = engine::MakeObject<TypingEffect>(field.get());
    std::vector<int> lines;
    std::vector<bool> ends;
    effect->Start(TypingEndEvent([&](bool ok) { ends.push_back(ok); }),
                  TypingPrintEvent([&](int32_t line) { lines.push_back(line); }));
    EXPECT_EQ(effect->printIndex(), 0);
    effect->Print(kFrame);
    Frames(c.ticks);
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_TRUE(ends.empty()) << c.text;
    Frames(1);
    EXPECT_EQ(ends, std::vector<bool>{true}) << c.text;
    EXPECT_EQ(effect->_printLine, 0);
    EXPECT_FALSE(effect->printing());
    Frames(2);
    EXPECT_EQ(ends.size(), 1u) << "the end is reported once";
  }
}

TEST_F(TypingTest, WithoutALineCallbackTheLineIsNotTrackedAndPrintByHandAnswersWhenDone) {
  auto field = Field("a b", 1000);
  auto effect = engine::MakeObject<TypingEffect>(field.get());
  EXPECT_FALSE(effect->Print()) << "not started";
  effect->Start();
  EXPECT_TRUE(effect->Print());
  EXPECT_EQ(effect->printIndex(), 1);
  EXPECT_TRUE(effect->Print());
  EXPECT_EQ(effect->printIndex(), 3);
  EXPECT_FALSE(effect->Print());
  EXPECT_FALSE(effect->started());
  EXPECT_EQ(effect->_printLine, 0);
}

TEST_F(TypingTest, CancelDisposalAndAFailingCallbackStopThePrinting) {
  // Cancel: everything shown, no end event.
  {
    auto field = Field("hello", 1000);
    auto effect = engine::MakeObject<TypingEffect>(field.get());
    int ends = 0;
    effect->Start(TypingEndEvent([&](bool) { ++ends; }), nullptr);
    effect->Print(kFrame);
    Frames(2);
    effect->Cancel();
    EXPECT_EQ(effect->printIndex(), 5);
    Frames(10);
    EXPECT_EQ(ends, 0);
  }
  // The field disposed while printing: the timer goes, nothing is reported.
  {
    auto field = Field("hello", 1000);
    auto effect = engine::MakeObject<TypingEffect>(field.get());
    int calls = 0;
    effect->Start(TypingEndEvent([&](bool) { ++calls; }), TypingPrintEvent([&](int32_t) { ++calls; }));
    effect->Print(kFrame);
    Frames(1);
    field->Dispose();
    Frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(effect->printing());
  }
  // A failing line callback: its timer is deleted and the error reported with the timer text.
  {
    std::vector<std::string> reports;
    UITimers::exceptionReporter = [&](const std::string& name, const std::string& msg, const std::string&) {
      reports.push_back(name + "|" + msg);
    };
    auto field = Field("hello", 1000);
    auto effect = engine::MakeObject<TypingEffect>(field.get());
    effect->Start(nullptr, TypingPrintEvent([](int32_t) { throw std::runtime_error("line"); }));
    effect->Print(0.1f);
    Frames(3);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "line|timer(interval=0.1, repeat=0) callback error");
    EXPECT_EQ(effect->printIndex(), 1);
    EXPECT_FALSE(effect->printing());
  }
}

TEST_F(TypingTest, StartAgainBeginsFromTheFirstCharacterAndAShorterTextEndsSooner) {
  auto field = Field("hello", 1000);
  auto effect = engine::MakeObject<TypingEffect>(field.get());
  int ends = 0;
  effect->Start(TypingEndEvent([&](bool) { ++ends; }), nullptr);
  effect->Print(kFrame);
  Frames(3);
  effect->Start();
  EXPECT_EQ(effect->printIndex(), 0);
  EXPECT_FALSE(effect->printing()) << "a new start stops the timed print";
  effect->Print(kFrame);
  Frames(2);
  field->set_text("h");
  Frames(1);
  EXPECT_EQ(effect->printIndex(), 1);
  EXPECT_EQ(ends, 1);
}

}  // namespace
