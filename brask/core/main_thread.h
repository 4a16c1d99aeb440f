#pragma once
// A dispatcher that runs actions on the main thread from a component of its own (nothing in the
// framework uses it). The class is first used on the main thread, which it records; other
// threads queue their actions, which the component runs every frame in order.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "brask/core/singleton.h"
#include "engine/core/component.h"

namespace Wexa::Brask {

// One queued action and the event its caller may wait on; the event is set once the action ran
// (an error in it is logged) or was dropped.
class ActionRunner {
 public:
  explicit ActionRunner(std::function<void()> act) : _act(std::move(act)) {}
  void Run();
  // Sets the event without running the action (its dispatcher went away).
  void Drop();
  void Wait();
  bool done() const;

 private:
  struct ManualResetEvent {
    mutable std::mutex mu;
    std::condition_variable cv;
    bool set = false;
  };
  void Set();
  ManualResetEvent _manualResetEventSlim;
  std::function<void()> _act;
};

// The queue, shared by the component and the threads that add to it.
struct ActionRunnerList {
  std::mutex lock;
  std::vector<std::shared_ptr<ActionRunner>> runners;
  bool closed = false;
};

class MainThreadComponent : public engine::MonoBehaviour {
  BRASK_TYPE(MainThreadComponent, "Wexa.Brask", engine::MonoBehaviour)
 public:
  std::shared_ptr<ActionRunnerList> _listActRunner = std::make_shared<ActionRunnerList>();
  // Runs the queued runners in order, each removed before it runs.
  void Update() override;
  // Runners still queued are released without running, so no caller waits for ever.
  void OnDestroy() override;
};

class MainThread {
 public:
  // Runs `act` now on the main thread; from another thread queues it and waits until it ran.
  static void RunTask(std::function<void()> act);
  // The same without waiting.
  static void AddTask(std::function<void()> act);
  static bool IsMainThread();
  // Test seam: forgets the recorded thread and the object, as before the first use.
  static void ForgetForTesting();

 private:
  // Records the main thread and makes the hidden object on first use; throws off it.
  static std::shared_ptr<ActionRunnerList> Queue();
  static std::shared_ptr<ActionRunner> Enqueue(std::function<void()> act);
};

}  // namespace Wexa::Brask
