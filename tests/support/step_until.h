#pragma once
// Steps frames until a condition holds, pausing a little between frames so that work on other
// threads (HTTP, downloads) can progress. A safety limit only: a test that needs it fails.
#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/engine.h"

namespace brask_test {

inline bool StepUntil(engine::Engine& e, const std::function<bool()>& done, double limitSeconds = 30) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    e.Step(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace brask_test
