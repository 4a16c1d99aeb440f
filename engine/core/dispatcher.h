#pragma once
// Continuations posted from other threads, run on the main thread at a fixed frame step.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class MainThreadDispatcher {
 public:
  // Thread-safe.
  void Post(std::function<void()> fn);
  // Runs what was posted before the call; work posted meanwhile waits for the next drain.
  void Drain();
  size_t pending() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::function<void()>> queue_;
};

// The thread that made the engine.
bool IsMainThread();
void SetMainThread(std::thread::id id);

}  // namespace engine
