#include "brask/effects/particle_behaviour.h"

#include "engine/core/game_object.h"

namespace ZEffect {

void ParticleBehaviour::Start() {
  sortingGroup = gameObject()->GetComponent<engine::SortingGroup>();
  displayObjectInfo = gameObject()->GetComponent<engine::ui::DisplayObjectRecord>();
}

void ParticleBehaviour::HandleSort() {
  engine::GameObject* go = gameObject();
  if (engine::Object::IsNull(go)) return;
  if (!displayObjectInfo) displayObjectInfo = go->GetComponent<engine::ui::DisplayObjectRecord>();
  if (!sortingGroup) sortingGroup = go->GetComponent<engine::SortingGroup>();
  if (!displayObjectInfo || !sortingGroup) return;
  if (auto* renderer = go->GetComponentInChildren<engine::MeshRenderer>(false))
    sortingGroup->sortingOrder = renderer->sortingOrder;
}

}  // namespace ZEffect
