// Events for scripts: the listener an object's event is reached through, and the context its
// handlers get.
#include "engine/script/class_binder.h"
#include "engine/ui/event_listener.h"
#include "engine/ui/ui_object.h"

namespace engine::ui {
// An event's data as scripts read it: the object given as data, else the text.
struct EventDataValue {
  // Held weakly: once the object is gone, a script reading the data gets `text` instead.
  Handle<UIObject> object;
  std::string text;
};
}  // namespace engine::ui

namespace engine::script {
template <>
struct LuaConv<engine::ui::EventDataValue> {
  static void Push(lua_State* L, const engine::ui::EventDataValue& v) {
    // The handle gives null both when no object was set and when it no longer exists, and either
    // way the text is pushed.
    if (engine::ui::UIObject* o = v.object.get()) LuaConv<engine::ui::UIObject*>::Push(L, o);
    else LuaConv<std::string>::Push(L, v.text);
  }
  static std::string TypeName() { return "System.Object"; }
};
}  // namespace engine::script

namespace engine::ui {

using engine::script::ClassBinder;

namespace {
// The earlier form obj:onClick("+", fn) / obj:onClick("-", fn) calls the listener.
void CallAsEvent(EventListener* l, UIObject* /*self*/, const std::string& op, const EventCallback& cb) {
  // The check comes before `op` is looked at, so a destroyed listener gives the script this error
  // whatever the operation.
  if (!l) throw engine::script::ScriptError("attempt to use a destroyed Engine.UI.EventListener");
  // Goes through Add, so a callback that is already listed moves to the end rather than running
  // twice.
  if (op == "+") l->Add(cb);
  else if (op == "-") l->Remove(cb);
  else throw engine::script::ScriptError("event operation must be \"+\" or \"-\"");
}
}  // namespace

// A member function pointer carries no default arguments, so Call and BubbleCall are bound twice:
// a lambda for the form without data and the method itself for the form with it.
void BindEventListeners() {
  ClassBinder<EventContext>("Engine.UI", "EventContext")
      .Field("type", &EventContext::type)
      .Field("position", &EventContext::position)
      .Property("data", [](EventContext& c) { return EventDataValue{c.dataObject, c.data}; },
                [](EventContext& c, const std::string& d) {
                  c.data = d;
                  // The getter prefers the object, so without this reset a script that writes text
                  // would go on reading the old object.
                  c.dataObject.reset();
                })
      .Property("sender", [](EventContext& c) { return c.sender; })
      .Property("initiator", [](EventContext& c) { return c.initiator; })
      .Property("isDefaultPrevented", [](EventContext& c) { return c.isDefaultPrevented; })
      .Method("StopPropagation", &EventContext::StopPropagation)
      .Method("PreventDefault", &EventContext::PreventDefault);

  ClassBinder<EventListener>("Engine.UI", "EventListener")
      .Property("type", &EventListener::type)
      .Property("owner", &EventListener::owner)
      .Property("isEmpty", &EventListener::isEmpty)
      .Property("isDispatching", &EventListener::isDispatching)
      .Method("Add", &EventListener::Add)
      .Method("Remove", &EventListener::Remove)
      .Method("Set", &EventListener::Set)
      .Method("Clear", &EventListener::Clear)
      .Method("Call", [](EventListener& l) { return l.Call(); })
      .Method("Call", &EventListener::Call)
      .Method("BubbleCall", [](EventListener& l) { return l.BubbleCall(); })
      .Method("BubbleCall", &EventListener::BubbleCall)
      .Meta("__call", &CallAsEvent);
}

}  // namespace engine::ui
