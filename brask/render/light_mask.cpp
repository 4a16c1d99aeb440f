/*
 * Publishes a light-mask vector for shaders and lets a particle effect steer the shared shadow
 * state. Start finds the particle system, zeroes the shadow strength when the effect casts, and
 * sets the mask. Update then moves the light to the first particle and takes the strength from its
 * custom data. OnDestroy puts the shadow state back.
 */
#include "brask/render/light_mask.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/pipeline.h"

namespace Wexa::Frame {

namespace {
int LightMaskId() {
  static const int id = engine::render::PropertyToID("_lightMask");
  return id;
}
}  // namespace

void LightMask::Start() {
  if (auto* g = gameObject()) system_ = engine::Handle<engine::ParticleSystem>(g->GetComponent<engine::ParticleSystem>());
  if (casts()) ShadowController::UpdateCurrentShadowAlpha(0);
  UpdateLightMask();
}

// Turns the channel into a vector with a single 1: B gives (0, 0, 1, 0) and Off gives (0, 0, 0,
// 1). The vector is global, so the last component to write it wins.
void LightMask::UpdateLightMask() {
  int channel = std::clamp(static_cast<int>(lightMaskChannel), 0, 3);
  lightMask = {channel == 0 ? 1.0f : 0.0f, channel == 1 ? 1.0f : 0.0f, channel == 2 ? 1.0f : 0.0f, channel == 3 ? 1.0f : 0.0f};
  if (auto* g = engine::render::CurrentGlobals()) g->SetVector(LightMaskId(), lightMask);
}

bool LightMask::ReadFirstParticle() {
  auto* ps = system_.get();
  return ps && ps->GetParticles(arrPar, 1) >= 1;
}

void LightMask::Update() {
  switch (lightShadowType) {
    case lightShadowEnum::NoShadow: ShadowController::shadowAlpha = 0; break;
    case lightShadowEnum::Directional:
    case lightShadowEnum::Point: {
      // Without a live particle the light stays where it was.
      if (!ReadFirstParticle()) return;
      // The particle's position is taken as local to this transform and converted to world space.
      Vector3 pos = transform()->TransformPoint(arrPar[0].position);
      ShadowController::SetLightByParticle(pos, lightShadowType == lightShadowEnum::Point
                                                    ? ShadowController::lightTypeEnum::Point
                                                    : ShadowController::lightTypeEnum::Directional);
      UpdateShadowAlpha();
      break;
    }
    case lightShadowEnum::OnlyLight: break;
  }
}

void LightMask::UpdateShadowAlpha() {
  auto* ps = system_.get();
  if (!ps || !ps->customData().enabled || !ReadFirstParticle()) return;
  float life = ps->main().startLifetime;
  // Written as a negation so that NaN is rejected along with zero and negative lifetimes.
  if (!(life > 0) || !std::isfinite(life)) return;
  // Age runs from 0 at birth to 1 at death: a lifetime of 2 with 0.5 remaining gives 0.75.
  float age = (life - arrPar[0].remainingLifetime) / life;
  float v = ps->customData().GetVector(engine::ParticleSystemCustomData::Custom1, 0).Evaluate(age);
  if (!std::isfinite(v)) return;
  ShadowController::shadowAlpha = std::clamp(v, 0.0f, 1.0f);
}

// An effect that only lights leaves the shared shadow state alone.
void LightMask::OnDestroy() {
  if (!casts()) return;
  ShadowController::UpdateCurrentShadowAlpha(0);
  ShadowController::ResetShadow();
}

}  // namespace Wexa::Frame
