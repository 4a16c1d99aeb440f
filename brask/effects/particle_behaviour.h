#pragma once
// The particle component on a particle or fly-to track's target: after every UI update it keeps
// the target's sorting group in step with the UI drawn there and copies the clipping and stencil
// state of the UI object's own material onto the particle materials (or, outside play mode,
// onto the particle renderers through property blocks).
#include <vector>

#include "brask/ui/ui_root_particles.h"
#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/ui/ui_object.h"

namespace ZEffect {

class ParticleBehaviour : public engine::MonoBehaviour, public Wexa::Brask::IUIParticleUpdate {
  BRASK_TYPE(ParticleBehaviour, "ZEffect", MonoBehaviour)
 public:
  bool shareMaterialBool = false;
  engine::Handle<engine::SortingGroup> sortingGroup;
  engine::Handle<engine::ui::DisplayObjectRecord> displayObjectInfo;
  // Held weakly: a material or renderer destroyed with its particle simply drops out.
  std::vector<engine::Handle<engine::Material>> materials;
  engine::Handle<engine::Material> ownerMaterial;
  std::vector<engine::Handle<engine::Renderer>> renderers;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The renderer's shared material with shareMaterialBool, else its own instance.
  void addMaterial(engine::Renderer* renderer);
  void addRenderer(engine::Renderer* renderer);
  void removeMaterial(engine::Material* material);
  void removeRenderer(engine::Renderer* renderer);
  void clearMaterial() { materials.clear(); }
  void clearRenderer() { renderers.clear(); }
  // The sorting group takes the order of the first active mesh renderer below the target.
  void HandleSort();
  void InternalUpdate() override;

 private:
  // The shared material of the first active renderer below the target, the target first.
  engine::Material* FindOwner();
  void HandleMaterial();
  void HandleRenderer();
};

}  // namespace ZEffect
