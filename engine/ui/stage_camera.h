#pragma once
// The stage camera component: on the camera that draws the UI, it gives the world units one
// screen pixel covers, which sets the scale of engine objects wrapped into UI.
#include "engine/core/camera.h"
#include "engine/core/component.h"

namespace engine::ui {

class StageCamera : public Component {
  BRASK_TYPE(StageCamera, "Engine.UI", Component)
 public:
  float unitsPerPixel = 0.02f;
  // The camera that draws the UI (held weakly); it counts only while it carries this component.
  static Camera* main() { return main_.get(); }
  static void set_main(Camera* c) { main_ = Handle<Camera>(c); }
  // The component on the main camera, or null when there is no stage camera.
  static StageCamera* current();

 private:
  static inline Handle<Camera> main_;
};

}  // namespace engine::ui
