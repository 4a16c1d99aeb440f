#include "brask/tools/dummy_controller.h"

#include "engine/core/transform.h"

void DummyController::Update() {
  const engine::Transform* self = transform();
  for (const auto& entry : controlObject) {
    engine::GameObject* go = entry.get();
    if (!go) break;  // the first gap ends the walk, as the tool always did
    engine::Transform* t = go->transform();
    t->set_localPosition(self->localPosition());
    t->set_localRotation(self->localRotation());
    t->set_localScale(self->localScale());
  }
}
