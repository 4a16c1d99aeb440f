#include "engine/core/time.h"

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
void Time::set_timeScale(float s) { T().timeScale = s < 0 ? 0 : s; }
float Time::fixedDeltaTime() { return T().fixedDeltaTime; }
void Time::set_fixedDeltaTime(float s) { T().fixedDeltaTime = s; }
float Time::maximumDeltaTime() { return T().maximumDeltaTime; }
void Time::set_maximumDeltaTime(float s) { T().maximumDeltaTime = s; }
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
int64_t Time::frameCount() { return T().frameCount; }

}  // namespace engine
