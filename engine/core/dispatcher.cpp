#include "engine/core/dispatcher.h"

#include "engine/core/engine.h"

namespace engine {

namespace {
std::mutex g_mainMu;
std::thread::id g_main = std::this_thread::get_id();
}

bool IsMainThread() {
  std::lock_guard lk(g_mainMu);
  return std::this_thread::get_id() == g_main;
}

void SetMainThread(std::thread::id id) {
  std::lock_guard lk(g_mainMu);
  g_main = id;
}

void MainThreadDispatcher::Post(std::function<void()> fn) {
  std::lock_guard lk(mu_);
  queue_.push_back(std::move(fn));
}

void MainThreadDispatcher::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lk(mu_);
    batch.swap(queue_);
  }
  for (auto& fn : batch) SafeInvoke(nullptr, "Dispatcher", fn);
}

size_t MainThreadDispatcher::pending() const {
  std::lock_guard lk(mu_);
  return queue_.size();
}

}  // namespace engine
