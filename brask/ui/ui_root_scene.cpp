/*
 * Casts rays from a camera through the pointer into the scene's colliders and switches the capture
 * camera on and off. The three casts share PointerRay, whose empty result stands for an unusable
 * camera or a pointer over UI, so they test it before using the ray. No state is kept here: the
 * pointer is read again on every call.
 */
#include "brask/ui/ui_root_scene.h"

#include <optional>

#include "brask/ui/input_brain.h"
#include "brask/ui/ui_root.h"
#include "engine/core/collider.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/fx/virtual_camera.h"

namespace Wexa::Brask {

namespace {

std::optional<engine::Ray> PointerRay(engine::Camera* camera) {
  if (!camera || camera->destroyed()) return std::nullopt;
  // The UI test and the ray use this one reading, so both judge the same point.
  const engine::Vector3 pos = UIRootScene::PointerPosition();
  if (InputBrain::PointerOverUI(pos)) return std::nullopt;
  return camera->ScreenPointToRay(pos);
}

}  // namespace

engine::Vector3 UIRootScene::PointerPosition() {
  if (engine::Input::touchSupported() && engine::Input::touchCount() > 0) {
    const engine::Vector2 p = engine::Input::GetTouch(0).position;
    return {p.x, p.y, 0};
  }
  return engine::Input::mousePosition();
}

engine::GameObject* UIRootScene::Get2DRaycastObj(engine::Camera* camera) {
  auto ray = PointerRay(camera);
  if (!ray) return nullptr;
  engine::RaycastHit2D hit = engine::Physics2D::GetRayIntersection(*ray);
  if (!hit.collider) return nullptr;
  engine::GameObject* go = hit.collider->gameObject();
  engine::Debug::Log(go->name());
  return go;
}

// The ray is tested first, so the cast never dereferences an empty one.
engine::GameObject* UIRootScene::GetRaycastObj(engine::Camera* camera) {
  auto ray = PointerRay(camera);
  engine::RaycastHit hit;
  if (!ray || !engine::Physics::Raycast(*ray, &hit)) return nullptr;
  return hit.collider->gameObject();
}

// A miss also gives the zero vector, the same value as a hit exactly at the origin.
engine::Vector3 UIRootScene::GetRayCastPoint(engine::Camera* camera) {
  auto ray = PointerRay(camera);
  engine::RaycastHit hit;
  if (!ray || !engine::Physics::Raycast(*ray, &hit)) return {};
  return hit.point;
}

void UIRootScene::UpdateScreenCaptureShowState(UIRoot& root, bool isShow, engine::Object* rt) {
  engine::Transform* capture = root.screenCaptureTrans.get();
  if (!capture || capture->destroyed()) return;
  capture->gameObject()->SetActive(isShow);
  if (!isShow) return;
  engine::Transform* scene = capture->FindChild("Scene");
  // Without a "Scene" child, or without a camera on it, the capture object stays shown and only
  // the target and pose steps are skipped.
  if (engine::Camera* cam = scene ? scene->gameObject()->GetComponent<engine::Camera>() : nullptr) {
    cam->set_targetTexture(rt);
    // The camera takes its pose now, not after this frame's updates.
    if (auto* brain = cam->gameObject()->GetComponent<engine::VirtualCameraBrain>()) brain->ManualUpdate();
  }
}

}  // namespace Wexa::Brask
