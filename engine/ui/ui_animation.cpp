/*
 * Brings UI objects in by sliding or fading them to where they already stand. The object that
 * starts an entrance is its controller: it owns the settings, the list of objects and the timer
 * tick, while each animated object keeps its own clock, delay and original values. Starting first
 * stops the running entrance, so originals are restored before they are saved again. Each tick
 * steps the objects, and the timer is removed once none is playing. An empty list means the
 * controller animates itself.
 */
#include "engine/ui/ui_animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/ui/ui_object.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

// Runs from 0 at t = 0 to 1 at t = 1. With s = 0 it is a plain cubic ease-out (0.875 at t = 0.5);
// a larger s passes the target and returns, as 1.0875 at t = 0.5 with s = 1.7.
float BackOut(float t, float s) {
  const float u = t - 1;
  return u * u * ((s + 1) * u + s) + 1;
}

namespace {
bool Moves(AnimOrientation o) { return o != AnimOrientation::Alpha; }
// Asked only after Moves() is true, so false here means vertical.
bool Horizontal(AnimOrientation o) {
  return o == AnimOrientation::Horizontal || o == AnimOrientation::HorizontalBackOut;
}
}  // namespace

EntranceControl& UIObject::entrance() {
  if (!entrance_) {
    entrance_ = std::make_unique<EntranceControl>();
    // The tick captures a handle, not `this`, so a tick after the object is gone does nothing.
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
  // The caller's list is copied, so later changes to it do not reach us; each object is taken
  // once, marked with this call's number as it is taken (no set of seen objects).
  const std::vector<UIObject*> objects(list);
  // Must come before objects are added, since starting clears the previous list.
  if (!StartEntrance(orien, isFlip, moveDistance, ratio, overshot)) return;
  static uint64_t lastListMark = 0;
  const uint64_t mark = ++lastListMark;
  EntranceControl& e = entrance();
  e.objects.reserve(e.objects.size() + objects.size());
  size_t taken = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Objects are prefetched in two stages, 8 and then 4 places ahead; the index tests keep this
    // inside the list.
    if (i + 8 < objects.size() && objects[i + 8]) objects[i + 8]->Prefetch(0);
    if (i + 4 < objects.size() && objects[i + 4]) objects[i + 4]->Prefetch(1);
    UIObject* o = objects[i];
    if (!o || o->isDisposed() || o->entranceListMark_ == mark) continue;
    o->entranceListMark_ = mark;
    AddEntranceObject(o);
    // The stagger counts objects taken, not list places: for A, null, A, B the delay of B is one
    // step.
    InitUIAnimation(o, static_cast<float>(taken++) * EntranceTiming::kStagger * delay);
  }
}

void UIObject::AddEntranceObject(UIObject* o) {
  EntranceControl& e = entrance();
  // The slot lets an object leave the list without a search.
  o->entranceSlot_ = e.objects.size();
  e.objects.emplace_back(static_cast<Object*>(o));
}

void UIObject::LeaveEntranceList() {
  auto* c = static_cast<UIObject*>(aniController_.get());
  if (!c || c == this || !c->entrance_) return;
  auto& objects = c->entrance_->objects;
  // The entry is checked, as the slot may no longer be this object's. It is emptied, not erased,
  // so the other slots stay right until AniUpdate closes the gaps.
  if (entranceSlot_ < objects.size() && objects[entranceSlot_].weak().lock().get() == this) objects[entranceSlot_].reset();
}

void UIObject::PlayUIAnimation(AnimOrientation orien, bool isFlip, float moveDistance, float delay, float ratio,
                               float overshot, AnimUnitType) {
  // The list stays empty, and `delay` is used as it is, without the stagger factor.
  if (StartEntrance(orien, isFlip, moveDistance, ratio, overshot)) InitUIAnimation(this, delay);
}

void UIObject::InitUIAnimation(UIObject* obj, float delay) {
  if (!obj || obj->isDisposed()) return;
  EntranceControl& e = entrance();
  obj->isAniPlaying = true;
  obj->curAniTime = 0;
  obj->aniDelay = delay;
  // Position and alpha packed into one vector: z is the alpha.
  obj->originValue = {obj->x(), obj->y(), obj->alpha()};
  obj->isHide = !obj->visible();
  obj->aniController_ = Handle<Object>(static_cast<Object*>(this));
  obj->set_alpha(0);
  switch (e.orientation) {
    case AnimOrientation::Horizontal:
      // Without overshoot BackOut does not pass the target.
      e.overshoot = 0;
      [[fallthrough]];
    case AnimOrientation::HorizontalBackOut:
      // An x of 100 with a distance of 50 starts at 150, or at 50 when flipped.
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
      // Kept invisible through the delay; the first step after it shows the object.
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
    // The last step writes the saved values themselves, so no rounding from the easing remains.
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
    // An object that was hidden before a fade stays hidden throughout.
    if (obj->isHide) return;
    obj->set_alpha(f * origin.z);
    obj->set_visible(true);
    return;
  }
  // With origin 100, shift 50 and ease 0.875 the x is 106.25.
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
    // The steps may have dropped or replaced the entrance `e` refers to.
    if (!entrance_ || &e != entrance_.get()) return;
    // A disposed object's entrance is over; it counts once, whether it had ended or not.
    // In one pass: the disposed leave, the rest close up (learning their new places) and count.
    e.showCount = 0;
    size_t kept = 0;
    for (size_t i = 0; i < e.objects.size(); ++i) {
      auto* o = static_cast<UIObject*>(e.objects[i].get());
      if (!o) continue;
      // With A, a disposed entry and B, B moves to place 1 and its slot follows.
      if (kept != i) e.objects[kept] = std::move(e.objects[i]);
      o->entranceSlot_ = kept++;
      if (o->isAniPlaying) ++e.showCount;
    }
    e.objects.resize(kept);
  }
  if (e.showCount <= 0 && UIStage::exists()) UIStage::inst().timers().Remove(e.tick);
}

void UIObject::StopObjAnimation(UIObject* obj) {
  if (!obj || !obj->isAniPlaying) return;
  const auto* c = static_cast<UIObject*>(obj->aniController_.get());
  // The controller's orientation decides what to restore; without a controller the position is put
  // back.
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
    // A copy, so the loop does not depend on the list while objects are being restored.
    const auto objects = e.objects;
    for (const auto& h : objects) StopObjAnimation(static_cast<UIObject*>(h.get()));
  }
  e.objects.clear();
  e.duration = 0;
  if (UIStage::exists()) UIStage::inst().timers().Remove(e.tick);
}

}  // namespace engine::ui
