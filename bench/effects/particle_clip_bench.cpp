// 100 particle effects inside clipped panels: per frame, the stage's sorting and clipping updates
// and the particle behaviours' copy of clipping and sorting onto their materials, beside the same
// material writes (and sorting-order writes) in a plain loop; "ratio" is subject / peer,
// "containers" the share of the subject the 200 clipping containers take.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "brask/effects/particle_behaviour.h"
#include "engine/core/engine.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "bench/bench_support.h"

namespace {

constexpr int kEffects = 100;
constexpr int kSystems = 2;

void BM_ClipCopyOf100EffectsVsPlainWrites(benchmark::State& state) {
  engine::Engine eng;
  engine::ui::UIStage::inst();
  std::vector<std::shared_ptr<engine::GameObject>> panels, systems;
  std::vector<ZEffect::ParticleBehaviour*> behaviours;
  std::vector<engine::ui::UIObject*> targets;
  std::vector<std::shared_ptr<engine::Material>> peers;
  for (int i = 0; i < kEffects; ++i) {
    // A panel showing a window with soft-edged clipping, a scroll pane inside it, and the
    // effect's target image in the pane.
    auto window = engine::ui::UIObject::Make<engine::ui::UIComponent>();
    window->SetSize(400, 300);
    window->set_overflow(engine::ui::OverflowType::Hidden);
    window->set_clipSoftness({4, 4});
    auto pane = engine::ui::UIObject::Make<engine::ui::UIComponent>();
    pane->SetXY(20, 30);
    pane->SetSize(200, 100);
    pane->set_overflow(engine::ui::OverflowType::Scroll);
    pane->scrollPane.viewSize = {200, 100};
    auto image = engine::ui::UIObject::Make<engine::ui::UIImage>();
    image->SetSize(50, 50);
    pane->AddChild(image);
    window->AddChild(pane);
    auto panelObject = engine::GameObject::Create("panel");
    auto* panel = panelObject->AddComponent<engine::ui::UIPanel>();
    panel->SetSortingOrder(i);
    panel->updateComponent("", "", window);
    panel->addDisplayObj(window.get());
    engine::GameObject* target = image->displayObject();
    target->AddComponent<engine::SortingGroup>();
    auto* b = target->AddComponent<ZEffect::ParticleBehaviour>();
    for (int k = 0; k < kSystems; ++k) {
      auto ps = engine::GameObject::Create("ps");
      ps->transform()->SetParent(target->transform());
      auto* r = ps->AddComponent<engine::ParticleSystemRenderer>();
      r->set_sharedMaterial(engine::MakeObject<engine::Material>());
      b->addMaterial(r);
      peers.push_back(engine::MakeObject<engine::Material>());
      systems.push_back(std::move(ps));
    }
    behaviours.push_back(b);
    targets.push_back(image.get());
    panels.push_back(std::move(panelObject));
  }
  engine::ui::UIObject::UpdateMeshSorting();
  engine::ui::UIComponent::UpdateClipping();
  std::vector<int32_t> orders(kEffects);
  double subject = 0, base = 0, clipping = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    engine::ui::UIObject::UpdateMeshSorting();
    engine::ui::UIComponent::UpdateClipping();
    auto tc = Clock::now();
    for (auto* b : behaviours) b->InternalUpdate();
    auto t1 = Clock::now();
    clipping += Seconds(t0, tc);
    for (int i = 0; i < kEffects; ++i) {
      const engine::Material& o = *targets[static_cast<size_t>(i)]->displayMesh()->material();
      orders[static_cast<size_t>(i)] = targets[static_cast<size_t>(i)]->displayMesh()->renderer()->sortingOrder;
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
  if (!behaviours[0]->materials[0]->IsKeywordEnabled("SOFT_CLIPPED") ||
      behaviours[7]->sortingGroup->sortingOrder != 7)
    state.SkipWithError("the panels' clipping or sorting was not copied");
  state.counters["ratio"] = subject / base;
  // The containers' own share of the subject: their world rectangles, compared with the last.
  state.counters["containers"] = clipping / subject;
  for (auto& p : panels) engine::Object::DestroyImmediate(p.get());
  engine::ui::UIStage::Reset();
}
BENCHMARK(BM_ClipCopyOf100EffectsVsPlainWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
