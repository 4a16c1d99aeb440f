/*
 * Lets other threads hand work to the main thread through a shared queue. A call from the main
 * thread runs its action at once, while one from elsewhere appends a runner that the component's
 * Update later takes out and runs. A runner's event is set whether it ran, failed or was dropped,
 * so a waiter is released in all three cases. The first use must come from the main thread.
 */
#include "brask/core/main_thread.h"

#include <exception>
#include <stdexcept>

#include "engine/core/dispatcher.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

void ActionRunner::Set() {
  {
    std::lock_guard lk(_manualResetEventSlim.mu);
    _manualResetEventSlim.set = true;
  }
  _manualResetEventSlim.cv.notify_all();
}

void ActionRunner::Run() {
  try {
    if (_act) _act();
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("MainThread task failed: ") + e.what());
  } catch (...) {
    engine::Debug::LogError("MainThread task failed");
  }
  // Reached after a caught error too: a waiter learns that the task ended, not whether it
  // succeeded.
  Set();
}

void ActionRunner::Drop() { Set(); }

void ActionRunner::Wait() {
  std::unique_lock lk(_manualResetEventSlim.mu);
  // The predicate covers an event set before the wait began as well as spurious wake-ups.
  _manualResetEventSlim.cv.wait(lk, [this] { return _manualResetEventSlim.set; });
}

bool ActionRunner::done() const {
  std::lock_guard lk(_manualResetEventSlim.mu);
  return _manualResetEventSlim.set;
}

void MainThreadComponent::Update() {
  // This copy keeps the queue alive if a task destroys the component.
  auto list = _listActRunner;
  for (;;) {
    std::shared_ptr<ActionRunner> next;
    {
      std::lock_guard lk(list->lock);
      if (list->runners.empty()) return;
      next = list->runners.front();
      list->runners.erase(list->runners.begin());
    }
    // Run outside the lock, so other threads can queue meanwhile; what they add before the list is
    // found empty runs in this same call.
    next->Run();
  }
}

void MainThreadComponent::OnDestroy() {
  std::vector<std::shared_ptr<ActionRunner>> left;
  {
    std::lock_guard lk(_listActRunner->lock);
    // Closed and emptied under one lock: a runner is either queued earlier and dropped here, or
    // Enqueue sees the flag and drops it.
    _listActRunner->closed = true;
    left.swap(_listActRunner->runners);
  }
  if (!left.empty())
    engine::Debug::LogWarning("MainThread: " + std::to_string(left.size()) + " queued task(s) dropped with the main-thread object");
  for (auto& r : left) r->Drop();
}

namespace {
struct State {
  std::mutex mu;
  bool started = false;
  std::thread::id main;
  std::shared_ptr<ActionRunnerList> queue;
  engine::Handle<MainThreadComponent> component;
};
State& Shared() {
  static State s;
  return s;
}
}  // namespace

std::shared_ptr<ActionRunnerList> MainThread::Queue() {
  State& s = Shared();
  std::lock_guard lk(s.mu);
  if (!s.started) {
    if (!engine::IsMainThread()) throw std::runtime_error("Initialize the class in main thread please");
    s.started = true;
    s.main = std::this_thread::get_id();
  }
  // On the main thread the object is made again when it went (a new engine): the queue others
  // add to is always the live component's.
  if (std::this_thread::get_id() == s.main && !s.component.get()) {
    auto go = engine::GameObject::Create("MainThread");
    go->set_hideFlags(engine::HideAndDontSave);
    go->MarkDontDestroyOnLoad();
    auto* c = go->AddComponent<MainThreadComponent>();
    s.component = engine::Handle<MainThreadComponent>(c);
    s.queue = c->_listActRunner;
  }
  return s.queue;
}

void MainThread::ForgetForTesting() {
  State& s = Shared();
  std::lock_guard lk(s.mu);
  s.started = false;
  s.queue.reset();
  s.component.reset();
}

bool MainThread::IsMainThread() {
  Queue();
  return std::this_thread::get_id() == Shared().main;
}

std::shared_ptr<ActionRunner> MainThread::Enqueue(std::function<void()> act) {
  auto runner = std::make_shared<ActionRunner>(std::move(act));
  auto queue = Queue();
  bool closed = !queue;
  if (queue) {
    std::lock_guard lk(queue->lock);
    closed = queue->closed;
    if (!closed) queue->runners.push_back(runner);
  }
  if (closed) {
    engine::Debug::LogWarning("MainThread: no main-thread object, task dropped");
    runner->Drop();
  }
  return runner;
}

void MainThread::RunTask(std::function<void()> act) {
  if (IsMainThread()) {
    ActionRunner(std::move(act)).Run();
    return;
  }
  // Only other threads may wait: the main thread would block the very Update that has to run the
  // task.
  Enqueue(std::move(act))->Wait();
}

void MainThread::AddTask(std::function<void()> act) {
  if (IsMainThread()) {
    ActionRunner(std::move(act)).Run();
    return;
  }
  Enqueue(std::move(act));
}

}  // namespace Wexa::Brask
