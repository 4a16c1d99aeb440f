/*
 * Chooses the live virtual camera and copies its pose to the brain's transform, and keeps each
 * camera and its body linked. A solo camera wins outright; otherwise the current engine's cameras
 * are compared by priority.
 */
#include "engine/fx/virtual_camera.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace engine {

namespace {
Handle<VirtualCamera>& Solo() {
  static Handle<VirtualCamera> solo;
  return solo;
}
}  // namespace

VirtualCamera* VirtualCameraBrain::SoloCamera() { return Solo().get(); }
void VirtualCameraBrain::set_SoloCamera(VirtualCamera* v) { Solo() = Handle<VirtualCamera>(v); }

VirtualCamera* VirtualCameraBrain::ActiveVirtualCamera() const {
  if (VirtualCamera* solo = SoloCamera()) return solo;
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  VirtualCamera* best = nullptr;
  // The strict comparison keeps the first camera found among equals: priorities 10, 20, 20 pick
  // the second.
  for (VirtualCamera* v : e->FindObjectsOfType<VirtualCamera>())
    if (!best || v->priority > best->priority) best = v;
  return best;
}

void VirtualCameraBrain::ManualUpdate() {
  VirtualCamera* v = ActiveVirtualCamera();
  Transform* own = transform();
  if (!v || !own || destroyed()) return;
  own->set_position(v->transform()->position());
  own->set_rotation(v->transform()->rotation());
}

VirtualCamera::~VirtualCamera() {
  // The body is shared and may outlive the camera, so its back pointer must not dangle.
  if (body_) body_->owner_ = nullptr;
}

void VirtualCamera::ReplaceBody(std::shared_ptr<VirtualCameraComponent> b) {
  if (body_) {
    // The owner is cleared first, so nothing run by the destruction can reach the camera through
    // the body.
    body_->owner_ = nullptr;
    Object::DestroyImmediate(body_.get());
  }
  body_ = std::move(b);
  if (body_) body_->owner_ = this;
}

void VirtualCamera::OnDestroyImmediate() {
  ReplaceBody(nullptr);
  Component::OnDestroyImmediate();
}

VirtualCameraComponent* VirtualCamera::GetCameraComponent(const TypeInfo& type) const {
  if (!body_ || body_->destroyed() || !body_->GetType().IsA(type)) return nullptr;
  return body_.get();
}

}  // namespace engine
