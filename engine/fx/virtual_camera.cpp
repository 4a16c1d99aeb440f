/*
 * Keeps a camera and its body linked in both directions, with ReplaceBody as the one place that
 * swaps bodies and destroys the old one.
 */
#include "engine/fx/virtual_camera.h"

namespace engine {

VirtualCamera::~VirtualCamera() {
  // The body is shared and may outlive the camera, so its back pointer is cleared.
  if (body_) body_->owner_ = nullptr;
}

void VirtualCamera::ReplaceBody(std::shared_ptr<VirtualCameraComponent> b) {
  if (body_) {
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
