// Renderers and sorting groups for scripts: CS.Engine.Renderer and its kinds, CS.Engine.SortingGroup.
// The classes live with the materials in engine/assets, which binds nothing itself.
#include "engine/assets/material.h"
#include "engine/fx/fx_lua.h"
#include "engine/script/class_binder.h"

namespace engine {

void BindRenderers() {
  using script::ClassBinder;
  ClassBinder<Renderer>("Engine", "Renderer").Field("sortingOrder", &Renderer::sortingOrder);
  ClassBinder<MeshRenderer>("Engine", "MeshRenderer");
  ClassBinder<ParticleSystemRenderer>("Engine", "ParticleSystemRenderer");
  ClassBinder<SortingGroup>("Engine", "SortingGroup").Field("sortingOrder", &SortingGroup::sortingOrder);
}

}  // namespace engine
