#include "engine/ui/stage_camera.h"

#include <cmath>

#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"

namespace engine::ui {

StageCamera* StageCamera::current() {
  Camera* cam = main();
  return cam && !cam->destroyed() && cam->gameObject() ? cam->gameObject()->GetComponent<StageCamera>() : nullptr;
}

float UIStage::unitsPerPixel() {
  StageCamera* sc = StageCamera::current();
  const float u = sc ? sc->unitsPerPixel : 1;
  return u > 0 && std::isfinite(u) ? u : 1;
}

float UIStage::uiUnitScale() { return unitsPerPixel() * UIContentScaler::Factor(); }

void UIStage::PlaceInStageSpace(GameObject& go) {
  Transform* t = go.transform();
  // As the stage object and the root under it: x and y take the factor, depth only the pixel.
  const Vector3 s{uiUnitScale(), uiUnitScale(), unitsPerPixel()};
  t->set_position({0, 0, 0});
  t->set_rotation(Quaternion::identity());
  // World scale s under whatever the object hangs from (a parent without scale keeps it local).
  const Vector3 parent = t->parent() ? t->parent()->lossyScale() : Vector3::one();
  auto over = [](float want, float p) { return p != 0 && std::isfinite(p) ? want / p : want; };
  t->set_localScale({over(s.x, parent.x), over(s.y, parent.y), over(s.z, parent.z)});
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
