/*
 * Implements shaders as CPU functions that read a ShaderInput and write its destination, and
 * registers them by name. The image effects resample the source to the destination's size, change
 * it as floats and store it; inverting and thresholding first try a faster route through 8-bit
 * tables. Pass-through shaders just note their inputs in the recorder and copy.
 */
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

// One tap pair of the blur: the two positions x - d and x + d as texel pairs and weights.
struct Tap {
  int k;    // whole texels of d
  float f;  // its fraction
};

// A separable blur: nine taps across into tmp, then nine down back into img. Weight 0 belongs to
// the centre and weights 1 to 4 each serve a pair of taps, one on either side.
void Blur(const ShaderInput& in) {
  static const int offsetsId = Id("_offsets");
  // Kept between calls to reuse their memory, and per thread so that blurs on different threads do
  // not share them.
  thread_local FloatImage img, tmp;
  int w = in.destination.width(), h = in.destination.height();
  LoadScaled(in.source, w, h, FilterMode::Bilinear, img);
  // Scales the offset from source to destination texels: 2 on a source 200 wide becomes 1 on a
  // destination 100 wide. The width ratio serves the vertical pass as well. The sign can go
  // because the taps are symmetric, and the split below needs d to be non-negative for its
  // fraction to lie in 0 to 1.
  float off = std::fabs(in.properties.GetFloat(offsetsId)) * static_cast<float>(w) / static_cast<float>(in.source.width());
  Tap taps[5];
  for (int i = 1; i < 5; ++i) {
    float d = off * i;
    // With off = 1.3 and i = 2, d is 2.6, so k = 2 and f = 0.6: the right tap takes 0.4 of texel x
    // + 2 and 0.6 of x + 3.
    taps[i] = {static_cast<int>(d), d - static_cast<int>(d)};
  }
  tmp.Resize(w, h);
  // Taps beyond an edge repeat the border texel, so the weights keep their sum there.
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
          // On the left m1 is the nearer texel, so the blend runs from m1 towards m0, mirroring p0
          // towards p1.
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
    // Assigns rather than adds, which replaces the resampled image; from here on the vertical pass
    // reads only tmp.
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
  // Each distinct callable type instantiates its own template, and so has its own buffer on each
  // thread.
  thread_local FloatImage img;
  LoadScaled(in.source, in.destination.width(), in.destination.height(), in.source.filterMode, img);
  for (size_t i = 0; i < img.px.size(); i += 4) fn(&img.px[i]);
  StoreImage(img, in.destination);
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
