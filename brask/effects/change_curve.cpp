/*
 * Finds the UI object behind a component's game object and writes blended or final values into it.
 * The handle gObject links the steps: beforeInit fills it and records the target's current value,
 * change blends from start to dest, and setDest writes an end value only while the display object
 * has a live transform. Without a target, writes are skipped.
 */
#include "brask/effects/change_curve.h"

#include <atomic>

#include "engine/assets/material.h"
#include "engine/core/game_object.h"
#include "engine/fx/particle_system.h"
#include "engine/ui/ui_widgets.h"

namespace ZEffect {

using engine::Color;
using engine::Vector2;
using engine::Vector3;
using engine::ui::UIObject;

// Adding one keeps 0 free for a curve never assigned, so the first stamp is 1. Relaxed order is
// enough because the stamps only need to be distinct.
uint64_t CurveCopy::NextStamp() {
  static std::atomic<uint64_t> count{0};
  return count.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The copy gets a stamp of its own and keeps the source's in from_. If the source has stamp 5, the
// next assignment from it is skipped until the source is assigned again and its stamp is no longer
// 5.
void CurveCopy::CopyFrom(const CurveCopy& c) {
  AnimationCurve::operator=(c);
  stamp_ = NextStamp();
  from_ = c.stamp_;
}

UIObject* UIObjectOf(const engine::GameObject* go) {
  if (engine::Object::IsNull(go)) return nullptr;
  auto* record = go->GetComponent<engine::ui::DisplayObjectRecord>();
  if (!record) return nullptr;
  UIObject* owner = record->owner();
  return engine::Object::IsNull(owner) ? nullptr : owner;
}

namespace {

Color Lerp(Color a, Color b, float v) { return Color::Lerp(a, b, v); }

// Images first, then text fields: the two kinds whose colour the colour track writes.
bool ReadColor(UIObject* o, Color& out) {
  if (auto* image = dynamic_cast<engine::ui::UIImage*>(o)) {
    out = image->color;
    return true;
  }
  if (auto* text = dynamic_cast<engine::ui::UITextField*>(o)) {
    out = text->color();
    return true;
  }
  return false;
}
void WriteColor(UIObject* o, Color c) {
  if (auto* image = dynamic_cast<engine::ui::UIImage*>(o)) {
    image->color = c;
  } else if (auto* text = dynamic_cast<engine::ui::UITextField*>(o)) {
    text->set_color(c);
  }
}

}  // namespace

// ---- alpha ----------------------------------------------------------------------------------

void AlphaChangeCurve::setDest(float d) {
  // The value is a share of the object's own alpha: with originAlpha 0.8, a d of 0.5 writes 0.4.
  if (UIObject* o = LiveTarget()) o->set_alpha(o->originAlpha * d);
}
void AlphaChangeCurve::TintParticles(float alpha) {
  UIObject* o = gObject.get();
  engine::GameObject* go = o ? o->displayObject() : nullptr;
  if (engine::Object::IsNull(go) || !go->transform()) return;
  for (auto* system : go->GetComponentsInChildren<engine::ParticleSystem>(false)) {
    auto* renderer = system->gameObject()->GetComponent<engine::Renderer>();
    engine::Material* m = renderer ? renderer->sharedMaterial() : nullptr;
    if (!m) continue;  // a system without a renderer or material has no tint to follow
    // Only w is written, so the tint keeps its colour, and a material without this vector is left
    // as it is.
    auto it = m->vectors.find("_TintColor");
    if (it != m->vectors.end()) it->second.w = alpha;
  }
}

// ---- colour ---------------------------------------------------------------------------------

void ColorChangeCurve::beforeInit() {
  LookUpOnce([this](UIObject* o) {
    // White stays when there is no target or it is neither an image nor a text field, since
    // ReadColor then leaves its output alone.
    origin = Color(1, 1, 1, 1);
    if (o) ReadColor(o, origin);
  });
}
void ColorChangeCurve::change(float value) {
  UIObject* o = gObject.get();
  if (!o) return;
  // The casts are repeated only for a new target. The raw pointers kept here are used only after
  // gObject has shown that the target still lives.
  if (!(kindOf_ == gObject)) {
    kindOf_ = gObject;
    image_ = dynamic_cast<engine::ui::UIImage*>(o);
    text_ = image_ ? nullptr : dynamic_cast<engine::ui::UITextField*>(o);
  }
  // As WriteColor: an image's colour, else a text field's.
  if (image_) image_->color = Lerp(start, dest, value);
  else if (text_) text_->set_color(Lerp(start, dest, value));
}
void ColorChangeCurve::setDest(Color d) {
  if (UIObject* o = LiveTarget()) WriteColor(o, d);
}

// ---- position -------------------------------------------------------------------------------

void PosChangeCurve::setDest(Vector3 d) {
  UIObject* o = LiveTarget();
  if (!o) return;
  // An end value can arrive before any init, so the offset is taken here once. With a relation
  // offset of (3, 4), a d of (10, 20, 0) is written as (13, 24, 0).
  if (isInitEnable && !isInit) {
    TakeOffset(*o);
    isInit = true;
  }
  const Vector3 p = d + offset;
  o->SetXYZ(p.x, p.y, p.z);
}

// ---- rotation -------------------------------------------------------------------------------

void RotationChangeCurve::init(Vector3 s, Vector3 d, const CurveCopy& curve) {
  // The base init must run first: its lookup may put the current rotation in start before s
  // replaces it, and the difference is taken from the stored values.
  BaseChangeCurve::init(s, d, curve);
  offset = dest - start;
}
void RotationChangeCurve::setDest(Vector3 d) {
  UIObject* o = LiveTarget();
  if (!o) return;
  o->SetRotationXYZ(d.x, d.y, d.z);
}

// ---- scale ----------------------------------------------------------------------

void ScaleChangeCurve::beforeInit() {
  LookUpOnce([this](UIObject* o) { start = o ? Vector2(o->scaleX(), o->scaleY()) : Vector2(); });
}
void ScaleChangeCurve::init(Vector2 s, Vector2 d, const CurveCopy& curve) {
  BaseChangeCurve::init(s, d, curve);
  offset = dest - start;
}
void ScaleChangeCurve::change(float value) {
  if (UIObject* o = gObject.get()) {
    // The blend is not clamped: from 1 to 1.5, a curve value of 1.2 gives 1.6, past the end value.
    const Vector2 v = start + offset * value;
    o->SetScale(v.x, v.y);
  }
}
void ScaleChangeCurve::setDest(Vector2 d) {
  if (UIObject* o = LiveTarget()) o->SetScale(d.x, d.y);
}

}  // namespace ZEffect
