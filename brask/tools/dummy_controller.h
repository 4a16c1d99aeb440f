#pragma once
// A transform mirror: every frame the listed objects take this object's local position, rotation
// and scale, in order, up to the first missing or destroyed entry.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

class DummyController : public engine::MonoBehaviour {
  BRASK_TYPE(DummyController, "", engine::MonoBehaviour)
 public:
  std::vector<engine::Handle<engine::GameObject>> controlObject;

  void Update() override;
};
