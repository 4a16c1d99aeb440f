#pragma once
// Two small components authors place on objects: UpdateFgui, a preview aid that follows the
// engine object's transform with its UI object, and AddCameraComponent, which makes its
// camera the UI's stage camera.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/ui/ui_object.h"

namespace ZEffect {

class UpdateFgui : public engine::MonoBehaviour {
  BRASK_TYPE(UpdateFgui, "ZEffect", MonoBehaviour)
 public:
  static inline engine::Handle<UpdateFgui> Instance;
  engine::Handle<engine::ui::UIObject> gObject;
  int32_t rotationCount = 0;

  void Awake() override;
  void Start() override;
  void Update() override;
};

class AddCameraComponent : public engine::MonoBehaviour {
  BRASK_TYPE(AddCameraComponent, "ZEffect", MonoBehaviour)
 public:
  void Start() override;
};

}  // namespace ZEffect
