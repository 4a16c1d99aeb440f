// Toolkit additions against bare peers in the same run: wrapped line building against a loop
// that only measures the same characters, and a frame of entrances against bare position writes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/text_layout.h"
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

}  // namespace

BENCHMARK_MAIN();
