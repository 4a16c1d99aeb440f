#include "brask/effects/ui_object_aids.h"

#include "brask/effects/change_curve.h"
#include "engine/core/game_object.h"
#include "engine/ui/stage_camera.h"

namespace ZEffect {

void UpdateFgui::Awake() { Instance = this; }

void UpdateFgui::Start() { gObject = UIObjectOf(gameObject()); }

void UpdateFgui::Update() {
  engine::ui::UIObject* o = gObject.get();
  engine::Transform* t = gameObject() ? gameObject()->transform() : nullptr;
  if (!o || !t) return;
  // Both are read before any write: each UI write puts the whole transform back.
  const engine::Vector3 scale = t->localScale();
  // The Euler angles as last authored (the inspector's view), not re-derived from the rotation,
  // so that angles beyond 180 degrees survive.
  const engine::Vector3 e = t->localEulerAnglesHint();
  o->SetScale(scale.x, scale.y);
  o->SetRotationZ(-e.z);
  o->SetRotationX(e.x);
  o->SetRotationY(e.y);
}

void AddCameraComponent::Start() {
  if (engine::GameObject* go = gameObject()) go->AddComponent<engine::ui::StageCamera>();
}

}  // namespace ZEffect
