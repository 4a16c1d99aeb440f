#include "brask/ui/ui_root_particles.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "brask/assets/asset_manager.h"
#include "brask/assets/asset_packet_manager.h"
#include "brask/ui/ui_root.h"
#include "engine/ui/go_wrapper.h"

namespace Wexa::Brask {

std::function<void(engine::ui::UIGraph&)> UIRootParticles::graphUpdate = [](engine::ui::UIGraph& g) {
  g.InternalUpdate();
};

namespace {

using List = std::vector<engine::Handle<engine::Object>>;

// Gives the graph's particle address back and unlists it, also while there is no root.
void LetGo(engine::ui::UIGraph& g) {
  if (UIRoot* r = UIRoot::instance()) UIRootParticles::RemoveParticlePrefab(*r, &g);
  else if (!g.particlePath.empty()) AssetManager::Instance().ReleaseAsset(std::exchange(g.particlePath, {}), 1);
}

void InstallUpdate() {
  if (!UIRoot::particleUpdate)
    UIRoot::particleUpdate = [] {
      if (UIRoot* r = UIRoot::instance()) UIRootParticles::Update(*r);
    };
  // A disposed graph gives its particle back before it goes, also without a root.
  if (!engine::ui::UIGraph::onDispose) engine::ui::UIGraph::onDispose = [](engine::ui::UIGraph* g) { LetGo(*g); };
}

bool Alive(engine::Object* o) { return o && !o->destroyed(); }

void RemoveFirst(List& list, engine::Object* o) {
  auto it = std::find_if(list.begin(), list.end(), [o](auto& h) { return h.get() == o; });
  if (it != list.end()) list.erase(it);
}

// Calls `fn` on every live entry of a snapshot, then drops the dead ones from the list.
template <class Fn>
void Walk(List& list, Fn fn) {
  if (list.empty()) return;
  const List snapshot = list;
  for (const auto& h : snapshot)
    if (auto o = h.lock(); o && !o->destroyed()) fn(o.get());
  std::erase_if(list, [](const auto& h) {
    engine::Object* o = h.get();
    return !o || o->destroyed();
  });
}

}  // namespace

void UIRootParticles::AddParticleBehaviour(UIRoot& root, engine::Object* b) {
  if (!Alive(b) || !dynamic_cast<IUIParticleUpdate*>(b)) return;
  InstallUpdate();
  root._particleBehaviours.emplace_back(b);
}

void UIRootParticles::RemoveParticleBehaviour(UIRoot& root, engine::Object* b) {
  if (Alive(b)) RemoveFirst(root._particleBehaviours, b);
}

void UIRootParticles::AddParticlePrefab(UIRoot& root, engine::ui::UIGraph* g) {
  if (!g) return;
  InstallUpdate();
  root._particlePrefab.emplace_back(static_cast<engine::Object*>(g));
}

void UIRootParticles::RemoveParticlePrefab(UIRoot& root, engine::ui::UIGraph* g) {
  if (!g) return;
  if (!g->particlePath.empty()) {
    AssetManager::Instance().ReleaseAsset(g->particlePath, 1);
    g->particlePath.clear();
  }
  RemoveFirst(root._particlePrefab, g);
}

void UIRootParticles::Install() {
  InstallUpdate();
  engine::ui::UIGraph::particleHost = &AddParticle;
}

void UIRootParticles::AddParticle(engine::ui::UIGraph& graph, const std::string& path, AddParticleCallback onComplete) {
  auto nothing = [&onComplete] {
    if (onComplete) onComplete(nullptr, nullptr);
  };
  if (!AssetPacketManager::Instance().hasResDownloaded(path)) return nothing();
  // Made before the old particle is let go: an address that does not instantiate leaves the
  // graph as it was, and its reference goes straight back.
  AssetManager& assets = AssetManager::Instance();
  engine::GameObject* instance = assets.InstantiateSync(path);
  if (!instance) {
    assets.ReleaseAsset(path, 1);
    return nothing();
  }
  LetGo(graph);
  graph.particlePath = path;
  engine::ui::GoWrapper* wrapper = graph.ShowParticle(instance);
  if (UIRoot* root = UIRoot::instance()) AddParticlePrefab(*root, &graph);
  if (onComplete) onComplete(instance, wrapper);
}

void UIRootParticles::Update(UIRoot& root) {
  Walk(root._particleBehaviours, [](engine::Object* o) {
    if (auto* p = dynamic_cast<IUIParticleUpdate*>(o)) p->InternalUpdate();
  });
  Walk(root._particlePrefab, [](engine::Object* o) {
    if (graphUpdate) graphUpdate(*static_cast<engine::ui::UIGraph*>(o));
  });
}

}  // namespace Wexa::Brask
