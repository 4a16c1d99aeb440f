#include "brask/core/particle_system_util.h"

#include <cmath>

namespace Wexa::Brask {

namespace {
// The engine's float-to-byte conversion: clamp, scale, round half to even.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::nearbyint(engine::Mathf::Clamp01(v) * 255.0f)); }
}  // namespace

void ParticleSystemUtil::SetStartColor(engine::ParticleSystem* particle, engine::Color32 color, bool alphaBool) {
  if (engine::Object::IsNull(particle)) return;
  auto& main = particle->main();
  uint8_t a = alphaBool ? color.a : ToByte(main.startColor.color().a);
  engine::Color c{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, a / 255.0f};
  main.startColor = engine::MinMaxGradient(c);
}

}  // namespace Wexa::Brask
