#pragma once
// The toolkit's events: what a handler is given (EventContext) and the listener object scripts
// reach an event through (obj.onClick:Add(fn)). A listener belongs to the object whose event it
// is and reads as destroyed once that object is disposed.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/delegate.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::ui {

class UIObject;

// What an event handler is given. Handlers may stop the bubbling or prevent the default action.
// Scripts may keep a context: the objects it names are held weakly.
struct EventContext {
  std::string type;
  Handle<UIObject> sender;     // the object whose listeners are being called
  Handle<UIObject> initiator;  // the object the event started at
  Vector2 position;            // stage position in pixels, for touch events
  int32_t touchId = 0;
  std::string data;
  // An object given as the event's data (a list's item events); scripts read it as `data`.
  Handle<UIObject> dataObject;
  bool isPropagationStopped = false;
  bool isDefaultPrevented = false;
  void StopPropagation() { isPropagationStopped = true; }
  void PreventDefault() { isDefaultPrevented = true; }
};
using EventCallback = Delegate<void(std::shared_ptr<EventContext>)>;
using EventList = MulticastDelegate<void(std::shared_ptr<EventContext>)>;

// One event of one object. `life` is what keeps `list` in memory (the object, or the part of it
// that holds the list); `sender` is the object handlers see as the sender.
class EventListener : public std::enable_shared_from_this<EventListener> {
 public:
  EventListener(std::weak_ptr<void> life, EventList& list, Handle<UIObject> sender, std::string type)
      : life_(std::move(life)), list_(&list), sender_(std::move(sender)), type_(std::move(type)) {}

  const std::string& type() const { return type_; }
  UIObject* owner() const;
  bool isEmpty() const;
  bool isDispatching() const { return dispatching_ > 0; }
  // A callback is in the list once: adding it again moves it to the end.
  void Add(const EventCallback& cb);
  void Remove(const EventCallback& cb);
  // Clears the list, then adds `cb` (none: only clears).
  void Set(const EventCallback& cb);
  void Clear();
  // Calls the handlers with a new context (sender and initiator the owner); true when one of
  // them prevented the default action.
  bool Call(const std::string& data = "");
  // The same, then on each ancestor's event of this type until a handler stops it (the
  // ancestors' handlers see themselves as the sender).
  bool BubbleCall(const std::string& data = "");

 private:
  // The list, or null when its object is gone; `keep` holds it in memory meanwhile.
  EventList* Live(std::shared_ptr<void>& keep) const;
  bool Dispatch(const std::string& data, bool bubble);
  std::weak_ptr<void> life_;
  EventList* list_;
  Handle<UIObject> sender_;
  std::string type_;
  int32_t dispatching_ = 0;
};

}  // namespace engine::ui
