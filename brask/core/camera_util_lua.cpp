// CameraUtil for scripts: CS.Wexa.Brask.CameraUtil.
#include "brask/bindings.h"
#include "brask/core/camera_util.h"
#include "engine/script/class_binder.h"

using engine::Vector3;
using engine::script::ClassBinder;
using namespace Wexa::Brask;

// Publishes the helpers to scripts. The quoted names are what scripts call, so renaming a C++
// function need not affect them, but editing a string does.
void BindCameraUtil() {
  ClassBinder<CameraUtil>("Wexa.Brask", "CameraUtil")
      .StaticMethod("CalcCullingMask", &CameraUtil::CalcCullingMask)
      .StaticMethod("SetPosition", &CameraUtil::SetPosition)
      .StaticMethod("SetRotation", &CameraUtil::SetRotation)
      .StaticMethod("SetScale", &CameraUtil::SetScale)
      .StaticMethod("getCameraFovPositionByDistance", [](engine::Camera* cam, float distance) {
        // The fixed array is copied into a vector, so scripts receive a list of four corners in
        // the same order.
        auto corners = CameraUtil::getCameraFovPositionByDistance(cam, distance);
        return std::vector<Vector3>(corners.begin(), corners.end());
      })
      .StaticMethod("GetCameraComponent",
                    [](engine::GameObject* main, const engine::TypeInfo* type) -> engine::VirtualCameraComponent* {
                      // The C++ function takes a reference, so a null type has to be answered
                      // here, before it is dereferenced.
                      return type ? CameraUtil::GetCameraComponent(main, *type) : nullptr;
                    })
      .StaticMethod("addStackCamera", &CameraUtil::addStackCamera);
}
