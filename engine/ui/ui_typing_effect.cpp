/*
 * Reveals a text field by moving printIndex_ through its code points. Start resets and arms the
 * effect; Print() then advances it by hand, while Print(interval) puts Tick on the stage timers,
 * which calls Print() and raises the line and end events. Printing does nothing until Start has
 * found a live field, and reaching the end of the text disarms it.
 */
#include "engine/ui/ui_typing_effect.h"

#include <cmath>

#include "engine/ui/ui_widgets.h"

namespace engine::ui {

namespace {
bool IsSpace(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000; }
}  // namespace

TypingEffect::TypingEffect(UITextField* field) : field_(static_cast<Object*>(field)) {}

TypingEffect::~TypingEffect() { StopTimer(); }

UITextField* TypingEffect::textField() const { return static_cast<UITextField*>(field_.get()); }

void TypingEffect::StopTimer() {
  if (tick_ && UIStage::exists()) UIStage::inst().timers().Remove(tick_);
}

void TypingEffect::Start() {
  StopTimer();
  printIndex_ = 0;
  _printLine = 0;
  started_ = textField() != nullptr;
}

void TypingEffect::Start(TypingEndEvent endEvent, TypingPrintEvent printEvent) {
  _printEndEvent = std::move(endEvent);
  _printEvent = std::move(printEvent);
  Start();
}

bool TypingEffect::Print() {
  UITextField* field = textField();
  if (!started_ || !field) return false;
  // The text is read each time: a field whose text got shorter ends sooner, never past its end.
  const std::vector<uint32_t> cps = DecodeUtf8(field->text());
  const int32_t total = static_cast<int32_t>(cps.size());
  while (printIndex_ < total && IsSpace(cps[printIndex_])) ++printIndex_;
  // Trailing white space is passed over without counting as a print. For "a b" the calls move the
  // index to 1, then to 3, and the third returns false.
  if (printIndex_ >= total) {
    printIndex_ = total;
    started_ = false;
    return false;
  }
  ++printIndex_;
  return true;
}

void TypingEffect::Print(float interval) {
  if (!started_) return;
  if (!tick_) {
    // The timer holds a handle that is locked on each tick, so a pending timer does not keep the
    // effect alive.
    Handle<Object> self(static_cast<Object*>(this));
    tick_ = TimerCallback([self] {
      // Held for the tick: a callback may drop the scripts' last reference.
      if (auto e = self.lock()) static_cast<TypingEffect*>(e.get())->Tick();
    });
  }
  UIStage::inst().timers().Add(std::isfinite(interval) ? std::max(0.0f, interval) : 0, 0, tick_);
}

int32_t TypingEffect::LineOfPrintIndex() const {
  UITextField* field = textField();
  if (!field) return 0;
  const auto& lines = field->layout().lines;
  for (size_t i = 0; i < lines.size(); ++i)
    if (printIndex_ >= lines[i].charIndex && printIndex_ <= lines[i].charIndex + lines[i].charCount)
      return static_cast<int32_t>(i + 1);
  return 0;
}

void TypingEffect::Tick() {
  if (!textField()) {
    // The field is gone: nothing more to print or to report.
    StopTimer();
    started_ = false;
    return;
  }
  if (Print()) {
    if (_printEvent) {
      const int32_t line = LineOfPrintIndex();
      if (line != _printLine) {
        _printLine = line;
        _printEvent(line);
      }
    }
    return;
  }
  // Stopped before the end event, so a callback that starts a new timed print does not lose its
  // timer afterwards.
  StopTimer();
  _printLine = 0;
  if (_printEndEvent) _printEndEvent(true);
}

void TypingEffect::Cancel() {
  StopTimer();
  if (UITextField* field = textField()) printIndex_ = static_cast<int32_t>(DecodeUtf8(field->text()).size());
  started_ = false;
}

}  // namespace engine::ui
