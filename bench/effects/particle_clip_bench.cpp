// The per-frame copy of clipping and sorting onto the particle materials of 100 effects inside
// clipped panels, beside the same material writes in a plain loop; "ratio" is subject / peer.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "brask/effects/particle_behaviour.h"
#include "engine/core/engine.h"
#include "engine/ui/ui_clipping.h"
#include "bench/bench_support.h"

namespace {

constexpr int kEffects = 100;
constexpr int kSystems = 2;

void BM_ClipCopyOf100EffectsVsPlainWrites(benchmark::State& state) {
  engine::Engine eng;
  const engine::ui::ClipState clip = engine::ui::ClipState::Rect({}, 10, 20, 100, 50, {4, 4, 0, 0});
  std::vector<std::shared_ptr<engine::GameObject>> targets;
  std::vector<ZEffect::ParticleBehaviour*> behaviours;
  std::vector<std::shared_ptr<engine::Material>> owners, peers;
  for (int i = 0; i < kEffects; ++i) {
    auto target = engine::GameObject::Create("t");
    target->AddComponent<engine::SortingGroup>();
    target->AddComponent<engine::ui::DisplayObjectRecord>();
    auto owner = engine::MakeObject<engine::Material>();
    clip.ApplyTo(*owner);
    auto* mesh = target->AddComponent<engine::MeshRenderer>();
    mesh->set_sharedMaterial(owner);
    mesh->sortingOrder = i;
    auto* b = target->AddComponent<ZEffect::ParticleBehaviour>();
    for (int k = 0; k < kSystems; ++k) {
      auto ps = engine::GameObject::Create("ps");
      ps->transform()->SetParent(target->transform());
      auto* r = ps->AddComponent<engine::ParticleSystemRenderer>();
      r->set_sharedMaterial(engine::MakeObject<engine::Material>());
      b->addMaterial(r);
      peers.push_back(engine::MakeObject<engine::Material>());
    }
    owners.push_back(owner);
    behaviours.push_back(b);
    targets.push_back(target);
  }
  std::vector<int32_t> orders(kEffects);
  double subject = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto* b : behaviours) b->InternalUpdate();
    auto t1 = Clock::now();
    for (int i = 0; i < kEffects; ++i) {
      const engine::Material& o = *owners[static_cast<size_t>(i)];
      orders[static_cast<size_t>(i)] = i;
      for (int k = 0; k < kSystems; ++k) {
        engine::Material& m = *peers[static_cast<size_t>(i * kSystems + k)];
        m.EnableKeyword("SOFT_CLIPPED");
        m.SetVector("_ClipBox", o.GetVector("_ClipBox"));
        m.SetVector("_ClipSoftness", o.GetVector("_ClipSoftness"));
        for (const char* f : {"_Stencil", "_StencilComp", "_StencilOp", "_StencilReadMask"}) m.SetFloat(f, o.GetFloat(f));
      }
    }
    benchmark::DoNotOptimize(orders.data());
    auto t2 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  if (!behaviours[0]->materials[0]->IsKeywordEnabled("SOFT_CLIPPED")) state.SkipWithError("nothing was copied");
  state.counters["ratio"] = subject / base;
}
BENCHMARK(BM_ClipCopyOf100EffectsVsPlainWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
