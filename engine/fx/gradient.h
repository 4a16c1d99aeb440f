#pragma once
// Colour gradients over [0, 1] and the particle system's min-max colour.
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct GradientColorKey {
  Color color;
  float time = 0;
};

struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
};

enum class GradientMode { Blend = 0, Fixed = 1 };

class Gradient {
 public:
  // Keys are kept sorted by time; an empty list reads as white and opaque.
  void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);
  const std::vector<GradientColorKey>& colorKeys() const { return colors_; }
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alphas_; }
  GradientMode mode() const { return mode_; }
  void set_mode(GradientMode m) { mode_ = m; }
  Color Evaluate(float t) const;
  bool operator==(const Gradient&) const;

 private:
  std::vector<GradientColorKey> colors_;
  std::vector<GradientAlphaKey> alphas_;
  GradientMode mode_ = GradientMode::Blend;
};

// The engine's numbering of the modes.
enum class ParticleSystemGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3, RandomColor = 4 };

// A colour that is constant, random between two colours, along a gradient, random between two
// gradients, or a random sample of one gradient. `color` is the same slot as `colorMax`, as in
// the engine.
struct MinMaxGradient {
  ParticleSystemGradientMode mode = ParticleSystemGradientMode::Color;
  Color colorMin = Color::white();
  Color colorMax = Color::white();
  Gradient gradientMin;
  Gradient gradientMax;

  MinMaxGradient() = default;
  MinMaxGradient(Color c) : colorMin(c), colorMax(c) {}
  MinMaxGradient(Color lo, Color hi) : mode(ParticleSystemGradientMode::TwoColors), colorMin(lo), colorMax(hi) {}
  MinMaxGradient(Gradient g) : mode(ParticleSystemGradientMode::Gradient), gradientMax(std::move(g)) {}
  MinMaxGradient(Gradient lo, Gradient hi)
      : mode(ParticleSystemGradientMode::TwoGradients), gradientMin(std::move(lo)), gradientMax(std::move(hi)) {}

  Color color() const { return colorMax; }
  void set_color(Color c) { colorMax = c; }
  const Gradient& gradient() const { return gradientMax; }

  // The colour at time t in [0, 1] with the random blend `lerp` in [0, 1].
  Color Evaluate(float t, float lerp = 0) const;
};

}  // namespace engine
