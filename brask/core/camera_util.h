#pragma once
// Camera set-up helpers for the scripts.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/fx/virtual_camera.h"

namespace Wexa::Brask {

class CameraUtil {
 public:
  // The mask with bit (layer & 31) set for every listed layer.
  static uint32_t CalcCullingMask(const std::vector<int32_t>& layers);
  static void SetPosition(engine::Camera* camera, float x, float y, float z);  // local
  static void SetRotation(engine::Camera* camera, float x, float y, float z);  // world, Euler degrees
  static void SetScale(engine::Camera* camera, float x, float y, float z);     // local
  // The corners of the view rectangle `distance` in front of the camera, in world space:
  // top left, top right, bottom left, bottom right.
  static std::array<engine::Vector3, 4> getCameraFovPositionByDistance(engine::Camera* cam, float distance);
  // The dolly-track body of the object's virtual camera when `type` is that body's type.
  static engine::VirtualCameraComponent* GetCameraComponent(engine::GameObject* main, const engine::TypeInfo& type);
  // Makes `addition` an overlay camera and appends it to `main`'s stack once.
  static void addStackCamera(engine::Camera* main, engine::Camera* addition);
};

}  // namespace Wexa::Brask
