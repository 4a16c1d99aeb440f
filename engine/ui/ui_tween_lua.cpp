// Tweens for scripts: CS.Engine.UI.Tween (the service), Tweener (one tween), EaseType.
#include "engine/script/class_binder.h"
#include "engine/ui/ui_tween.h"

namespace engine::ui {

using engine::script::ClassBinder;

namespace {
// An empty tag type: ClassBinder takes a class to bind to, and the enum's constants hang on this
// one.
struct EaseTypeTable {};
}  // namespace

// Kill is bound twice for Tweener and for Tween, because a function pointer drops the default
// argument. The short form leaves complete false, so the tween stops without calling its
// completion.
void BindTweens() {
  engine::script::RegisterCallbackType<TweenCallback>("Engine.UI.TweenCallback");
  ClassBinder<EaseTypeTable>("Engine.UI", "EaseType")
      .Constant("Linear", int32_t(EaseType::Linear))
      .Constant("QuadIn", int32_t(EaseType::QuadIn))
      .Constant("QuadOut", int32_t(EaseType::QuadOut))
      .Constant("CubicOut", int32_t(EaseType::CubicOut))
      .Constant("BackOut", int32_t(EaseType::BackOut));
  // The chained setters hand the tweener back, as the scripts write them: t:SetDelay(1):OnComplete(fn).
  ClassBinder<Tweener>("Engine.UI", "Tweener")
      .Method("SetTarget", [](Tweener& t, Object* o) { return &t.SetTarget(o); })
      .Method("SetDelay", [](Tweener& t, float d) { return &t.SetDelay(d); })
      .Method("SetEase", [](Tweener& t, EaseType e) { return &t.SetEase(e); })
      .Method("OnUpdate", [](Tweener& t, TweenCallback cb) { return &t.OnUpdate(std::move(cb)); })
      .Method("OnComplete", [](Tweener& t, TweenCallback cb) { return &t.OnComplete(std::move(cb)); })
      .Method("Kill", [](Tweener& t) { t.Kill(); })
      .Method("Kill", &Tweener::Kill)
      .Property("target", &Tweener::target)
      .Property("value", &Tweener::value)
      .Property("normalizedTime", &Tweener::normalizedTime)
      .Property("duration", &Tweener::duration)
      .Property("completed", &Tweener::completed);
  // The lambdas choose between the number and Vector2 overloads of To. With the default QuadOut
  // ease and no delay, To(0, 10, 2) has value.x 7.5 after one second: 0.5 eases to 0.5 * (2 - 0.5)
  // = 0.75. DelayedCall has duration 0, so it completes on the first step that reaches its delay.
  ClassBinder<UITween>("Engine.UI", "Tween")
      .StaticMethod("To", [](float a, float b, float d) { return UITween::To(a, b, d); })
      .StaticMethod("To", [](Vector2 a, Vector2 b, float d) { return UITween::To(a, b, d); })
      .StaticMethod("DelayedCall", &UITween::DelayedCall)
      .StaticMethod("Kill", [](Object* target) { UITween::Kill(target); })
      .StaticMethod("Kill", &UITween::Kill)
      .StaticMethod("IsTweening", &UITween::IsTweening);
}

}  // namespace engine::ui
