/*
 * Changes camera transforms, computes view corners and layer masks, and links cameras into stacks.
 * The functions keep no state of their own and work directly on the engine objects passed in. A
 * null camera or object makes a setter do nothing and a query return zeros or null, so callers
 * need not check first.
 */
#include "brask/core/camera_util.h"

#include <cmath>

namespace Wexa::Brask {

using engine::Object;
using engine::Vector3;

// The mask with 31 keeps the shift within the 32-bit range: layer 33 sets bit 1 and -1 sets bit
// 31. Layers 0 and 5 give 1 + 32 = 33, repeats change nothing and an empty list gives 0.
uint32_t CameraUtil::CalcCullingMask(const std::vector<int32_t>& layers) {
  uint32_t mask = 0;
  for (int32_t layer : layers) mask |= 1u << (layer & 31);
  return mask;
}

namespace {
engine::Transform* Live(engine::Camera* c) { return Object::IsNull(c) ? nullptr : c->transform(); }
}  // namespace

void CameraUtil::SetPosition(engine::Camera* camera, float x, float y, float z) {
  if (auto* t = Live(camera)) t->set_localPosition({x, y, z});
}

void CameraUtil::SetRotation(engine::Camera* camera, float x, float y, float z) {
  if (auto* t = Live(camera)) t->set_eulerAngles({x, y, z});
}

void CameraUtil::SetScale(engine::Camera* camera, float x, float y, float z) {
  if (auto* t = Live(camera)) t->set_localScale({x, y, z});
}

std::array<Vector3, 4> CameraUtil::getCameraFovPositionByDistance(engine::Camera* cam, float distance) {
  std::array<Vector3, 4> corners{};
  engine::Transform* t = Live(cam);
  if (!t) return corners;
  // The factor is the 32-bit degree-to-radian constant; the tangent is taken in double and
  // narrowed, as the engine's float tangent does.
  constexpr float kDegToRad = 0.017453292f;
  // Half the field of view spans from the center line to the top edge. At 60 degrees and distance
  // 10, h is tan(30°) * 10, about 5.77, and an aspect of 2 makes w about 11.55.
  float angle = cam->fieldOfView() * 0.5f * kDegToRad;
  float h = static_cast<float>(std::tan(static_cast<double>(angle))) * distance;
  float w = h * cam->aspect();
  Vector3 p = t->position();
  engine::Quaternion q = t->rotation();
  Vector3 r = q * Vector3::right(), u = q * Vector3::up(), f = q * Vector3::forward();
  corners[0] = p - r * w + u * h + f * distance;
  corners[1] = p + r * w + u * h + f * distance;
  corners[2] = p - r * w - u * h + f * distance;
  corners[3] = p + r * w - u * h + f * distance;
  return corners;
}

engine::VirtualCameraComponent* CameraUtil::GetCameraComponent(engine::GameObject* main, const engine::TypeInfo& type) {
  // Types are compared by address, so the caller must pass the very object that StaticType()
  // returns.
  if (Object::IsNull(main) || &type != &engine::TrackedDolly::StaticType()) return nullptr;
  auto* vcam = main->GetComponent<engine::VirtualCamera>();
  return vcam ? vcam->GetCameraComponent(type) : nullptr;
}

void CameraUtil::addStackCamera(engine::Camera* main, engine::Camera* addition) {
  if (Object::IsNull(main) || Object::IsNull(addition)) return;
  // Set on every call, even if the camera is already in the stack; only the append is conditional.
  addition->GetAdditionalCameraData()->set_renderType(engine::CameraRenderType::Overlay);
  auto* data = main->GetAdditionalCameraData();
  if (!data->StackContains(addition)) data->AddToStack(addition);
}

}  // namespace Wexa::Brask
