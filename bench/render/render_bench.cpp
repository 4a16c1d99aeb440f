// The effect chain on CPU textures against direct peers in the same run: a separable Gaussian
// blur on a float buffer, and plain memcpys of the frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "brask/render/post_process_manager.h"
#include "engine/core/engine.h"
#include "engine/render/pipeline.h"
#include "engine/render/stand_in_shaders.h"

using Clock = std::chrono::steady_clock;
using Wexa::Brask::PostProcessManager;

namespace {

constexpr int kW = 1280, kH = 720;

// A camera and a volume inside one engine. The benchmarks switch effects on through `profile`,
// which the volume shares, so the change reaches the frames without touching the scene. `engine`
// is declared first, so it exists before the profile is made and is destroyed after it.
struct Scene {
  engine::Engine engine;
  std::shared_ptr<engine::render::VolumeProfile> profile = engine::MakeObject<engine::render::VolumeProfile>();
  Scene() {
    engine.screen.width = kW, engine.screen.height = kH;
    auto* cam = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
    cam->GetAdditionalCameraData();
    engine::GameObject::Create("Volume")->AddComponent<engine::render::Volume>()->sharedProfile = profile;
    PostProcessManager::StartPostProcess(cam);
    // The scene is drawn once; the frames measure the chain, post-processing and final blit.
    bool drawn = false;
    // `drawn` is captured by value and the lambda is mutable, so the flag lives in the stored
    // callback and not in the constructor's local, which is gone by the time later frames run.
    engine::render::RenderPipeline::Of(engine).renderer().sceneDrawer = [drawn](const engine::render::CameraData&, engine::render::RenderTexture& t) mutable {
      if (drawn) return;
      drawn = true;
      // A gradient that varies in both directions: pixel (640, 360) gets red 0.5 and green 0.5.
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) t.SetPixel(x, y, {x / float(kW), y / float(kH), 0.5f, 1});
    };
    // Runs one frame here, so the per-pixel drawing is done before any timing starts.
    engine.Step(0.016f);
  }
};

// The peer: 9 taps, horizontally then vertically, on a float RGBA buffer.
void DirectBlur(std::vector<float>& img, std::vector<float>& tmp, int w, int h) {
  // Entry 0 weighs the centre and entries 1 to 4 weigh a pair of neighbours each, which makes the
  // 9 taps. The horizontal pass goes from img to tmp and the vertical pass back into img, so both
  // need w * h * 4 floats, and a further call blurs the previous result again.
  const float* wt = engine::render::kBlurWeights;
  // Taps beyond an edge repeat the edge pixel: with w = 1280, x = -3 reads column 0 and x = 1282
  // reads column 1279.
  auto cx = [w](int x) { return x < 0 ? 0 : x >= w ? w - 1 : x; };
  auto cy = [h](int y) { return y < 0 ? 0 : y >= h ? h - 1 : y; };
  for (int y = 0; y < h; ++y) {
    const float* r = &img[size_t(y) * w * 4];
    float* o = &tmp[size_t(y) * w * 4];
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float a = r[x * 4 + c] * wt[0];
        for (int i = 1; i < 5; ++i) a += (r[cx(x - i) * 4 + c] + r[cx(x + i) * 4 + c]) * wt[i];
        o[x * 4 + c] = a;
      }
  }
  int n = w * 4;
  for (int y = 0; y < h; ++y) {
    float* o = &img[size_t(y) * n];
    // Sets the row from the centre tap before the pairs are added. Overwriting img is fine at this
    // point, since the vertical pass reads only tmp.
    for (int j = 0; j < n; ++j) o[j] = tmp[size_t(y) * n + j] * wt[0];
    // Adds whole rows pair by pair instead of finishing one pixel at a time, so memory is read
    // along rows. At y = 0 and i = 3 the pair is rows 0 and 3.
    for (int i = 1; i < 5; ++i) {
      const float* a = &tmp[size_t(cy(y - i)) * n];
      const float* b = &tmp[size_t(cy(y + i)) * n];
      for (int j = 0; j < n; ++j) o[j] += (a[j] + b[j]) * wt[i];
    }
  }
}

// Times `chain` and `peer` alternately each iteration; reports both and their ratio.
template <class A, class B>
void Compare(benchmark::State& state, const char* peerName, A chain, B peer) {
  // The two sums grow in the same iterations, and t1 both ends the chain's interval and starts the
  // peer's. The ratio is chain over peer, so 3 means that the chain took three times as long.
  double a = 0, b = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    chain();
    auto t1 = Clock::now();
    peer();
    auto t2 = Clock::now();
    a += std::chrono::duration<double>(t1 - t0).count();
    b += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["chain_ms"] = a / state.iterations() * 1e3;
  state.counters[std::string(peerName) + "_ms"] = b / state.iterations() * 1e3;
  state.counters[std::string("chain_vs_") + peerName] = a / b;
}

void BM_ChainBlurVsDirectBlur(benchmark::State& state) {
  Scene s;
  // The effect is switched on after the scene's first frame, so the timed steps are the first to
  // run with it.
  PostProcessManager::UpdateGaussianBlurEffect(s.profile.get(), true, 4, 1, 2, 1);
  std::vector<float> img(size_t(kW) * kH * 4, 0.5f), tmp(img.size());
  // The chain's side is a complete engine step, so it includes the rest of the frame's work
  // besides the blur.
  Compare(state, "direct", [&] { s.engine.Step(0.016f); }, [&] {
    DirectBlur(img, tmp, kW, kH);
    benchmark::DoNotOptimize(img.data());
  });
}
BENCHMARK(BM_ChainBlurVsDirectBlur)->Unit(benchmark::kMillisecond);

// Switches on sixteen effects in one profile and sets them against sixteen copies of a frame, one
// for each effect.
void BM_SixteenStandInsVsMemcpy(benchmark::State& state) {
  Scene s;
  auto* p = s.profile.get();
  PostProcessManager::UpdateGaussianBlurEffect(p, true, 4, 1, 1, 1);
  PostProcessManager::UpdateRadialLineEffect(p, true, {1, 1, 1, 1}, {0.5f, 0.5f}, {1, 500}, 0.5f, 0.1f, 0.1f);
  PostProcessManager::UpdateSpeedLineEffect(p, true, {1, 1, 1, 1}, {1, 500}, 0.5f, 0, 2, 1, 1);
  PostProcessManager::UpdateThresholdEffect(p, true, 0.5f, 1, 0.5f);
  PostProcessManager::UpdateDitherPatternEffect(p, true, 0.5f, 0.5f, 0.5f, 0, 1);
  PostProcessManager::UpdateNoisePatternEffect(p, true, 0.5f, 0.5f, 0.5f, 0.1f, 0);
  PostProcessManager::UpdateRadialBlurEffect(p, true, {0.5f, 0.5f}, 0.5f, 10, 4);
  PostProcessManager::UpdateChromaticDispersionEffect(p, true, {0.5f, 0.5f}, 0.5f, 10, 2);
  PostProcessManager::UpdateInvertEffect(p, true, {0.5f, 0.5f}, 0.5f);
  PostProcessManager::UpdateDistortionTwirl(p, true, {0.5f, 0.5f}, {0, 0}, 0.5f, 2, -2);
  PostProcessManager::UpdateManga1(p, true, {0.5f, 0.5f}, {2, 2000}, 0.5f, -2, -50, 0.1f);
  PostProcessManager::UpdateManga2(p, true, {2, 2000}, 0.5f, 0, -2, -20, 0.1f);
  PostProcessManager::UpdateScreenBroken(p, true, {0.5f, 0.5f}, {2, 32}, 0.5f, -1, 1.5f);
  PostProcessManager::UpdateOldMovie(p, true, 0.5f);
  PostProcessManager::UpdateCartoonMotionBlur(p, true, 0.5f, 0, -20);
  PostProcessManager::UpdateFilterDistortionRingEffect(p, true, {0.5f, 0.5f}, 0.5f, 0.1f, 0.1f);
  // Four bytes per pixel: 1280 * 720 * 4 is 3,686,400 bytes per buffer, so the sixteen copies move
  // about 59 MB per iteration.
  std::vector<uint8_t> a(size_t(kW) * kH * 4, 1), b(a.size());
  Compare(state, "memcpy", [&] {
    // Clearing before each step keeps recordings from earlier frames out of this one; the call is
    // within the chain's timed part.
    engine::render::ShaderRecorder::Get().Clear();
    s.engine.Step(0.016f);
  }, [&] {
    for (int i = 0; i < 16; ++i) {
      // Even i copies a to b and odd i copies b back to a, so each copy reads what the one before
      // it wrote, as a chain of passes would.
      std::memcpy(i % 2 ? a.data() : b.data(), i % 2 ? b.data() : a.data(), a.size());
      benchmark::DoNotOptimize(a.data());
      benchmark::DoNotOptimize(b.data());
    }
  });
}
BENCHMARK(BM_SixteenStandInsVsMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
