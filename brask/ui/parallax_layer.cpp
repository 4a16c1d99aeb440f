/*
 * Shifts a layer in proportion to how far the camera has moved or turned since a reference moment.
 * Starting launches a coroutine that takes the camera and both reference poses a frame later and
 * then sets the flag that LateUpdate waits for. Each update computes the position from the stored
 * start, not from the last frame, so rounding errors do not build up.
 */
#include "brask/ui/parallax_layer.h"

#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"

namespace Wexa::Brask {

float ParallaxLayer::WrapAngle(float a) {
  if (!std::isfinite(a)) return a;
  // 190 gives -170 and -180 gives 180, while 180 stays as it is.
  return a - 360.0f * std::ceil((a - 180.0f) / 360.0f);
}

void ParallaxLayer::Init() {
  // `self` is a parameter, not a capture: parameters live in the coroutine's frame, while captures
  // would die with the temporary lambda before it resumes.
  StartCoroutine([](ParallaxLayer* self) -> engine::Routine {
    co_await engine::NextFrame{};
    engine::Camera* cam = engine::Camera::main();
    if (!cam) {
      engine::Debug::LogError("ParallaxLayer: no main camera");
      co_return;
    }
    self->cameraTransform = engine::Handle<engine::Transform>(cam->transform());
    self->RefreshStartPos();
    self->RefreshStartRotation();
    self->hasInitBool = true;
  }(this));
}

void ParallaxLayer::RefreshStartPos() {
  engine::Transform* cam = cameraTransform.get();
  if (!cam) return;
  startCameraPos = cam->position();
  startPos = transform()->position();
}

void ParallaxLayer::RefreshStartRotation() {
  engine::Transform* cam = cameraTransform.get();
  if (!cam) return;
  startCameraRotate = cam->eulerAngles();
  startRotate = transform()->eulerAngles();
}

void ParallaxLayer::LateUpdate() {
  engine::Transform* cam = cameraTransform.get();
  if (!hasInitBool || !cam) return;
  // A multiplier of 1 keeps the layer still; 0 moves it as far as the camera.
  const float k = 1 - multiplier;
  engine::Vector3 p = startPos;
  if (parallaxType == ParallaxType::POSITION) {
    const engine::Vector3 c = cam->position();
    p.x += k * (c.x - startCameraPos.x);
    if (!horizontalOnly) {
      p.y += k * (c.y - startCameraPos.y);
      p.z += k * (c.z - startCameraPos.z);
    }
  } else {
    const engine::Vector3 e = cam->eulerAngles();
    // Yaw shifts x and pitch shifts y. Wrapping keeps a turn across zero small: from 350 to 10 the
    // difference -340 becomes 20.
    p.x += conversionFloat * (k * WrapAngle(startRotate.y + e.y - startCameraRotate.y));
    if (!horizontalOnly) p.y += conversionFloat * (k * WrapAngle(startRotate.x + e.x - startCameraRotate.x));
  }
  transform()->set_position(p);
}

}  // namespace Wexa::Brask
