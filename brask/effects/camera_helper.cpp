/*
 * Looks up the camera brain on its own object in Awake and asks it for the active virtual camera
 * on each call, so a change of active camera is followed without rebinding. With no brain or no
 * active camera, the calls do nothing.
 */
#include "brask/effects/camera_helper.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

void CameraHelper::Awake() { _brain = gameObject()->GetComponent<engine::VirtualCameraBrain>(); }

engine::VirtualCamera* CameraHelper::LiveCamera() const {
  engine::VirtualCameraBrain* brain = _brain.get();
  return brain ? brain->ActiveVirtualCamera() : nullptr;
}

void CameraHelper::SetCameraPos(engine::Vector3 pos) {
  if (engine::VirtualCamera* v = LiveCamera()) v->transform()->set_position(pos);
}

void CameraHelper::MoveCamera(Wexa::Brask::CameraRecoverFunc recover) {
  if (!recover) return;
  if (engine::VirtualCamera* v = LiveCamera()) {
    engine::Handle<engine::GameObject> camera(v->gameObject());
    engine::SafeInvoke(this, "camera callback", [&] { recover(camera.get()); });
  }
}

void CameraHelper::OnDestroy() {
  // The solo camera is static state, so this clears it whichever object set it.
  engine::VirtualCameraBrain::set_SoloCamera(nullptr);
  _brain.reset();
}
