#pragma once
// Recolouring particle systems for the scripts.
#include "engine/core/math.h"
#include "engine/fx/particle_system.h"

namespace Wexa::Brask {

class ParticleSystemUtil {
 public:
  // A constant start colour from `color`; its alpha too when alphaBool, else the alpha of the
  // current start colour taken to 8 bits.
  static void SetStartColor(engine::ParticleSystem* particle, engine::Color32 color, bool alphaBool);
};

}  // namespace Wexa::Brask
