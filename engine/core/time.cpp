/*
 * Reads and writes the clock of the current engine, or one static fallback state when there is
 * none, so calls also work outside an engine. During a fixed step time() and deltaTime() answer
 * from the fixed clock. The setters share one range check that leaves the old value in place on
 * refusal.
 */
#include "engine/core/time.h"

#include <limits>

#include "engine/core/engine.h"

namespace engine {

static TimeState& T() {
  static TimeState fallback;
  Engine* e = Engine::Current();
  return e ? e->time : fallback;
}

float Time::time() { return static_cast<float>(T().inFixedStep ? T().fixedTime : T().time); }
double Time::timeAsDouble() { return T().time; }
float Time::deltaTime() { return T().inFixedStep ? T().fixedDeltaTime : T().deltaTime; }
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime); }
float Time::unscaledDeltaTime() { return T().unscaledDeltaTime; }
float Time::realtimeSinceStartup() { return static_cast<float>(T().realtimeSinceStartup); }
float Time::timeScale() { return T().timeScale; }
float Time::fixedDeltaTime() { return T().fixedDeltaTime; }
float Time::maximumDeltaTime() { return T().maximumDeltaTime; }

namespace {
// `v` into `out` when it is a float of 0 or more (more than 0 when `positive`).
bool SetIfInRange(float& out, double v, bool positive) {
  // The upper bound is tested as a double, because converting a value beyond float range is
  // undefined. Infinity is refused here as well.
  if (!(v >= 0 && v <= std::numeric_limits<float>::max())) return false;  // NaN fails too
  const float f = static_cast<float>(v);
  // Tested again after narrowing: 1e-60 is positive as a double but becomes 0 as a float.
  if (positive && !(f > 0)) return false;
  out = f;
  return true;
}
}  // namespace

bool Time::set_timeScale(double s) { return SetIfInRange(T().timeScale, s, false); }
bool Time::set_fixedDeltaTime(double s) { return SetIfInRange(T().fixedDeltaTime, s, true); }
bool Time::set_maximumDeltaTime(double s) { return SetIfInRange(T().maximumDeltaTime, s, true); }
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
int64_t Time::frameCount() { return T().frameCount; }

}  // namespace engine
