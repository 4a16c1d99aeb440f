#pragma once
// On a particle effect: selects the light-mask channel for the game's shaders and drives the
// shadow controller from the effect's first particle (the light follows it, the shadow strength
// follows its custom data).
#include "brask/render/scene_light.h"
#include "engine/fx/particle_system.h"

namespace Wexa::Frame {

class LightMask : public engine::MonoBehaviour {
  BRASK_TYPE(LightMask, "Wexa.Frame", engine::MonoBehaviour)
 public:
  enum class maskEnum : int32_t { R = 0, G = 1, B = 2, Off = 3 };
  enum class lightShadowEnum : int32_t { OnlyLight = 0, Directional = 1, Point = 2, NoShadow = 3 };

  Vector4 lightMask{0, 0, 0, 0};
  engine::Particle arrPar[1];
  maskEnum lightMaskChannel = maskEnum::R;
  lightShadowEnum lightShadowType = lightShadowEnum::OnlyLight;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void UpdateLightMask();
  void UpdateShadowAlpha();

 private:
  bool casts() const { return lightShadowType != lightShadowEnum::OnlyLight; }
  // Reads the first particle into arrPar; false when the effect has none.
  bool ReadFirstParticle();
  engine::Handle<engine::ParticleSystem> system_;
};

}  // namespace Wexa::Frame
