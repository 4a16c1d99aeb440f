#pragma once
// The particle component on a particle or fly-to track's target: keeps the target's sorting
// group in step with the UI drawn there. The particle clips build on it.
#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/ui/ui_object.h"

namespace ZEffect {

class ParticleBehaviour : public engine::MonoBehaviour {
  BRASK_TYPE(ParticleBehaviour, "ZEffect", MonoBehaviour)
 public:
  bool shareMaterialBool = false;
  engine::Handle<engine::SortingGroup> sortingGroup;
  engine::Handle<engine::ui::DisplayObjectRecord> displayObjectInfo;

  void Start() override;
  // The sorting group takes the order of the first active mesh renderer below the target.
  void HandleSort();
};

}  // namespace ZEffect
