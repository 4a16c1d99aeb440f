#include "engine/ui/ui_animation.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/core/time.h"
#include "engine/ui/ui_object.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

float BackOut(float t, float s) {
  const float u = t - 1;
  return u * u * ((s + 1) * u + s) + 1;
}

namespace {
bool Moves(AnimOrientation o) { return o != AnimOrientation::Alpha; }
bool Horizontal(AnimOrientation o) {
  return o == AnimOrientation::Horizontal || o == AnimOrientation::HorizontalBackOut;
}
}  // namespace

EntranceControl& UIObject::entrance() {
  if (!entrance_) {
    entrance_ = std::make_unique<EntranceControl>();
    Handle<Object> self(static_cast<Object*>(this));
    entrance_->tick = Delegate<void()>([self] {
      if (auto* o = static_cast<UIObject*>(self.get())) o->AniUpdate();
    });
  }
  return *entrance_;
}

bool UIObject::StartEntrance(AnimOrientation orien, bool isFlip, float moveDistance, float ratio, float overshot) {
  StopAllUIAnimation();
  // A ratio of 0 or less (or not a number) has no duration: the entrance is over already.
  if (!(ratio > 0) || !std::isfinite(EntranceTiming::kBaseDuration / ratio)) return false;
  EntranceControl& e = entrance();
  e.orientation = orien;
  e.flipped = isFlip;
  e.distance = moveDistance;
  e.overshoot = overshot;
  e.duration = EntranceTiming::kBaseDuration / ratio;
  if (UIStage::exists()) UIStage::inst().timers().Add(EntranceTiming::kTick, 0, e.tick);
  return true;
}

void UIObject::PlayUIAnimation(const std::vector<UIObject*>& list, AnimOrientation orien, bool isFlip,
                               float moveDistance, float delay, float ratio, float overshot, AnimUnitType) {
  // The caller's list is copied, each object once, so later changes to it do not reach us.
  std::vector<UIObject*> unique;
  std::unordered_set<const UIObject*> seen;
  unique.reserve(list.size());
  for (UIObject* o : list)
    if (o && !o->isDisposed() && seen.insert(o).second) unique.push_back(o);
  if (!StartEntrance(orien, isFlip, moveDistance, ratio, overshot)) return;
  EntranceControl& e = entrance();
  for (size_t i = 0; i < unique.size(); ++i) {
    e.objects.emplace_back(static_cast<Object*>(unique[i]));
    InitUIAnimation(unique[i], static_cast<float>(i) * EntranceTiming::kStagger * delay);
  }
}

void UIObject::PlayUIAnimation(AnimOrientation orien, bool isFlip, float moveDistance, float delay, float ratio,
                               float overshot, AnimUnitType) {
  if (StartEntrance(orien, isFlip, moveDistance, ratio, overshot)) InitUIAnimation(this, delay);
}

void UIObject::InitUIAnimation(UIObject* obj, float delay) {
  if (!obj || obj->isDisposed()) return;
  EntranceControl& e = entrance();
  obj->isAniPlaying = true;
  obj->curAniTime = 0;
  obj->aniDelay = delay;
  obj->originValue = {obj->x(), obj->y(), obj->alpha()};
  obj->isHide = !obj->visible();
  obj->aniController_ = Handle<Object>(static_cast<Object*>(this));
  obj->set_alpha(0);
  switch (e.orientation) {
    case AnimOrientation::Horizontal:
      e.overshoot = 0;
      [[fallthrough]];
    case AnimOrientation::HorizontalBackOut:
      obj->SetXY(obj->originValue.x + (e.flipped ? -e.distance : e.distance), obj->y());
      break;
    case AnimOrientation::Vertical:
      e.overshoot = 0;
      [[fallthrough]];
    case AnimOrientation::VerticalBackOut:
      obj->SetXY(obj->x(), obj->originValue.y + (e.flipped ? -e.distance : e.distance));
      break;
    case AnimOrientation::Alpha:
      e.overshoot = 0;
      obj->set_visible(false);
      break;
  }
  ++e.showCount;
}

void UIObject::SingleAnimationUpdate(UIObject* obj) {
  if (!obj || !obj->isAniPlaying || !entrance_) return;
  EntranceControl& e = *entrance_;
  obj->curAniTime += Time::deltaTime();
  const float t = obj->curAniTime - obj->aniDelay;
  if (t < 0) return;
  const Vector3 origin = obj->originValue;
  if (t > e.duration) {
    if (!Moves(e.orientation)) obj->set_visible(!obj->isHide);
    else obj->SetXY(origin.x, origin.y);
    obj->set_alpha(origin.z);
    obj->isAniPlaying = false;
    --e.showCount;
    return;
  }
  const float f = e.duration > 0 ? t / e.duration : 1;
  const float ease = BackOut(f, e.overshoot);
  const float shift = e.flipped ? -e.distance : e.distance;
  if (!Moves(e.orientation)) {
    if (obj->isHide) return;
    obj->set_alpha(f * origin.z);
    obj->set_visible(true);
    return;
  }
  if (Horizontal(e.orientation)) obj->SetXY(ease * origin.x + (1 - ease) * (origin.x + shift), origin.y);
  else obj->SetXY(origin.x, ease * origin.y + (1 - ease) * (origin.y + shift));
  obj->set_alpha(f * origin.z);
}

void UIObject::AniUpdate() {
  if (!entrance_) return;
  EntranceControl& e = *entrance_;
  if (e.objects.empty()) {
    SingleAnimationUpdate(this);
  } else {
    const auto objects = e.objects;  // a step may start another entrance
    for (const auto& h : objects)
      if (auto* o = static_cast<UIObject*>(h.get())) SingleAnimationUpdate(o);
    if (!entrance_ || &e != entrance_.get()) return;
    // A disposed object's entrance is over; it counts once, whether it had ended or not.
    std::erase_if(e.objects, [](const Handle<Object>& h) { return !h.get(); });
    e.showCount = 0;
    for (const auto& h : e.objects)
      if (static_cast<UIObject*>(h.get())->isAniPlaying) ++e.showCount;
  }
  if (e.showCount <= 0 && UIStage::exists()) UIStage::inst().timers().Remove(e.tick);
}

void UIObject::StopObjAnimation(UIObject* obj) {
  if (!obj || !obj->isAniPlaying) return;
  const auto* c = static_cast<UIObject*>(obj->aniController_.get());
  const bool moves = !c || !c->entrance_ || Moves(c->entrance_->orientation);
  obj->isAniPlaying = false;  // first: the move below must not stop it again
  if (moves) obj->SetXY(obj->originValue.x, obj->originValue.y);
  else obj->set_visible(!obj->isHide);
  obj->set_alpha(obj->originValue.z);
  obj->aniDelay = obj->curAniTime = 0;
}

void UIObject::StopAllUIAnimation() {
  if (!entrance_) return;
  EntranceControl& e = *entrance_;
  e.showCount = 0;
  if (e.objects.empty()) {
    StopObjAnimation(this);
  } else {
    const auto objects = e.objects;
    for (const auto& h : objects) StopObjAnimation(static_cast<UIObject*>(h.get()));
  }
  e.objects.clear();
  e.duration = 0;
  if (UIStage::exists()) UIStage::inst().timers().Remove(e.tick);
}

}  // namespace engine::ui
