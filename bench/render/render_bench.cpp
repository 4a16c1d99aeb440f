// The effect chain and the blurred frame capture on CPU textures against direct peers in the same
// run: a separable Gaussian blur written here for speed, and plain memcpys of the frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <map>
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

struct Scene {
  engine::Engine engine;
  std::shared_ptr<engine::render::VolumeProfile> profile = engine::MakeObject<engine::render::VolumeProfile>();
  explicit Scene(int width = kW, int height = kH) {
    engine.screen.width = width, engine.screen.height = height;
    auto* cam = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
    cam->GetAdditionalCameraData();
    engine::GameObject::Create("Volume")->AddComponent<engine::render::Volume>()->sharedProfile = profile;
    PostProcessManager::StartPostProcess(cam);
    // The scene is drawn once; the frames measure the chain, post-processing and final blit.
    bool drawn = false;
    engine::render::RenderPipeline::Of(engine).renderer().sceneDrawer = [drawn, width, height](const engine::render::CameraData&, engine::render::RenderTexture& t) mutable {
      if (drawn) return;
      drawn = true;
      for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) t.SetPixel(x, y, {x / float(width), y / float(height), 0.5f, 1});
    };
    engine.Step(0.016f);
  }
};

// The peer, written here directly for speed (no image library is a dependency): a separable blur
// on 8-bit RGBA with the stand-in's taps at `offsets` texels, each bilinear tap split between its
// two texels and taps on one texel merged, edge texels repeated; horizontally into a float
// buffer, vertically back to 8 bits.
struct PeerKernel {
  std::vector<int> offset;
  std::vector<float> weight;
  int reach = 0;
  explicit PeerKernel(float offsets) {
    std::map<int, float> m;
    m[0] += engine::render::kBlurWeights[0];
    for (int i = 1; i < 5; ++i) {
      float d = offsets * i, wi = engine::render::kBlurWeights[i];
      int k = static_cast<int>(d);
      float f = d - k;
      m[k] += (1 - f) * wi, m[k + 1] += f * wi, m[-k] += (1 - f) * wi, m[-k - 1] += f * wi;
    }
    for (auto [o, w] : m)
      if (w != 0) offset.push_back(o), weight.push_back(w), reach = std::max(reach, std::abs(o));
  }
};

struct PeerBlur {
  std::vector<float> row, tmp, line;
  void operator()(const uint8_t* src, uint8_t* dst, int w, int h, const PeerKernel& k) {
    const int r = k.reach, n = w * 4, taps = static_cast<int>(k.offset.size());
    row.resize(static_cast<size_t>(w + 2 * r) * 4);
    tmp.resize(static_cast<size_t>(h) * n);
    line.resize(n);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = src + static_cast<size_t>(y) * n;
      float* p = row.data() + r * 4;
      for (int j = 0; j < n; ++j) p[j] = s[j] * (1.0f / 255.0f);
      for (int x = 1; x <= r; ++x)
        for (int c = 0; c < 4; ++c) p[-x * 4 + c] = p[c], p[(w - 1 + x) * 4 + c] = p[(w - 1) * 4 + c];
      float* o = &tmp[static_cast<size_t>(y) * n];
      for (int j = 0; j < n; ++j) o[j] = 0;
      for (int t = 0; t < taps; ++t) {
        const float* q = p + k.offset[t] * 4;
        const float wt = k.weight[t];
        for (int j = 0; j < n; ++j) o[j] += q[j] * wt;
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int j = 0; j < n; ++j) line[j] = 0;
      for (int t = 0; t < taps; ++t) {
        const float* q = &tmp[static_cast<size_t>(std::clamp(y + k.offset[t], 0, h - 1)) * n];
        const float wt = k.weight[t];
        for (int j = 0; j < n; ++j) line[j] += q[j] * wt;
      }
      uint8_t* d = dst + static_cast<size_t>(y) * n;
      for (int j = 0; j < n; ++j) {
        float v = line[j] > 0 ? line[j] : 0;
        v = v < 1 ? v : 1;
        d[j] = static_cast<uint8_t>(v * 255.0f + 0.5f);
      }
    }
  }
};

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

// The chain's blur (a halving copy, then one pass at "_offsets" 0.2) and the rest of the frame,
// against one full-size blur with taps at whole texels.
void BM_ChainBlurVsDirectBlur(benchmark::State& state) {
  Scene s;
  PostProcessManager::UpdateGaussianBlurEffect(s.profile.get(), true, 4, 1, 2, 1);
  std::vector<uint8_t> a(size_t(kW) * kH * 4, 128), b(a.size());
  PeerBlur blur;
  PeerKernel k(1.0f);
  Compare(state, "direct", [&] { s.engine.Step(0.016f); }, [&] {
    blur(a.data(), b.data(), kW, kH, k);
    benchmark::DoNotOptimize(b.data());
  });
}
BENCHMARK(BM_ChainBlurVsDirectBlur)->Unit(benchmark::kMillisecond);

// The blurred frame capture at 1920 x 1080 (one request per frame) against the same passes done
// directly: the 2 x 2 halving, blurs at "_offsets" 0.375 and 0.75, the point-filtered doubling.
void BM_FrameCaptureVsDirectPasses(benchmark::State& state) {
  constexpr int W = 1920, H = 1080, w = W / 2, h = H / 2;
  Scene s(W, H);
  std::vector<uint8_t> frame(size_t(W) * H * 4, 128), out(frame.size()), half(size_t(w) * h * 4), other(half.size());
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 % 251);
  PeerBlur blur;
  PeerKernel k1(0.375f), k2(0.75f);
  Compare(state, "direct", [&] {
    PostProcessManager::StartCaptureFrame();
    s.engine.Step(0.016f);
  }, [&] {
    for (int y = 0; y < h; ++y) {
      const uint8_t* r0 = &frame[size_t(y) * 2 * W * 4];
      const uint8_t* r1 = r0 + size_t(W) * 4;
      uint8_t* o = &half[size_t(y) * w * 4];
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c)
          o[x * 4 + c] = static_cast<uint8_t>((r0[x * 8 + c] + r0[x * 8 + 4 + c] + r1[x * 8 + c] + r1[x * 8 + 4 + c] + 2) >> 2);
    }
    blur(half.data(), other.data(), w, h, k1);
    blur(other.data(), half.data(), w, h, k2);
    for (int y = 0; y < H; ++y) {
      const auto* r = reinterpret_cast<const uint32_t*>(&half[size_t(y / 2) * w * 4]);
      auto* o = reinterpret_cast<uint32_t*>(&out[size_t(y) * W * 4]);
      for (int x = 0; x < W; ++x) o[x] = r[x / 2];
    }
    benchmark::DoNotOptimize(out.data());
  });
}
BENCHMARK(BM_FrameCaptureVsDirectPasses)->Unit(benchmark::kMillisecond);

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
