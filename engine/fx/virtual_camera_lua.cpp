// The virtual camera system for scripts: CS.Engine.VirtualCamera and its dolly-track body.
#include "engine/fx/fx_lua.h"
#include "engine/fx/virtual_camera.h"
#include "engine/script/class_binder.h"

namespace engine {

// Registers the camera component base, the dolly body and the virtual camera with the script class
// binder, as data members, accessor pairs and one lambda method. Virtual camera, owner and body
// are given a getter alone, while follow, lookAt and path also pass their setters.
void BindVirtualCamera() {
  using script::ClassBinder;
  ClassBinder<VirtualCameraComponent>("Engine", "VirtualCameraComponent")
      .Property("virtualCamera", &VirtualCameraComponent::virtualCamera);
  ClassBinder<TrackedDolly>("Engine", "TrackedDolly")
      .Field("pathPosition", &TrackedDolly::pathPosition)
      .Field("positionUnits", &TrackedDolly::positionUnits)
      .Field("pathOffset", &TrackedDolly::pathOffset)
      .Property("path", &TrackedDolly::path, &TrackedDolly::set_path);
  ClassBinder<VirtualCamera>("Engine", "VirtualCamera")
      .Field("priority", &VirtualCamera::priority)
      .Field("fieldOfView", &VirtualCamera::fieldOfView)
      .Property("follow", &VirtualCamera::follow, &VirtualCamera::set_follow)
      .Property("lookAt", &VirtualCamera::lookAt, &VirtualCamera::set_lookAt)
      .Property("body", &VirtualCamera::body)
      .Method("GetCameraComponent", [](VirtualCamera& v, const TypeInfo* type) {
        // The bound method takes a pointer, so a null type gives nullptr here instead of being
        // dereferenced.
        return type ? v.GetCameraComponent(*type) : nullptr;
      });
}

}  // namespace engine
