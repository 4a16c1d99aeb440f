/*
 * Runs every operation on an event list behind a check that the list's holder and the sender still
 * exist. The methods here reach the list through Live, whose `keep` argument sits on the caller's
 * stack, so the list outlasts the call. With either one gone, changes do nothing, isEmpty is true
 * and calls return false.
 */
#include "engine/ui/event_listener.h"

#include "engine/core/scope_guard.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {

EventList* EventListener::Live(std::shared_ptr<void>& keep) const {
  keep = life_.lock();
  return keep && sender_.get() ? list_ : nullptr;
}

UIObject* EventListener::owner() const {
  std::shared_ptr<void> keep;
  return Live(keep) ? sender_.get() : nullptr;
}

bool EventListener::isEmpty() const {
  std::shared_ptr<void> keep;
  EventList* l = Live(keep);
  return !l || l->empty();
}

void EventListener::Add(const EventCallback& cb) {
  std::shared_ptr<void> keep;
  if (EventList* l = Live(keep); l && cb) {
    l->Remove(cb);
    l->Add(cb);
  }
}

void EventListener::Remove(const EventCallback& cb) {
  std::shared_ptr<void> keep;
  if (EventList* l = Live(keep)) l->Remove(cb);
}

void EventListener::Set(const EventCallback& cb) {
  Clear();
  Add(cb);
}

void EventListener::Clear() {
  std::shared_ptr<void> keep;
  if (EventList* l = Live(keep)) l->Clear();
}

bool EventListener::Call(const std::string& data) { return Dispatch(data, false); }
bool EventListener::BubbleCall(const std::string& data) { return Dispatch(data, true); }

bool EventListener::Dispatch(const std::string& data, bool bubble) {
  std::shared_ptr<void> keep;
  EventList* l = Live(keep);
  if (!l) return false;
  // A handler may dispose the owner, which lets this listener go.
  auto self = weak_from_this().lock();
  auto ctx = std::make_shared<EventContext>();
  ctx->type = type_;
  // Bubbling hands this same context to the ancestors, so a handler's data and flags travel up
  // with it.
  ctx->sender = ctx->initiator = sender_;
  ctx->data = data;
  ++dispatching_;
  // Declared after `self`, so it runs first: the count drops while `self` still holds the
  // listener, also when a handler throws.
  ScopeExit done([this] { --dispatching_; });
  (*l)(ctx);
  if (bubble && !ctx->isPropagationStopped)
    if (UIObject* o = sender_.get(); o && o->parent()) o->parent()->BubbleEvent(type_, ctx);
  return ctx->isDefaultPrevented;
}

}  // namespace engine::ui
