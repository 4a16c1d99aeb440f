#pragma once
// Handles of asynchronous catalog operations. The work of an operation runs on a later frame
// (posted to the engine's main-thread dispatcher), never inside the call that started it;
// WaitForCompletion runs it at once. Completion subscribers run once each, in the order they
// were added; one that throws is reported and the others still run.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/assets/resource_location.h"
#include "engine/core/object.h"

namespace engine {

enum class AsyncOperationStatus { None, Succeeded, Failed };

class AsyncOperationHandle;

struct AsyncOperationState {
  std::string name;
  // A load names itself "<verb> <primary key>" only when the name is asked for; the location
  // lives as long as the operation.
  const char* verb = nullptr;
  LocationPtr location;
  AsyncOperationStatus status = AsyncOperationStatus::None;
  bool done = false;
  bool released = false;
  std::shared_ptr<Object> result;
  std::string error;
  std::vector<std::function<void(const AsyncOperationHandle&)>> completed;
  std::function<void(AsyncOperationState&)> work;  // fills status, result and error
  std::function<void()> onRelease;                 // gives back what the work acquired

  std::string Name() const { return verb && location ? std::string(verb) + " " + location->primaryKey : name; }
  void Succeed(std::shared_ptr<Object> r) { status = AsyncOperationStatus::Succeeded; result = std::move(r); }
  void Fail(std::string e) { status = AsyncOperationStatus::Failed; error = std::move(e); }
};

class AsyncOperationHandle {
 public:
  AsyncOperationHandle() = default;
  // Schedules `work` for a later frame.
  static AsyncOperationHandle Start(std::string name, std::function<void(AsyncOperationState&)> work);
  // Runs `work` now: the handle is complete when this returns. Subscribers added later run on a
  // later frame.
  static AsyncOperationHandle RunNow(std::string name, std::function<void(AsyncOperationState&)> work);
  // RunNow for a load of `loc`, named "<verb> <primary key>"; `work` is called before this returns
  // and is not kept.
  template <class Work>
  static AsyncOperationHandle RunNow(const char* verb, LocationPtr loc, Work&& work) {
    auto s = std::make_shared<AsyncOperationState>();
    s->verb = verb;
    s->location = std::move(loc);
    Finish(s, [](void* w, AsyncOperationState& st) { (*static_cast<std::remove_reference_t<Work>*>(w))(st); }, &work);
    return AsyncOperationHandle(s);
  }

  bool IsValid() const { return s_ && !s_->released; }
  bool IsDone() const { return IsValid() && s_->done; }
  AsyncOperationStatus Status() const { return IsValid() ? s_->status : AsyncOperationStatus::None; }
  Object* Result() const { return IsValid() ? s_->result.get() : nullptr; }
  std::shared_ptr<Object> ResultShared() const { return IsValid() ? s_->result : nullptr; }
  // The error text of a failed operation ("" otherwise).
  const std::string& OperationException() const;

  // Adds a completion subscriber. On a handle that is already done it runs on a later frame.
  void AddCompleted(std::function<void(const AsyncOperationHandle&)> cb) const;
  // Finishes the operation now and runs the subscribers still waiting.
  void WaitForCompletion() const;
  // Gives the operation back; every copy of the handle turns invalid.
  void Release();

  bool operator==(const AsyncOperationHandle& o) const { return s_ == o.s_; }

 private:
  explicit AsyncOperationHandle(std::shared_ptr<AsyncOperationState> s) : s_(std::move(s)) {}
  static void Finish(const std::shared_ptr<AsyncOperationState>& s);
  // Finish with the work given here instead of the state's.
  static void Finish(const std::shared_ptr<AsyncOperationState>& s, void (*run)(void*, AsyncOperationState&), void* work);
  static void Deliver(const std::shared_ptr<AsyncOperationState>& s);
  static void Schedule(std::function<void()> fn);
  std::shared_ptr<AsyncOperationState> s_;
};

}  // namespace engine
