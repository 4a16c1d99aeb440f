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
  static float timeScale();
  static void set_timeScale(float s);
  static float fixedDeltaTime();
  static void set_fixedDeltaTime(float s);
  static float maximumDeltaTime();
  static void set_maximumDeltaTime(float s);
  static float fixedTime();
  static int64_t frameCount();
};

}  // namespace engine
