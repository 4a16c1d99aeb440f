#pragma once
// The UI root's registries of particle objects shown inside UI, updated after every stage
// update (once per frame, after the UI is laid out and sorted). The lists are walked over a
// snapshot, so an entry may add or remove itself during the update; dead entries are pruned.
#include <functional>
#include <string>

#include "engine/core/delegate.h"
#include "engine/ui/ui_widgets.h"

namespace engine {
class GameObject;
}

namespace Wexa::Brask {

class UIRoot;

// (scene object, UI wrapper of it): told when a particle object is placed into UI.
using AddParticleCallback = engine::ui::ParticleLoaded;

// What a registered particle behaviour does after each UI update: copy its owning panel's
// sorting order and clipping to its particle materials.
class IUIParticleUpdate {
 public:
  virtual ~IUIParticleUpdate() = default;
  virtual void InternalUpdate() = 0;
};

class UIRootParticles {
 public:
  // The graph side: copies the hosted particle renderer's sorting order to its sorting group
  // (the graph's InternalUpdate); graphs are skipped while it is unset.
  static std::function<void(engine::ui::UIGraph&)> graphUpdate;

  // Installs the graphs' particle hosting through the asset system (the UI root does on wake).
  static void Install();
  // A graph's AddParticle: nothing while the address's bundles are missing (`onComplete` gets
  // nothing, the graph keeps its content); else the instance replaces the graph's content, the
  // previous address is given back and the graph is listed for the update.
  static void AddParticle(engine::ui::UIGraph& graph, const std::string& path, AddParticleCallback onComplete);

  // Behaviours must be engine objects implementing IUIParticleUpdate; others are ignored.
  static void AddParticleBehaviour(UIRoot& root, engine::Object* behaviour);
  static void RemoveParticleBehaviour(UIRoot& root, engine::Object* behaviour);
  static void AddParticlePrefab(UIRoot& root, engine::ui::UIGraph* graph);
  // Gives the graph's particle address back (once) and unlists it.
  static void RemoveParticlePrefab(UIRoot& root, engine::ui::UIGraph* graph);
  // The update after each stage update: behaviours, then graphs, in list order.
  static void Update(UIRoot& root);
};

}  // namespace Wexa::Brask
