// The UI root's particle registries for scripts, added to CS.Wexa.Brask.UIRoot, and the
// AddParticleCallback type.
#include "brask/ui/ui_root_extras_lua.h"
#include "brask/ui/ui_root_particles.h"

namespace Wexa::Brask {

void BindUIRootParticles(engine::script::ClassBinder<UIRoot>& b) {
  engine::script::RegisterCallbackTypeOnce<AddParticleCallback>("Wexa.Brask.AddParticleCallback");
  using P = UIRootParticles;
  b.Method("AddParticleBehaviour", [](UIRoot& r, engine::Object* o) { P::AddParticleBehaviour(r, o); })
      .Method("RemoveParticleBehaviour", [](UIRoot& r, engine::Object* o) { P::RemoveParticleBehaviour(r, o); })
      .Method("AddParticlePrefab", [](UIRoot& r, engine::ui::UIGraph* g) { P::AddParticlePrefab(r, g); })
      .Method("RemoveParticlePrefab", [](UIRoot& r, engine::ui::UIGraph* g) { P::RemoveParticlePrefab(r, g); });
}

}  // namespace Wexa::Brask
