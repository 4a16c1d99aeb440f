#include "engine/render/stand_in_shaders.h"

#include <algorithm>
#include <cmath>

#include "engine/render/blit.h"
#include "engine/render/renderer.h"

namespace engine::render {

ShaderRecorder& ShaderRecorder::Get() {
  static ShaderRecorder r;
  return r;
}

void ShaderRecorder::Add(const ShaderInput& in) {
  if (calls_.size() >= capacity) {
    ++dropped_;
    return;
  }
  calls_.push_back({in.shader.name(), in.properties, in.destination.width(), in.destination.height()});
}

namespace {

int Id(const char* n) { return PropertyToID(n); }

// One tap pair of the blur: the two positions x - d and x + d as texel pairs and weights.
struct Tap {
  int k;    // whole texels of d
  float f;  // its fraction
};

void Blur(const ShaderInput& in) {
  static const int offsetsId = Id("_offsets");
  thread_local FloatImage img, tmp;
  int w = in.destination.width(), h = in.destination.height();
  LoadScaled(in.source, w, h, FilterMode::Bilinear, img);
  float off = std::fabs(in.properties.GetFloat(offsetsId)) * static_cast<float>(w) / static_cast<float>(in.source.width());
  Tap taps[5];
  for (int i = 1; i < 5; ++i) {
    float d = off * i;
    taps[i] = {static_cast<int>(d), d - static_cast<int>(d)};
  }
  tmp.Resize(w, h);
  auto cx = [w](int x) { return std::clamp(x, 0, w - 1); };
  auto cy = [h](int y) { return std::clamp(y, 0, h - 1); };
  // Horizontal: x + d lies between x + k and x + k + 1, x - d between x - k - 1 and x - k.
  for (int y = 0; y < h; ++y) {
    const float* r = img.row(y);
    float* o = tmp.row(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float acc = r[x * 4 + c] * kBlurWeights[0];
        for (int i = 1; i < 5; ++i) {
          const Tap& t = taps[i];
          float p0 = r[cx(x + t.k) * 4 + c], p1 = r[cx(x + t.k + 1) * 4 + c];
          float m0 = r[cx(x - t.k - 1) * 4 + c], m1 = r[cx(x - t.k) * 4 + c];
          acc += ((p0 + (p1 - p0) * t.f) + (m1 + (m0 - m1) * t.f)) * kBlurWeights[i];
        }
        o[x * 4 + c] = acc;
      }
  }
  // Vertical, whole rows at a time, back into img.
  int n = w * 4;
  for (int y = 0; y < h; ++y) {
    float* o = img.row(y);
    const float* r0 = tmp.row(y);
    for (int j = 0; j < n; ++j) o[j] = r0[j] * kBlurWeights[0];
    for (int i = 1; i < 5; ++i) {
      const Tap& t = taps[i];
      const float* p0 = tmp.row(cy(y + t.k));
      const float* p1 = tmp.row(cy(y + t.k + 1));
      const float* m0 = tmp.row(cy(y - t.k - 1));
      const float* m1 = tmp.row(cy(y - t.k));
      float f = t.f, wi = kBlurWeights[i];
      for (int j = 0; j < n; ++j) o[j] += ((p0[j] + (p1[j] - p0[j]) * f) + (m1[j] + (m0[j] - m1[j]) * f)) * wi;
    }
  }
  StoreImage(img, in.destination);
}

// Runs `fn(rgba)` on every texel of the source resampled to the destination.
template <class F>
void PerTexel(const ShaderInput& in, F fn) {
  thread_local FloatImage img;
  LoadScaled(in.source, in.destination.width(), in.destination.height(), in.source.filterMode, img);
  for (size_t i = 0; i < img.px.size(); i += 4) fn(&img.px[i]);
  StoreImage(img, in.destination);
}

bool SameBytes(const ShaderInput& in) {
  return in.source.format() == TextureFormat::RGBA8 && in.destination.format() == TextureFormat::RGBA8 &&
         in.source.width() == in.destination.width() && in.source.height() == in.destination.height() && in.source.IsCreated();
}

void Invert(const ShaderInput& in) {
  static const int amountId = Id("_amount");
  float amount = in.properties.GetFloat(amountId);
  if (SameBytes(in)) {  // 8-bit to 8-bit: one table per channel value
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) {
      float f = v / 255.0f;
      float r = std::clamp(f + (1 - 2 * f) * amount, 0.0f, 1.0f);
      lut[v] = static_cast<uint8_t>(r * 255.0f + 0.5f);
    }
    const uint8_t* s = in.source.bytes();
    uint8_t* d = in.destination.bytes();
    size_t n = in.source.byteSize();
    for (size_t i = 0; i < n; i += 4) d[i] = lut[s[i]], d[i + 1] = lut[s[i + 1]], d[i + 2] = lut[s[i + 2]], d[i + 3] = s[i + 3];
    RenderStats::Get().texelsWritten += static_cast<int64_t>(n / 4);
    return;
  }
  PerTexel(in, [amount](float* p) {
    for (int c = 0; c < 3; ++c) p[c] = p[c] + (1 - 2 * p[c]) * amount;
  });
}

void Threshold(const ShaderInput& in) {
  static const int amountId = Id("_amount"), rangeId = Id("_range"), clipId = Id("_clip");
  float amount = in.properties.GetFloat(amountId), range = in.properties.GetFloat(rangeId);
  bool white = in.properties.GetInt(clipId) != 0;
  auto apply = [&](float* p) {
    float lum = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    bool on = lum >= range;
    for (int c = 0; c < 3; ++c) {
      float t = on ? (white ? 1.0f : p[c]) : 0.0f;
      p[c] = p[c] + (t - p[c]) * amount;
    }
  };
  if (SameBytes(in)) {
    const uint8_t* s = in.source.bytes();
    uint8_t* d = in.destination.bytes();
    size_t n = in.source.byteSize();
    for (size_t i = 0; i < n; i += 4) {
      float p[3] = {s[i] / 255.0f, s[i + 1] / 255.0f, s[i + 2] / 255.0f};
      apply(p);
      for (int c = 0; c < 3; ++c) d[i + c] = static_cast<uint8_t>(std::clamp(p[c], 0.0f, 1.0f) * 255.0f + 0.5f);
      d[i + 3] = s[i + 3];
    }
    RenderStats::Get().texelsWritten += static_cast<int64_t>(n / 4);
    return;
  }
  PerTexel(in, apply);
}

void PipelinePost(const ShaderInput& in) {
  float exposure = std::exp2(in.properties.GetFloat(PostExposureId()));
  float contrast = 1 + in.properties.GetFloat(ContrastId()) / 100.0f;
  if (exposure == 1 && contrast == 1) {
    CopyTexture(in.source, in.destination);
    return;
  }
  PerTexel(in, [=](float* p) {
    for (int c = 0; c < 3; ++c) p[c] = (p[c] * exposure - 0.5f) * contrast + 0.5f;
  });
}

}  // namespace

void RegisterStandInShaders() {
  static const bool done = [] {
    Shader::Register(kBlurShader, Blur);
    Shader::Register(kInvertShader, Invert);
    Shader::Register(kThresholdShader, Threshold);
    return true;
  }();
  (void)done;
}

std::shared_ptr<Shader> RegisterPassThroughShader(const std::string& name) {
  if (auto s = Shader::Find(name)) return s;
  return Shader::Register(name, [](const ShaderInput& in) {
    ShaderRecorder::Get().Add(in);
    CopyTexture(in.source, in.destination);
  });
}

std::shared_ptr<Shader> PipelinePostProcessShader() {
  static std::shared_ptr<Shader> s = Shader::Register("Engine/StandIn/PipelinePostProcess", PipelinePost);
  return s;
}

}  // namespace engine::render
