// Toolkit additions against bare peers in the same run: wrapped line building against a loop
// that only measures the same characters, a frame of entrances against bare position writes, and
// the toolkit's costs at scale against the same work at a small size (per child, per press).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using Clock = std::chrono::steady_clock;
using namespace engine::ui;

namespace {

template <class A, class B>
void Compare(benchmark::State& state, const char* name, A subject, B peer) {
  double a = 0, b = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    subject();
    auto t1 = Clock::now();
    peer();
    auto t2 = Clock::now();
    a += std::chrono::duration<double>(t1 - t0).count();
    b += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["subject_us"] = a / state.iterations() * 1e6;
  state.counters["peer_us"] = b / state.iterations() * 1e6;
  state.counters[name] = a / b;
}

void BM_WrappedTextVsMeasuringLoop(benchmark::State& state) {
  std::string text;
  const char* words[] = {"brask ", "lays ", "out ", "text, ", "wrapping ", "words. ", "你好，", "世界。"};
  for (size_t i = 0; text.size() < 2000; ++i) text += words[i % 8];
  FixedMetricsFont font;
  TextFormat f;
  f.size = 20;
  Compare(
      state, "layout_vs_measure",
      [&] { benchmark::DoNotOptimize(BuildLines(text, f, font, 300, true, false)); },
      [&] {
        float w = 0;
        for (uint32_t c : DecodeUtf8(text)) w += font.Glyph(c, f.size).advance;
        benchmark::DoNotOptimize(w);
      });
}
BENCHMARK(BM_WrappedTextVsMeasuringLoop);

void BM_EntranceFrameVsPositionWrites(benchmark::State& state) {
  engine::Engine engine;
  UIStage::Reset();
  UIStage::inst();
  std::vector<std::shared_ptr<UIGraph>> objs;
  std::vector<UIObject*> list;
  for (int i = 0; i < 1000; ++i) {
    objs.push_back(UIObject::Make<UIGraph>());
    list.push_back(objs.back().get());
  }
  auto controller = UIObject::Make<UIComponent>();
  engine.Step(0.02f);  // the frame time the steps advance by
  // A long entrance (ratio 0.001) keeps every object moving through the measured frames; the
  // frame's entrance work is the controller's tick, measured against writing the same positions.
  controller->PlayUIAnimation(list, AnimOrientation::HorizontalBackOut, false, 100, 0, 0.001f, 1.7f);
  int frame = 0;
  Compare(
      state, "entrance_vs_writes", [&] { controller->AniUpdate(); },
      [&] {
        const float x = static_cast<float>(++frame % 7);
        for (auto& o : objs) o->SetXY(x, 1);
      });
  UIStage::Reset();
}
BENCHMARK(BM_EntranceFrameVsPositionWrites);

// Adding N children to one parent, setting up their entrance and disposing the parent, per child:
// at 50,000 children against 1,000 in the same run (the costs must stay linear).
double SecondsPerChild(int n) {
  auto parent = UIObject::Make<UIComponent>();
  std::vector<UIObject*> list;
  list.reserve(static_cast<size_t>(n));
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    auto child = UIObject::Make<UIObject>();
    child->SetSize(10, 10);
    list.push_back(parent->AddChild(std::move(child)));
  }
  parent->PlayUIAnimation(list, AnimOrientation::Horizontal, false, 50, 1, 1, 0);
  list.clear();
  parent->Dispose();
  parent.reset();
  return std::chrono::duration<double>(Clock::now() - t0).count() / n;
}

void BM_ChildrenOfOneParent50000Vs1000(benchmark::State& state) {
  engine::Engine engine;
  UIStage::Reset();
  UIStage::inst();
  // Untimed first: the first build at 50,000 grows the heap (page faults on fresh memory), a
  // one-off cost the smaller builds, which reuse that memory, never pay.
  SecondsPerChild(50000);
  double big = 0, small = 0;
  for (auto _ : state) {
    big += SecondsPerChild(50000);
    for (int k = 0; k < 10; ++k) small += SecondsPerChild(1000) / 10;
  }
  state.counters["per_child_50000_ns"] = big / state.iterations() * 1e9;
  state.counters["per_child_1000_ns"] = small / state.iterations() * 1e9;
  state.counters["ratio"] = big / small;
  UIStage::Reset();
}
BENCHMARK(BM_ChildrenOfOneParent50000Vs1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten windows on panels sharing `total` objects laid out in rows over a 1280 x 720 stage.
struct ShownWindows {
  std::vector<std::shared_ptr<engine::GameObject>> panels;
  explicit ShownWindows(int total) {
    const int perWindow = total / 10;
    for (int w = 0; w < 10; ++w) {
      auto go = engine::GameObject::Create("w");
      auto* panel = go->AddComponent<UIPanel>();
      auto window = UIObject::Make<UIComponent>();
      window->SetSize(1280, 720);
      const int side = static_cast<int>(std::ceil(std::sqrt(perWindow)));
      for (int i = 0; i < perWindow; ++i) {
        auto o = UIObject::Make<UIObject>();
        o->SetXY(static_cast<float>(i % side) * 1280.f / side, static_cast<float>(i / side) * 720.f / side);
        o->SetSize(1280.f / side, 720.f / side);
        window->AddChild(std::move(o));
      }
      panel->updateComponent("p", "w", window);
      panel->addDisplayObj(window.get());
      panel->SetSortingOrder(w);
      panels.push_back(std::move(go));
    }
  }
  ~ShownWindows() {
    for (auto& p : panels) engine::Object::DestroyImmediate(p.get());
  }
};

// The hit test a press makes, with 50,000 objects shown against 500 (after one warm-up press).
void BM_Press50000Vs500(benchmark::State& state) {
  engine::Engine engine;
  UIStage::Reset();
  UIStage& stage = UIStage::inst();
  ShownWindows big(50000);
  ShownWindows* small = nullptr;
  uint32_t seed = 1;
  auto point = [&] {
    seed = seed * 1664525u + 1013904223u;
    return engine::Vector2{static_cast<float>(seed % 1280), static_cast<float>((seed >> 12) % 720)};
  };
  // The two scenes take turns being shown: each measured press sees only its own.
  auto measure = [&](bool useBig, int presses) {
    for (auto& p : (useBig ? big : *small).panels) p->SetActive(true);
    for (auto& p : (useBig ? *small : big).panels) p->SetActive(false);
    benchmark::DoNotOptimize(stage.HitTest(point()));
    const auto t0 = Clock::now();
    for (int i = 0; i < presses; ++i) benchmark::DoNotOptimize(stage.HitTest(point()));
    return std::chrono::duration<double>(Clock::now() - t0).count() / presses;
  };
  ShownWindows smallScene(500);
  small = &smallScene;
  double a = 0, b = 0;
  for (auto _ : state) {
    a += measure(true, 2000);
    b += measure(false, 2000);
  }
  state.counters["press_50000_ns"] = a / state.iterations() * 1e9;
  state.counters["press_500_ns"] = b / state.iterations() * 1e9;
  state.counters["ratio"] = a / b;
  UIStage::Reset();
}
BENCHMARK(BM_Press50000Vs500)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
