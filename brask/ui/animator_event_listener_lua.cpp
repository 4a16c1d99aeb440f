// Animation event callbacks for scripts: CS.Wexa.Brask.AnimatorEventListener and its nested
// AnimatorEvent; callbacks are AnimatorEventListener.AnimationEventCallback(eventName).
#include "brask/bindings.h"
#include "brask/ui/animator_event_listener.h"
#include "engine/script/class_binder.h"

// Publishes the static functions, which take an animator and create the component when needed,
// beside the instance methods for scripts that already hold a listener. The lambdas take the
// callback by value, then move it into an add or lend it to a removal.
void BindAnimatorEventListener() {
  using engine::script::ClassBinder;
  using L = Wexa::Brask::AnimatorEventListener;
  using Cb = L::AnimationEventCallback;
  // The callback type is registered ahead of the classes whose methods take it; the name is the
  // one scripts use to build such a callback.
  engine::script::RegisterCallbackTypeOnce<Cb>("Wexa.Brask.AnimatorEventListener.AnimationEventCallback");
  ClassBinder<L>("Wexa.Brask", "AnimatorEventListener")
      .StaticMethod("addEventListener", [](engine::Animator* a, Cb cb, const std::string& name, float time) {
        L::addEventListener(a, std::move(cb), name, time);
      })
      .StaticMethod("removeEventListener", [](engine::Animator* a, Cb cb, const std::string& name, float time) {
        L::removeEventListener(a, cb, name, time);
      })
      .StaticMethod("removeAllListeners", &L::removeAllListeners)
      .Method("addEvent", [](L& l, Cb cb, const std::string& name, float time) { l.addEvent(std::move(cb), name, time); })
      .Method("removeEvent", [](L& l, Cb cb, const std::string& name, float time) { l.removeEvent(cb, name, time); })
      .Method("removeAllEventListeners", &L::removeAllEventListeners)
      .Method("onAnimatorEvent", &L::onAnimatorEvent);
  // The nested class has a constructor, so a script can keep a callback list of its own and invoke
  // it with any event name, without an animator.
  ClassBinder<L::AnimatorEvent>("Wexa.Brask", "AnimatorEventListener.AnimatorEvent")
      .Constructor<>()
      .Method("addListener", [](L::AnimatorEvent& e, Cb cb) { e.addListener(std::move(cb)); })
      .Method("removeListener", [](L::AnimatorEvent& e, Cb cb) { e.removeListener(cb); })
      .Method("removeAllListeners", &L::AnimatorEvent::removeAllListeners)
      .Method("invoke", &L::AnimatorEvent::invoke);
}
