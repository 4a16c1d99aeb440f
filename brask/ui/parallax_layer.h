#pragma once
// A background layer that follows the main camera by (1 - multiplier) of the camera's movement
// (POSITION) or, converted to scene units, of its turn (ROTATION). Inert until one frame after
// it starts, when it takes the main camera and the reference poses.
#include <cstdint>

#include "brask/core/singleton.h"
#include "engine/core/math.h"
#include "engine/core/transform.h"

namespace Wexa::Brask {

class ParallaxLayer : public engine::MonoBehaviour {
  BRASK_TYPE(ParallaxLayer, "Wexa.Brask", engine::MonoBehaviour)
 public:
  enum class ParallaxType : int32_t { POSITION = 0, ROTATION = 1 };

  float multiplier = 0;
  bool horizontalOnly = true;
  engine::Handle<engine::Transform> cameraTransform;
  engine::Vector3 startCameraPos, startPos, startCameraRotate, startRotate;
  bool hasInitBool = false;
  float conversionFloat = 0;
  ParallaxType parallaxType = ParallaxType::POSITION;

  // An angle difference in degrees, wrapped into (-180, 180].
  static float WrapAngle(float a);

  void Init();
  void RefreshStartPos();
  void RefreshStartRotation();

  void Start() override { Init(); }
  void LateUpdate() override;
};

}  // namespace Wexa::Brask
