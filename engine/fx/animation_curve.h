#pragma once
// Curves of Hermite keys, and the particle system's min-max curve built on them.
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;
  float outTangent = 0;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys are kept sorted by time.
  explicit AnimationCurve(std::vector<Keyframe> keys);
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  const std::vector<Keyframe>& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }
  // Held at the first and last key outside them; 0 without keys.
  float Evaluate(float t) const;

 private:
  std::vector<Keyframe> keys_;
};

// The engine's numbering of the modes.
enum class ParticleSystemCurveMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 };

struct MinMaxCurve {
  ParticleSystemCurveMode mode = ParticleSystemCurveMode::Constant;
  float constantMin = 0;
  float constantMax = 0;  // also the constant
  float curveMultiplier = 1;
  AnimationCurve curveMin;
  AnimationCurve curveMax;  // also the curve

  MinMaxCurve() = default;
  MinMaxCurve(float c) : constantMax(c) {}
  MinMaxCurve(float multiplier, AnimationCurve c)
      : mode(ParticleSystemCurveMode::Curve), curveMultiplier(multiplier), curveMax(std::move(c)) {}

  float constant() const { return constantMax; }
  const AnimationCurve& curve() const { return curveMax; }
  // The value at time t in [0, 1] with the random blend `lerp` in [0, 1].
  float Evaluate(float t, float lerp = 0) const;
};

}  // namespace engine
