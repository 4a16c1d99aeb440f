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
  // The earliest calls are kept; once the recorder is full, later ones are merely counted.
  if (calls_.size() >= capacity) {
    ++dropped_;
    return;
  }
  calls_.push_back({in.shader.name(), in.properties, in.destination.width(), in.destination.height()});
}

namespace {

int Id(const char* n) { return PropertyToID(n); }

// The blur's taps as whole-texel offsets and weights: each of the eight bilinear reads at ±d is
// split between its two texels, and taps on one texel are merged (at most 17 taps). Offsets
// past the edge all read the edge texel, so they are cut to ±n.
struct Taps {
  int offset[17];
  float weight[17];
  int count = 0;
  int reach = 0;  // the largest |offset|
  void Add(int o, float w, int n) {
    if (w == 0) return;
    o = std::clamp(o, -n, n);
    for (int i = 0; i < count; ++i)
      if (offset[i] == o) {
        weight[i] += w;
        return;
      }
    offset[count] = o, weight[count] = w, ++count;
    reach = std::max(reach, std::abs(o));
  }
  Taps(float off, int n) {
    Add(0, kBlurWeights[0], n);
    for (int i = 1; i < 5; ++i) {
      float d = off * i;
      int k = static_cast<int>(d);
      float f = d - k, wi = kBlurWeights[i];
      // x + d between x + k and x + k + 1; x - d between x - k - 1 and x - k.
      Add(k, (1 - f) * wi, n), Add(k + 1, f * wi, n), Add(-k, (1 - f) * wi, n), Add(-k - 1, f * wi, n);
    }
  }
};

// out[j] = Σ weight × in[j + offset × stride] over n floats; in must cover every offset.
inline void Convolve(const float* in, float* out, int n, const Taps& t, int stride) {
  const float* base = in + t.offset[0] * stride;
  float w0 = t.weight[0];
  for (int j = 0; j < n; ++j) out[j] = base[j] * w0;
  for (int i = 1; i < t.count; ++i) {
    const float* p = in + t.offset[i] * stride;
    float wi = t.weight[i];
    for (int j = 0; j < n; ++j) out[j] += p[j] * wi;
  }
}

// Row by row: each source row is filtered horizontally once into a ring holding the rows the
// vertical taps reach, so no float copy of the whole texture is made.
void Blur(const ShaderInput& in) {
  static const int offsetsId = Id("_offsets");
  int w = in.destination.width(), h = in.destination.height();
  float off = std::fabs(in.properties.GetFloat(offsetsId)) * static_cast<float>(w) / static_cast<float>(in.source.width());
  if (!std::isfinite(off)) off = 0;
  Taps tx(off, w), ty(off, h);
  ScaledRows rows(in.source, w, h, FilterMode::Bilinear);
  const int pad = tx.reach, ring = std::min(2 * ty.reach + 1, h), n = w * 4;
  thread_local std::vector<float> padded, hor, out;
  padded.resize(static_cast<size_t>(w + 2 * pad) * 4);
  hor.resize(static_cast<size_t>(ring) * n);
  out.resize(static_cast<size_t>(n));
  int next = 0;  // the next source row to filter horizontally
  auto filterRow = [&](int y) {
    float* p = padded.data() + pad * 4;
    rows.Read(y, p);
    for (int x = 1; x <= pad; ++x)
      for (int c = 0; c < 4; ++c) p[-x * 4 + c] = p[c], p[(w - 1 + x) * 4 + c] = p[(w - 1) * 4 + c];
    Convolve(p, hor.data() + static_cast<size_t>(y % ring) * n, n, tx, 4);
  };
  for (int y = 0; y < h; ++y) {
    int last = std::min(h - 1, y + ty.reach);
    while (next <= last) filterRow(next++);
    const float* r[17];
    for (int i = 0; i < ty.count; ++i) r[i] = hor.data() + static_cast<size_t>(std::clamp(y + ty.offset[i], 0, h - 1) % ring) * n;
    float w0 = ty.weight[0];
    for (int j = 0; j < n; ++j) out[j] = r[0][j] * w0;
    for (int i = 1; i < ty.count; ++i) {
      const float* p = r[i];
      float wi = ty.weight[i];
      for (int j = 0; j < n; ++j) out[j] += p[j] * wi;
    }
    in.destination.WriteRow(y, out.data());
  }
}

// Runs `fn(rgba)` on every texel of the source resampled to the destination.
template <class F>
void PerTexel(const ShaderInput& in, F fn) {
  int w = in.destination.width();
  TransformRows(in.source, in.destination, in.source.filterMode, [&](float* row) {
    for (int x = 0; x < w; ++x) fn(row + x * 4);
  });
}

void Invert(const ShaderInput& in) {
  static const int amountId = Id("_amount");
  float amount = in.properties.GetFloat(amountId);
  uint8_t lut[256];  // 8-bit to 8-bit: one table per channel value
  for (int v = 0; v < 256; ++v) {
    float f = v / 255.0f;
    // Blends from f to 1 - f by amount. At amount 1, v = 51 is 0.2 and becomes 0.8, stored as 204;
    // at 0.5 every value lands on mid grey.
    lut[v] = static_cast<uint8_t>(std::clamp(f + (1 - 2 * f) * amount, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
  auto px = [&lut](const uint8_t* s, uint8_t* d) { d[0] = lut[s[0]], d[1] = lut[s[1]], d[2] = lut[s[2]], d[3] = s[3]; };
  // A true result means the table route has done the whole image; otherwise the float route below
  // does it.
  if (ForEachNearestTexel8(in.source, in.destination, px)) return;
  PerTexel(in, [amount](float* p) {
    // Nothing is clamped here, so at amount 1 a bright channel of 3 becomes -2. Alpha is left
    // alone.
    for (int c = 0; c < 3; ++c) p[c] = p[c] + (1 - 2 * p[c]) * amount;
  });
}

struct ThresholdParams {
  float amount, range;
  bool white;
  void Apply(float* p) const {
    // Luminance with the Rec. 709 weights; a texel exactly at range counts as on.
    bool on = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2] >= range;
    // Moves each channel towards its goal by amount: white or its own value when on, black when
    // off. When on without white, the texel stays as it is.
    for (int c = 0; c < 3; ++c) p[c] += ((on ? (white ? 1.0f : p[c]) : 0.0f) - p[c]) * amount;
  }
};

void Threshold(const ShaderInput& in) {
  static const int amountId = Id("_amount"), rangeId = Id("_range"), clipId = Id("_clip");
  ThresholdParams t{in.properties.GetFloat(amountId), in.properties.GetFloat(rangeId), in.properties.GetInt(clipId) != 0};
  // 8-bit: luminance from three tables, then the kept (above) or black (below) value per channel.
  float lr[256], lg[256], lb[256];
  uint8_t above[256], below[256];
  for (int v = 0; v < 256; ++v) {
    float f = v / 255.0f;
    lr[v] = 0.2126f * f, lg[v] = 0.7152f * f, lb[v] = 0.0722f * f;
    float hi = f + ((t.white ? 1.0f : f) - f) * t.amount, lo = f - f * t.amount;
    above[v] = static_cast<uint8_t>(std::clamp(hi, 0.0f, 1.0f) * 255.0f + 0.5f);
    below[v] = static_cast<uint8_t>(std::clamp(lo, 0.0f, 1.0f) * 255.0f + 0.5f);
  }
  auto px = [&](const uint8_t* s, uint8_t* d) {
    // The table is chosen once per texel from the combined luminance, then applied to each
    // channel. With range 0.5, amount 1 and white off, pure green (0.7152) is kept and pure red
    // (0.2126) turns black.
    const uint8_t* out = lr[s[0]] + lg[s[1]] + lb[s[2]] >= t.range ? above : below;
    d[0] = out[s[0]], d[1] = out[s[1]], d[2] = out[s[2]], d[3] = s[3];
  };
  if (ForEachNearestTexel8(in.source, in.destination, px)) return;
  PerTexel(in, [&t](float* p) { t.Apply(p); });
}

void PipelinePost(const ShaderInput& in) {
  // Exposure is in stops, so +1 doubles the value, and contrast is a percentage around 0.5. With
  // exposure 1 and contrast 20, a channel of 0.3 becomes 0.6 and then 0.1 × 1.2 + 0.5 = 0.62.
  float exposure = std::exp2(in.properties.GetFloat(PostExposureId()));
  float contrast = 1 + in.properties.GetFloat(ContrastId()) / 100.0f;
  // Zero settings give exactly 1 for both factors, so the exact comparison works and the image
  // skips the float round trip.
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
  // A name already registered keeps its shader, so calls to that one are recorded only if it was
  // made here.
  if (auto s = Shader::Find(name)) return s;
  return Shader::Register(name, [](const ShaderInput& in) {
    ShaderRecorder::Get().Add(in);
    CopyTexture(in.source, in.destination);
  });
}

std::shared_ptr<Shader> PipelinePostProcessShader() {
  // Registered on first use, by RunPostProcessing, independently of RegisterStandInShaders; the
  // static then keeps the shader alive.
  static std::shared_ptr<Shader> s = Shader::Register("Engine/StandIn/PipelinePostProcess", PipelinePost);
  return s;
}

}  // namespace engine::render
