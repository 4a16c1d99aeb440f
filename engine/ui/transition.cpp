/*
 * Plays a component's timelines from a timer on the stage. Play resets the run state and registers
 * one tick; each tick reaches Advance, which walks the items in order, runs the hook of an item
 * just reached and lets Apply write its value to the target. EndPlay is the one way out: it
 * removes the timer and may call the completion callback. Hooks and property changes can run code
 * that stops or replays this transition, so the loops compare play_ after each such call. The item
 * list never changes size after construction, which keeps item references valid across those
 * calls.
 */
#include "engine/ui/transition.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/time.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_tween.h"

namespace engine::ui {

Transition::Transition(UIComponent& owner, TransitionDesc desc) : owner_(static_cast<Object*>(&owner)), name_(std::move(desc.name)) {
  for (auto& d : desc.items) items_.push_back(Item{std::move(d), {}, {}});
}

Transition::~Transition() {
  // The stage may already be gone at shutdown, so it is asked for only while it exists.
  if (tick_ && UIStage::exists()) UIStage::inst().timers().Remove(tick_);
}

UIComponent* Transition::owner() const { return static_cast<UIComponent*>(owner_.get()); }

// The latest end, not the end of the last item in the list: items ending at 0.5 and 0.3 give 0.5.
// The start delay is not counted, and no items give 0.
float Transition::totalDuration() const {
  float end = 0;
  for (const Item& i : items_) end = std::max(end, i.desc.time + i.desc.duration);
  return end;
}

Transition::Item* Transition::Find(const std::string& label) {
  // An empty label matches nothing, so unlabelled items cannot be reached; of duplicates the first
  // wins.
  for (Item& i : items_)
    if (!label.empty() && i.desc.label == label) return &i;
  return nullptr;
}
const Transition::Item* Transition::Find(const std::string& label) const { return const_cast<Transition*>(this)->Find(label); }

UIObject* Transition::TargetOf(const Item& item) const {
  // A target set by SetTarget goes first; without one, or once it is gone, the authored id is
  // looked up, and an empty id means the component itself.
  if (UIObject* t = item.target.get()) return t;
  UIComponent* o = owner();
  if (!o) return nullptr;
  return item.desc.target.empty() ? o : o->GetChildById(item.desc.target);
}

void Transition::Apply(const Item& item, float normalized) {
  UIObject* t = TargetOf(item);
  if (!t) return;
  const auto& d = item.desc;
  // A copy, so the start value survives for the next round.
  std::vector<float> v = d.value;
  if (!d.end.empty() && d.end.size() == v.size()) {
    // A tween given no time jumps to its end.
    const float e = d.duration > 0 ? Ease(static_cast<EaseType>(d.ease), normalized) : 1;
    // From 10 to 20 with an eased 0.5 gives 15.
    for (size_t k = 0; k < v.size(); ++k) v[k] += (d.end[k] - v[k]) * e;
  }
  if (v.empty()) return;
  switch (d.property) {
    // With one number given, the other axis keeps its current value.
    case TransitionProperty::XY: t->SetXY(v[0], v.size() > 1 ? v[1] : t->y()); break;
    case TransitionProperty::Size: t->SetSize(v[0], v.size() > 1 ? v[1] : t->height()); break;
    case TransitionProperty::Scale: t->SetScale(v[0], v.size() > 1 ? v[1] : t->scaleY()); break;
    case TransitionProperty::Alpha: t->set_alpha(v[0]); break;
    case TransitionProperty::Rotation: t->set_rotation(v[0]); break;
    case TransitionProperty::Visible: t->set_visible(v[0] != 0); break;
  }
}

template <class F>
void Transition::EndingOnError(uint64_t play, F&& f) {
  try {
    f();
  } catch (...) {
    // Only the play that ran `f` is ended: if `f` already started another, that one goes on.
    if (playing_ && play_ == play) EndPlay(false);
    throw;
  }
}

void Transition::StartCycle() {
  for (Item& i : items_) i.reached = i.done = false;
}

void Transition::Play(int32_t times, float delay, PlayCompleteCallback onComplete) {
  // The running play's callback may dispose the component, which lets this transition go.
  auto keep = weak_from_this().lock();
  if (playing_) Stop(true, true);
  // Stop above runs handlers and a callback, which may have disposed the owner.
  if (!owner()) return;
  playing_ = true;
  ++play_;
  paused_ = false;
  times_ = times;
  delay_ = std::isfinite(delay) ? std::max(0.0f, delay) : 0;
  elapsed_ = 0;
  onComplete_ = std::move(onComplete);
  StartCycle();
  // The tick holds the transition weakly; a strong reference would make it own itself through
  // tick_.
  if (!tick_) tick_ = TimerCallback([w = weak_from_this()] {
      if (auto t = w.lock()) t->Advance(Time::deltaTime() * t->timeScale);
    });
  UITimers& timers = UIStage::inst().timers();
  if (!timers.Exists(tick_)) timers.Add(0, 0, tick_);
  // Items at the start take their values at once.
  if (delay_ == 0) Advance(0);
}

void Transition::Advance(float dt) {
  if (!playing_ || paused_) return;
  UIComponent* o = owner();
  if (!o) {
    EndPlay(false);  // the component went: nothing left to animate or to tell
    return;
  }
  // Hooks and handlers may drop the last other reference to either object while this loop still
  // uses them.
  auto keep = shared_from_this();
  auto keepOwner = o->shared_from_this();
  // Zero, negative or non-finite steps add no time, but items already due are still applied; Play
  // relies on this with Advance(0).
  if (std::isfinite(dt) && dt > 0) elapsed_ += dt;
  if (elapsed_ < delay_) return;
  const float t = elapsed_ - delay_;
  const uint64_t play = play_;
  auto ended = [&] { return !playing_ || play_ != play || !owner(); };
  for (Item& item : items_) {
    if (item.done || t < item.desc.time) continue;
    if (!item.reached) {
      item.reached = true;
      if (item.hook) {
        EndingOnError(play, [&] { item.hook(); });
        if (ended()) return;
      }
    }
    // An item at 0.25 lasting 0.5 is halfway at t = 0.5. A late frame is clamped to the end value.
    const float n = item.desc.duration > 0 ? std::min(1.0f, (t - item.desc.time) / item.desc.duration) : 1;
    // Set before the change, so a handler that calls Stop does not apply this item again.
    if (n >= 1) item.done = true;
    EndingOnError(play, [&] { Apply(item, n); });
    if (ended()) return;
  }
  if (t < totalDuration()) return;
  // A count of 1 drops to 0 and ends; a count of 0 or less is never decremented and repeats until
  // stopped.
  if (times_ > 0 && --times_ == 0) {
    EndPlay(true);
    return;
  }
  // The next round starts over, without the delay.
  delay_ = 0;
  elapsed_ = 0;
  StartCycle();
}

void Transition::Stop(bool setToComplete, bool processCallback) {
  if (!playing_) return;
  auto keep = shared_from_this();
  const uint64_t play = play_;
  if (setToComplete)
    for (Item& item : items_)
      if (!item.done) {
        item.done = true;
        // Hooks of items not yet reached are not run here.
        EndingOnError(play, [&] { Apply(item, 1); });
        if (!playing_ || play_ != play) return;  // a handler of the change ended or replaced this play
      }
  EndPlay(processCallback);
}

void Transition::EndPlay(bool processCallback) {
  playing_ = false;
  if (tick_ && UIStage::exists()) UIStage::inst().timers().Remove(tick_);
  // Moved out and cleared before the call, so the callback can start a new play with its own
  // callback.
  PlayCompleteCallback done = std::move(onComplete_);
  onComplete_ = {};
  if (processCallback && done) done();
}

void Transition::SetValue(const std::string& label, const std::vector<float>& values) {
  Item* item = Find(label);
  if (!item) return;
  // The count must stay the same, because Apply tweens only when start and end have equally many
  // numbers.
  if (values.size() != item->desc.value.size())
    throw std::invalid_argument("SetValue: \"" + label + "\" takes " + std::to_string(item->desc.value.size()) + " number" +
                                (item->desc.value.size() == 1 ? "" : "s"));
  item->desc.value = values;
}

void Transition::SetHook(const std::string& label, TransitionHook hook) {
  if (Item* item = Find(label)) item->hook = std::move(hook);
}

void Transition::ClearHooks() {
  for (Item& i : items_) i.hook = {};
}

void Transition::SetTarget(const std::string& label, UIObject* target) {
  if (Item* item = Find(label)) item->target = Handle<UIObject>(target);
}

void Transition::SetDuration(const std::string& label, float duration) {
  Item* item = Find(label);
  if (!item || !std::isfinite(duration) || duration < 0) return;
  // An item made to set its value keeps doing so.
  if (!item->desc.end.empty()) item->desc.duration = duration;
}

float Transition::GetLabelTime(const std::string& label) const {
  const Item* item = Find(label);
  // NaN compares unequal even to itself, so callers need std::isnan.
  return item ? item->desc.time : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace engine::ui
