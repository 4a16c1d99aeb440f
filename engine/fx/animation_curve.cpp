/*
 * Evaluates keyframed curves as cubic Hermite segments, and min-max curves that pick or blend
 * constants and curves by mode. Keys are sorted once on construction, and Evaluate depends on that
 * order to clamp at both ends and find its segment.
 */
#include "engine/fx/animation_curve.h"

#include <algorithm>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.begin(), keys_.end(), [](auto& a, auto& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // Equal times would divide by zero, so the slope is then 0. Linear(0, 0, 2, 4) has slope 2 and
  // gives 2 at time 1.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

float AnimationCurve::Evaluate(float t) const {
  if (keys_.empty()) return 0;
  // Written as a negation so that NaN also takes the first key's value.
  if (!(t > keys_.front().time)) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  // The end checks leave t strictly between the first and last key, so the scan stops inside the
  // list.
  size_t i = 1;
  while (keys_[i].time < t) ++i;
  const Keyframe& a = keys_[i - 1];
  const Keyframe& b = keys_[i];
  float dt = b.time - a.time;
  if (dt <= 0) return b.value;
  float s = (t - a.time) / dt, s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  // Tangents are slopes per unit of time, so dt scales them to the segment's 0 to 1 range.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

float MinMaxCurve::Evaluate(float t, float lerp) const {
  lerp = std::clamp(lerp, 0.0f, 1.0f);
  switch (mode) {
    case ParticleSystemCurveMode::Constant: return constantMax;
    // Constants 2 and 6 with lerp 0.25 give 3; curveMultiplier applies to the curve modes only.
    case ParticleSystemCurveMode::TwoConstants: return constantMin + (constantMax - constantMin) * lerp;
    case ParticleSystemCurveMode::Curve: return curveMax.Evaluate(t) * curveMultiplier;
    case ParticleSystemCurveMode::TwoCurves: {
      float lo = curveMin.Evaluate(t), hi = curveMax.Evaluate(t);
      return (lo + (hi - lo) * lerp) * curveMultiplier;
    }
  }
  return constantMax;
}

}  // namespace engine
