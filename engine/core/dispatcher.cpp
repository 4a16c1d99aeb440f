/*
 * Queues callables from other threads under a mutex and runs them in posting order on the draining
 * thread, with the main thread's id kept beside them in an atomic.
 */
#include "engine/core/dispatcher.h"

#include <atomic>

#include "engine/core/engine.h"

namespace engine {

namespace {
// Asked on every off-thread log line: an atomic, not a lock.
std::atomic<std::thread::id> g_main{std::this_thread::get_id()};
}

bool IsMainThread() { return std::this_thread::get_id() == g_main.load(std::memory_order_acquire); }

void SetMainThread(std::thread::id id) { g_main.store(id, std::memory_order_release); }

void MainThreadDispatcher::Post(std::function<void()> fn) {
  std::lock_guard lk(mu_);
  queue_.push_back(std::move(fn));
}

void MainThreadDispatcher::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lk(mu_);
    // The swap empties the queue under the lock, so the callables run unlocked and may post again
    // without a deadlock.
    batch.swap(queue_);
  }
  for (auto& fn : batch) SafeInvoke(nullptr, "Dispatcher", fn);
}

size_t MainThreadDispatcher::pending() const {
  std::lock_guard lk(mu_);
  return queue_.size();
}

}  // namespace engine
