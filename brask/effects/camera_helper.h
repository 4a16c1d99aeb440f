#pragma once
// Gives scripts the live virtual camera of the camera it sits on; its destruction clears the
// virtual camera system's solo camera.
#include "engine/core/delegate.h"
#include "engine/core/math.h"
#include "engine/fx/virtual_camera.h"

namespace engine {
class GameObject;
}

namespace Wexa::Brask {
// Called with the live virtual camera's object.
using CameraRecoverFunc = engine::Delegate<void(engine::GameObject* camera)>;
}  // namespace Wexa::Brask

class CameraHelper : public engine::MonoBehaviour {
  BRASK_TYPE(CameraHelper, "", engine::MonoBehaviour)
 public:
  // Moves the live virtual camera's object to `pos` (world).
  void SetCameraPos(engine::Vector3 pos);
  // Calls `recover` with the live virtual camera's object; moves nothing itself.
  void MoveCamera(Wexa::Brask::CameraRecoverFunc recover);

  void Awake() override;
  void OnDestroy() override;

 private:
  engine::VirtualCamera* LiveCamera() const;
  engine::Handle<engine::VirtualCameraBrain> _brain;
};
