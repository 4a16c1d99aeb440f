#pragma once
// Game time, driven by the frame loop (Engine::Step); tests set it by stepping frames.
#include <cstdint>

namespace engine {

struct TimeState {
  double time = 0;               // scaled game time since start
  double unscaledTime = 0;
  double realtimeSinceStartup = 0;
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  // Bounds the fixed steps of one frame as maximumDeltaTime bounds its game time: the fixed
  // clock drops what is left over, so no step length or time scale stalls a frame.
  int maximumFixedSteps = 100;
  double fixedTime = 0;
  int64_t frameCount = 0;
  bool inFixedStep = false;
};

class Time {
 public:
  static float time();
  static double timeAsDouble();
  static float deltaTime();
  static float unscaledTime();
  static float unscaledDeltaTime();
  static float realtimeSinceStartup();
  // The setters refuse what would stall or poison the frame loop (values that are not finite
  // numbers of float range, a negative scale, a step or maximum of 0 or less): they keep the
  // old value and answer false.
  static float timeScale();
  static bool set_timeScale(double s);
  static float fixedDeltaTime();
  static bool set_fixedDeltaTime(double s);
  static float maximumDeltaTime();
  static bool set_maximumDeltaTime(double s);
  static float fixedTime();
  static int64_t frameCount();
};

}  // namespace engine
