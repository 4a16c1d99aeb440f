/*
 * Samples colour keys and alpha keys as two independent tracks and merges them into one colour.
 * SetKeys sorts both lists, and Sample depends on that order to find its segment in a forward
 * scan. MinMaxGradient sits on top and picks a constant, one gradient or a blend of two by its
 * mode.
 */
#include "engine/fx/gradient.h"

#include <algorithm>

namespace engine {

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
  // Stability matters for a hard step: with keys A then B both at 0.5, t = 0.5 gives A and later
  // times blend on from B, so the caller's order decides the direction.
  std::stable_sort(colors.begin(), colors.end(), [](auto& a, auto& b) { return a.time < b.time; });
  std::stable_sort(alphas.begin(), alphas.end(), [](auto& a, auto& b) { return a.time < b.time; });
  colors_ = std::move(colors);
  alphas_ = std::move(alphas);
}

namespace {
// Value of sorted keys at t: held before the first and after the last key.
template <class K, class V, class Get>
V Sample(const std::vector<K>& keys, float t, GradientMode mode, V fallback, Get get, V (*lerp)(V, V, float)) {
  if (keys.empty()) return fallback;
  if (t <= keys.front().time) return get(keys.front());
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t > keys[i].time) continue;
    // Fixed takes the key that ends the segment: with keys at 0, 0.5 and 1, t = 0.2 reads the key
    // at 0.5.
    if (mode == GradientMode::Fixed) return get(keys[i]);
    float span = keys[i].time - keys[i - 1].time;
    // With keys at 0.2 and 0.6, t = 0.3 gives 0.1 / 0.4 = 0.25.
    float f = span > 0 ? (t - keys[i - 1].time) / span : 1.0f;
    return lerp(get(keys[i - 1]), get(keys[i]), f);
  }
  return get(keys.back());
}
Color LerpColor(Color a, Color b, float f) { return Color::Lerp(a, b, f); }
float LerpFloat(float a, float b, float f) { return a + (b - a) * f; }
}  // namespace

Color Gradient::Evaluate(float t) const {
  t = Mathf::Clamp01(t);
  Color c = Sample(colors_, t, mode_, Color::white(), [](const GradientColorKey& k) { return k.color; }, &LerpColor);
  // Overwrites the alpha stored in the colour keys, so without alpha keys the result is opaque
  // whatever those colours hold.
  c.a = Sample(alphas_, t, mode_, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; }, &LerpFloat);
  return c;
}

bool Gradient::operator==(const Gradient& o) const {
  auto sameColor = [](auto& a, auto& b) { return a.color == b.color && a.time == b.time; };
  auto sameAlpha = [](auto& a, auto& b) { return a.alpha == b.alpha && a.time == b.time; };
  return mode_ == o.mode_ && std::equal(colors_.begin(), colors_.end(), o.colors_.begin(), o.colors_.end(), sameColor) &&
         std::equal(alphas_.begin(), alphas_.end(), o.alphas_.begin(), o.alphas_.end(), sameAlpha);
}

Color MinMaxGradient::Evaluate(float t, float lerp) const {
  switch (mode) {
    case ParticleSystemGradientMode::Color: return colorMax;
    case ParticleSystemGradientMode::TwoColors: return Color::Lerp(colorMin, colorMax, Mathf::Clamp01(lerp));
    case ParticleSystemGradientMode::Gradient: return gradientMax.Evaluate(t);
    case ParticleSystemGradientMode::TwoGradients:
      return Color::Lerp(gradientMin.Evaluate(t), gradientMax.Evaluate(t), Mathf::Clamp01(lerp));
    // Here the random number is the position in the gradient and t is ignored.
    case ParticleSystemGradientMode::RandomColor: return gradientMax.Evaluate(lerp);
  }
  // Reached when mode holds a value outside the enumerators.
  return colorMax;
}

}  // namespace engine
