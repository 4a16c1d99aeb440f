/*
 * Finds the stage camera component through the main camera and derives the UI scale from it,
 * giving 1 when camera, scaler or a usable ratio is absent.
 */
#include "engine/ui/stage_camera.h"

#include <cmath>

#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

StageCamera* StageCamera::current() {
  Camera* cam = main();
  return cam && !cam->destroyed() && cam->gameObject() ? cam->gameObject()->GetComponent<StageCamera>() : nullptr;
}

float UIStage::GetUIScaleRatio() const {
  StageCamera* sc = StageCamera::current();
  UIContentScaler* scaler = contentScaler();
  if (!sc || !scaler) return 1;
  // A zero stage or scale has nothing to divide by: unscaled.
  const float pixels = static_cast<float>(height()) * sc->unitsPerPixel;
  // Design height 1080, stage height 1080 and 0.02 units per pixel give 1080 / 21.6 = 50.
  const float r = static_cast<float>(scaler->designResolutionY) / pixels;
  return pixels > 0 && r > 0 && std::isfinite(r) ? r : 1;
}

}  // namespace engine::ui
