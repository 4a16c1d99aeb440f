#pragma once
// A component's transitions: named timelines of items authored with the component, each setting
// or tweening one property of the component or a child at its time. Played on the stage update
// with the game's scaled frame time (times the transition's timeScale).
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/ui/package_description.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

class UIComponent;
using PlayCompleteCallback = Delegate<void()>;
using TransitionHook = Delegate<void()>;

class Transition : public std::enable_shared_from_this<Transition> {
 public:
  Transition(UIComponent& owner, TransitionDesc desc);
  ~Transition();
  const std::string& name() const { return name_; }
  // Null once the component is disposed.
  UIComponent* owner() const;
  bool playing() const { return playing_; }
  bool paused() const { return paused_; }
  // The end of the last item.
  float totalDuration() const;
  float timeScale = 1;

  // Plays `times` times (0 or less: until stopped) after `delay` seconds, then calls
  // `onComplete`. Playing again first stops the running play at its end, with its callback.
  void Play(int32_t times = 1, float delay = 0, PlayCompleteCallback onComplete = {});
  // Ends the play: with `setToComplete` every item takes its end value first; with
  // `processCallback` the completion callback runs.
  void Stop(bool setToComplete = true, bool processCallback = false);
  void SetPaused(bool paused) { paused_ = paused; }

  // The value of the item with that label (a tweened item's start value). Wrong counts of
  // numbers are refused with std::invalid_argument; an unknown label changes nothing.
  void SetValue(const std::string& label, const std::vector<float>& values);
  // Called when the play reaches the item with that label.
  void SetHook(const std::string& label, TransitionHook hook);
  void ClearHooks();
  // The item with that label acts on `target` instead of its authored object.
  void SetTarget(const std::string& label, UIObject* target);
  void SetDuration(const std::string& label, float duration);
  // The time of the item with that label; NaN for an unknown label.
  float GetLabelTime(const std::string& label) const;

 private:
  struct Item {
    TransitionItemDesc desc;
    Handle<UIObject> target;  // set by SetTarget
    TransitionHook hook;
    bool reached = false, done = false;
  };
  Item* Find(const std::string& label);
  const Item* Find(const std::string& label) const;
  UIObject* TargetOf(const Item& item) const;
  void Apply(const Item& item, float normalized);
  void Advance(float dt);
  void StartCycle();
  void EndPlay(bool processCallback);
  // Runs `f` (a hook, or an item's change with its handlers); one that raises ends the play
  // `play`, if still running, instead of leaving it half run.
  template <class F>
  void EndingOnError(uint64_t play, F&& f);

  Handle<Object> owner_;
  std::string name_;
  std::vector<Item> items_;
  bool playing_ = false, paused_ = false;
  // Which play is running: a hook or a handler an item's change runs may stop the transition
  // or play it again, and the play that called it must then not run on.
  uint64_t play_ = 0;
  int32_t times_ = 1;
  float delay_ = 0, elapsed_ = 0;
  PlayCompleteCallback onComplete_;
  TimerCallback tick_;
};

}  // namespace engine::ui
