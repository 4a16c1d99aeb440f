#pragma once
// The UI root's reach into the scene: ray casts from a camera through the pointer into the 2D
// and 3D colliders, and the screen-capture camera switch.
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace Wexa::Brask {

class UIRoot;

class UIRootScene {
 public:
  // The mouse position; on touch devices the first touch while there is one.
  static engine::Vector3 PointerPosition();
  // Nothing (or the zero vector) while the pointer is over UI or without a camera.
  static engine::GameObject* Get2DRaycastObj(engine::Camera* camera);
  static engine::GameObject* GetRaycastObj(engine::Camera* camera);
  static engine::Vector3 GetRayCastPoint(engine::Camera* camera);
  // Shows or hides the capture object; shown, the camera on its child "Scene" renders into `rt`.
  // Hiding leaves the camera's target as it was.
  static void UpdateScreenCaptureShowState(UIRoot& root, bool isShow, engine::Object* rt);
};

}  // namespace Wexa::Brask
