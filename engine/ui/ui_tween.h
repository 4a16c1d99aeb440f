#pragma once
// The toolkit's tweens: a value that runs from a start to an end over a duration, stepped on
// the stage update with the game's scaled frame time, optionally bound to a target object so
// that everything animating that object can be killed at once.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::ui {

enum class EaseType : int32_t { Linear = 0, QuadIn = 1, QuadOut = 2, CubicOut = 3, BackOut = 4 };

class Tweener;
using TweenCallback = Delegate<void(Tweener*)>;

class Tweener : public Object {
  BRASK_TYPE(Tweener, "Engine.UI", Object)
 public:
  Tweener& SetTarget(Object* target);
  Object* target() const { return target_.get(); }
  Tweener& SetDelay(float seconds);
  Tweener& SetEase(EaseType ease);
  Tweener& OnUpdate(TweenCallback cb);
  Tweener& OnComplete(TweenCallback cb);

  // The current value (x only for a number tween).
  const Vector4& value() const { return value_; }
  float normalizedTime() const { return normalized_; }
  float duration() const { return duration_; }
  bool completed() const { return completed_; }
  // Ends the tween; with `complete` it first jumps to the end value and calls its completion.
  void Kill(bool complete = false);

 private:
  friend class UITween;
  // Advances by dt seconds; false once the tween is over.
  bool Step(float dt);
  void Apply(float normalized);
  void Finish();

  Handle<Object> target_;
  bool hasTarget_ = false;
  Vector4 start_, end_, value_;
  float duration_ = 0, delay_ = 0, elapsed_ = 0, normalized_ = 0;
  EaseType ease_ = EaseType::QuadOut;
  TweenCallback onUpdate_, onComplete_;
  bool completed_ = false, killed_ = false;
};

class UITween {
 public:
  static std::shared_ptr<Tweener> To(float start, float end, float duration);
  static std::shared_ptr<Tweener> To(Vector2 start, Vector2 end, float duration);
  static std::shared_ptr<Tweener> DelayedCall(float delay);
  // Kills every running tween whose target is `target` (completing them when `complete`).
  static void Kill(Object* target, bool complete = false);
  static bool IsTweening(Object* target);
  // Kills, without completing, every tween with a script function as its update or completion.
  static void KillScriptTweens();
  static size_t count();
  // The stage tick: advances every tween by `dt`.
  static void Update(float dt);
  static void Clear();
};

float Ease(EaseType ease, float t);

class UIObject;
// Tweens of an object's position and alpha, with the object as their target.
std::shared_ptr<Tweener> TweenMove(UIObject* obj, Vector2 end, float duration);
std::shared_ptr<Tweener> TweenFade(UIObject* obj, float end, float duration);

}  // namespace engine::ui
