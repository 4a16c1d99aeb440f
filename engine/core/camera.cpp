/*
 * Derives a camera's pixel size and picking rays from the current screen size, its viewport
 * rectangle and its transform, and finds cameras through the current Engine. Those results are
 * computed on each call rather than cached, so they follow resolution and transform changes. The
 * pipeline's extra data sits in a separate component on the same object, whose camera stack holds
 * weak handles: reading skips destroyed cameras, and RemoveFromStack also purges them.
 */
#include "engine/core/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/engine.h"

namespace engine {

// Rounded to the nearest pixel, and at least 1 because aspect and ScreenPointToRay divide by it. A
// 1280 wide screen with rect width 0.5 gives 640.
int Camera::pixelWidth() const { return std::max(1, static_cast<int>(std::lround(Screen::width() * rect_.width))); }
int Camera::pixelHeight() const { return std::max(1, static_cast<int>(std::lround(Screen::height() * rect_.height))); }

float Camera::aspect() const {
  if (aspectSet_) return aspect_;
  return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

Ray Camera::ScreenPointToRay(Vector3 screenPos) const {
  float vx = (screenPos.x - rect_.x * Screen::width()) / pixelWidth();
  float vy = (screenPos.y - rect_.y * Screen::height()) / pixelHeight();
  // Maps the viewport's 0..1 to -1..1 around its centre: x = 960 on a full 1280 wide viewport
  // gives vx 0.75 and nx 0.5.
  float nx = vx * 2 - 1, ny = vy * 2 - 1;
  const Transform* t = transform();
  Vector3 pos = t ? t->position() : Vector3{};
  Quaternion rot = t ? t->rotation() : Quaternion::identity();
  Vector3 right = rot * Vector3::right(), up = rot * Vector3::up(), fwd = rot * Vector3::forward();
  if (orthographic_) {
    // orthographicSize_ is half the visible height. At size 5 and 1280x720, the top edge lies 5
    // units up and the right edge about 8.89 across; the rays are parallel, so only the origin
    // varies.
    Vector3 origin = pos + right * (nx * orthographicSize_ * aspect()) + up * (ny * orthographicSize_) + fwd * near_;
    return {origin, fwd};
  }
  // Half the view's height at distance 1 from the camera: about 0.577 for 60 degrees.
  float h = std::tan(fieldOfView_ * 0.5f * kDeg2Rad);
  Vector3 dir = (right * (nx * h * aspect()) + up * (ny * h) + fwd).normalized();
  // The point on the near plane along that direction.
  float along = Vector3::Dot(dir, fwd);
  // dir has unit length, so dividing by its forward share makes the start lie exactly near_ ahead:
  // with near_ 0.3 and along 0.8 the step is 0.375.
  return {pos + dir * (near_ / along), dir};
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  if (Engine* e = Engine::Current())
    for (Camera* c : e->FindObjectsOfType<Camera>())
      if (c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

Camera* Camera::main() {
  for (Camera* c : allCameras())
    if (c->gameObject()->tag() == "MainCamera") return c;
  return nullptr;
}

AdditionalCameraData* Camera::GetAdditionalCameraData() {
  GameObject* g = gameObject();
  if (!g) return nullptr;
  if (auto* d = g->GetComponent<AdditionalCameraData>()) return d;
  return g->AddComponent<AdditionalCameraData>();
}

// Fields are copied by hand, so a new one must be added here or clones get its default. The target
// handle is shared: both cameras name the same texture.
std::shared_ptr<Component> Camera::CloneComponent() const {
  auto c = std::make_shared<Camera>();
  c->enabled_ = enabled_;
  c->depth_ = depth_;
  c->fieldOfView_ = fieldOfView_;
  c->aspect_ = aspect_;
  c->aspectSet_ = aspectSet_;
  c->orthographic_ = orthographic_;
  c->orthographicSize_ = orthographicSize_;
  c->near_ = near_;
  c->far_ = far_;
  c->cullingMask_ = cullingMask_;
  c->background_ = background_;
  c->type_ = type_;
  c->rect_ = rect_;
  c->target_ = target_;
  return c;
}

std::vector<Camera*> AdditionalCameraData::cameraStack() const {
  std::vector<Camera*> out;
  for (auto& h : stack_)
    if (Camera* c = h.get()) out.push_back(c);
  return out;
}

bool AdditionalCameraData::StackContains(const Camera* c) const {
  return c && std::any_of(stack_.begin(), stack_.end(), [c](auto& h) { return h.get() == c; });
}

void AdditionalCameraData::AddToStack(Camera* c) {
  if (Object::IsNull(c)) return;
  // Duplicates are kept, and RemoveFromStack takes out all entries of a camera together.
  stack_.emplace_back(c);
}

void AdditionalCameraData::RemoveFromStack(const Camera* c) {
  stack_.erase(std::remove_if(stack_.begin(), stack_.end(), [c](auto& h) { return h.get() == c || !h.alive(); }),
               stack_.end());
}

std::shared_ptr<Component> AdditionalCameraData::CloneComponent() const {
  auto d = std::make_shared<AdditionalCameraData>();
  d->renderType_ = renderType_;
  d->postProcessing_ = postProcessing_;
  // The copied handles name the original stack's cameras, not clones of them.
  d->stack_ = stack_;
  return d;
}

}  // namespace engine
