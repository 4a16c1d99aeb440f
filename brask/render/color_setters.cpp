/*
 * Carries one time value through gradients into the colours of lights and materials. Enabling the
 * controller collects the setters beneath its object, lets them refresh their own targets and
 * applies time zero. After that, an update passes the time on only when it differs from the value
 * last applied.
 */
#include "brask/render/color_setters.h"

#include "engine/core/game_object.h"

namespace Wexa::Frame {

void LightColorSetter::Refresh() {
  lights.clear();
  if (auto* g = gameObject())
    for (auto* l : g->GetComponentsInChildren<engine::Light2D>()) lights.emplace_back(l);
}

void LightColorSetter::SetColor(float t) {
  engine::Color c = gradient.Evaluate(t);
  for (auto& h : lights)
    if (auto* l = h.get()) l->color = c;
}

void MaterialColorSetter::SetColor(float t) {
  engine::Color c = gradient.Evaluate(t);
  for (auto& m : materials)
    if (!engine::Object::IsNull(m.get())) m->SetColor(colorName, c);
}

void LightColorController::OnEnable() {
  time = 0;
  GetSetters();
  UpdateSetters();
}

void LightColorController::OnDisable() {
  // Applying time zero on the way out leaves the targets in their gradients' starting colour
  // instead of the last animated one.
  time = 0;
  UpdateSetters();
}

void LightColorController::Update() {
  if (currentTime != time) UpdateSetters();
}

void LightColorController::GetSetters() {
  setters.clear();
  auto* g = gameObject();
  if (!g) return;
  for (auto* s : g->GetComponentsInChildren<ColorSetterInterface>())
    if (auto* c = dynamic_cast<engine::Component*>(s)) setters.push_back({engine::Handle<engine::Component>(c), s});
  for (auto& s : std::vector<Setter>(setters))
    if (s.owner) s.setter->Refresh();
}

void LightColorController::UpdateSetters() {
  currentTime = time;
  // Over a copy: a setter may destroy itself or others.
  for (auto& s : std::vector<Setter>(setters))
    if (s.owner) s.setter->SetColor(time);
}

}  // namespace Wexa::Frame
