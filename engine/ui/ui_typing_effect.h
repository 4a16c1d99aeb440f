#pragma once
// The typing effect: a text field's characters appear one by one, by hand (Print) or on a
// timer (Print(interval)), with callbacks for each new line reached and for the end.
#include <cstdint>

#include "engine/core/delegate.h"
#include "engine/core/object.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

class UITextField;

using TypingEndEvent = Delegate<void(bool)>;
using TypingPrintEvent = Delegate<void(int32_t)>;

class TypingEffect : public Object {
  BRASK_TYPE(TypingEffect, "Engine.UI", Object)
 public:
  explicit TypingEffect(UITextField* field);
  ~TypingEffect() override;

  // Hides every character; printing starts from the first. A running timed print stops.
  void Start();
  // Keeps both callbacks, then starts.
  void Start(TypingEndEvent endEvent, TypingPrintEvent printEvent);
  // Shows the next character (with any white space before it); false when none is left.
  bool Print();
  // Prints one character every `interval` seconds on the stage timers; at the end the line
  // number goes back to 0 and the end event gets true.
  void Print(float interval);
  // Shows everything at once and stops printing; no end event.
  void Cancel();

  UITextField* textField() const;
  // Characters (code points) shown so far.
  int32_t printIndex() const { return printIndex_; }
  bool started() const { return started_; }
  bool printing() const { return tick_ && UIStage::exists() && UIStage::inst().timers().Exists(tick_); }

  // The line last reported to the print event (1-based; 0 before the first and after the end).
  int32_t _printLine = 0;
  TypingEndEvent _printEndEvent;
  TypingPrintEvent _printEvent;

 private:
  void Tick();
  void StopTimer();
  // The 1-based number of the first line whose range (both ends included) holds the print
  // position, or 0.
  int32_t LineOfPrintIndex() const;

  Handle<Object> field_;
  int32_t printIndex_ = 0;
  bool started_ = false;
  TimerCallback tick_;
};

}  // namespace engine::ui
