#include "engine/ui/ui_tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/ui/ui_animation.h"
#include "engine/ui/ui_object.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

float Ease(EaseType ease, float t) {
  switch (ease) {
    case EaseType::Linear: return t;
    case EaseType::QuadIn: return t * t;
    case EaseType::QuadOut: return t * (2 - t);
    case EaseType::CubicOut: return BackOut(t, 0);
    case EaseType::BackOut: return BackOut(t, 1.70158f);
  }
  return t;
}

namespace {

struct Running {
  Engine* engine = nullptr;
  std::vector<std::shared_ptr<Tweener>> list;
  TimerCallback tick;
};

Running& Tweens() {
  // Never destroyed: tweens still listed at exit must not outlive the object registry.
  static Running& r = *new Running;
  // Tweens belong to the engine they were started in; a new engine starts with none.
  if (r.engine != Engine::Current()) {
    r.list.clear();
    r.engine = Engine::Current();
  }
  if (!r.tick) r.tick = TimerCallback([] { UITween::Update(Time::deltaTime()); });
  return r;
}

std::shared_ptr<Tweener> Start() {
  Running& r = Tweens();
  auto t = MakeObject<Tweener>();
  t->set_name("Tweener");
  r.list.push_back(t);
  // Stepped every frame while any tween runs; the tick is added again after a stage reset.
  UITimers& timers = UIStage::inst().timers();
  if (!timers.Exists(r.tick)) timers.Add(0, 0, r.tick);
  return t;
}

Vector4 Lerp(const Vector4& a, const Vector4& b, float e) {
  return {a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e, a.z + (b.z - a.z) * e, a.w + (b.w - a.w) * e};
}

}  // namespace

Tweener& Tweener::SetTarget(Object* target) {
  target_ = Handle<Object>(target);
  hasTarget_ = target != nullptr;
  return *this;
}
Tweener& Tweener::SetDelay(float seconds) {
  delay_ = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0;
  return *this;
}
Tweener& Tweener::SetEase(EaseType ease) {
  ease_ = ease;
  return *this;
}
Tweener& Tweener::OnUpdate(TweenCallback cb) {
  onUpdate_ = std::move(cb);
  return *this;
}
Tweener& Tweener::OnComplete(TweenCallback cb) {
  onComplete_ = std::move(cb);
  return *this;
}

void Tweener::Apply(float normalized) {
  normalized_ = normalized;
  value_ = Lerp(start_, end_, Ease(ease_, normalized));
  if (onUpdate_) onUpdate_(this);
}

void Tweener::Finish() {
  completed_ = killed_ = true;
  if (onComplete_) onComplete_(this);
}

bool Tweener::Step(float dt) {
  if (killed_) return false;
  // A tween of a target that is gone ends with it, without completing.
  if (hasTarget_ && !target_.get()) {
    killed_ = true;
    return false;
  }
  elapsed_ += dt;
  const float t = elapsed_ - delay_;
  if (t < 0) return true;
  if (!(duration_ > 0) || t >= duration_) {
    Apply(1);
    if (!killed_) Finish();
    return false;
  }
  Apply(t / duration_);
  return !killed_;
}

void Tweener::Kill(bool complete) {
  if (killed_) return;
  killed_ = true;
  if (!complete) return;
  Apply(1);
  completed_ = true;
  if (onComplete_) onComplete_(this);
}

std::shared_ptr<Tweener> UITween::To(float start, float end, float duration) {
  return To(Vector2{start, 0}, Vector2{end, 0}, duration);
}

std::shared_ptr<Tweener> UITween::To(Vector2 start, Vector2 end, float duration) {
  auto t = Start();
  t->start_ = t->value_ = {start.x, start.y, 0, 0};
  t->end_ = {end.x, end.y, 0, 0};
  t->duration_ = std::isfinite(duration) ? std::max(0.0f, duration) : 0;
  return t;
}

std::shared_ptr<Tweener> UITween::DelayedCall(float delay) {
  auto t = Start();
  t->SetDelay(delay);
  return t;
}

void UITween::Kill(Object* target, bool complete) {
  if (!target) return;
  // Over a snapshot: a completion may start or kill other tweens.
  const auto snapshot = Tweens().list;
  for (auto& t : snapshot)
    if (!t->killed_ && t->target_.get() == target) t->Kill(complete);
}

void UITween::KillScriptTweens() {
  for (auto& t : Tweens().list)
    if (t->onUpdate_.scriptGeneration() != 0 || t->onComplete_.scriptGeneration() != 0) t->Kill(false);
}

bool UITween::IsTweening(Object* target) {
  if (!target) return false;
  const auto& list = Tweens().list;
  return std::any_of(list.begin(), list.end(), [target](auto& t) { return !t->killed_ && t->target_.get() == target; });
}

size_t UITween::count() {
  const auto& list = Tweens().list;
  return static_cast<size_t>(std::count_if(list.begin(), list.end(), [](auto& t) { return !t->killed_; }));
}

void UITween::Update(float dt) {
  Running& r = Tweens();
  // Tweens started during this step wait for the next one.
  const auto snapshot = r.list;
  for (auto& t : snapshot) {
    if (t->killed_) continue;
    try {
      t->Step(dt);
    } catch (const std::exception& e) {
      // One failing callback ends its own tween, not every other one.
      t->killed_ = true;
      if (!UIStage::inst().timers().catchCallbackExceptions) throw;
      UITimers::ReportCallbackError(e, "tween(duration=" + std::to_string(t->duration_) + ") callback error");
    }
  }
  // An ended tween leaves the list; a script still holding it may read it, and killing it again
  // does nothing.
  std::erase_if(r.list, [](auto& t) { return t->killed_; });
  if (r.list.empty() && UIStage::exists()) UIStage::inst().timers().Remove(r.tick);
}

void UITween::Clear() {
  Running& r = Tweens();
  for (auto& t : r.list) t->killed_ = true;
  r.list.clear();
  if (UIStage::exists()) UIStage::inst().timers().Remove(r.tick);
}

void UIObject::Kill(bool complete) { UITween::Kill(this, complete); }

std::shared_ptr<Tweener> TweenMove(UIObject* obj, Vector2 end, float duration) {
  if (!obj || obj->isDisposed()) return nullptr;
  auto t = UITween::To(obj->xy(), end, duration);
  t->SetTarget(obj).OnUpdate(TweenCallback([](Tweener* tw) {
    if (auto* o = static_cast<UIObject*>(tw->target())) o->SetXY(tw->value().x, tw->value().y);
  }));
  return t;
}

std::shared_ptr<Tweener> TweenFade(UIObject* obj, float end, float duration) {
  if (!obj || obj->isDisposed()) return nullptr;
  auto t = UITween::To(obj->alpha(), end, duration);
  t->SetTarget(obj).OnUpdate(TweenCallback([](Tweener* tw) {
    if (auto* o = static_cast<UIObject*>(tw->target())) o->set_alpha(tw->value().x);
  }));
  return t;
}

}  // namespace engine::ui
