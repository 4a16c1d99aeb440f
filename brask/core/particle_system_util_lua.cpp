// ParticleSystemUtil for scripts: CS.Wexa.Brask.ParticleSystemUtil.
#include "brask/bindings.h"
#include "brask/core/particle_system_util.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using namespace Wexa::Brask;

// SetStartColor has no overloads or default arguments, so its address is bound directly and
// scripts pass all three arguments.
void BindParticleSystemUtil() {
  ClassBinder<ParticleSystemUtil>("Wexa.Brask", "ParticleSystemUtil")
      .StaticMethod("SetStartColor", &ParticleSystemUtil::SetStartColor);
}
