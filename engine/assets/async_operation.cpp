/*
 * Runs the work of an operation at most once and hands the outcome to its subscribers, through
 * state shared by every copy of the handle. Start posts the work to the engine's dispatcher, while
 * RunNow and WaitForCompletion go straight to Finish, which marks the state done and then calls
 * Deliver. Release drops subscribers and pending work, after which a posted task does nothing.
 */
#include "engine/assets/async_operation.h"

#include <exception>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {
const std::string kNoError;
}

AsyncOperationHandle AsyncOperationHandle::Start(std::string name, std::function<void(AsyncOperationState&)> work) {
  auto s = std::make_shared<AsyncOperationState>();
  s->name = std::move(name);
  s->work = std::move(work);
  Schedule([s] {
    // If WaitForCompletion got here first, Finish finds the state done and only delivers waiting
    // subscribers.
    if (!s->released) Finish(s);
  });
  return AsyncOperationHandle(s);
}

AsyncOperationHandle AsyncOperationHandle::RunNow(std::string name, std::function<void(AsyncOperationState&)> work) {
  auto s = std::make_shared<AsyncOperationState>();
  s->name = std::move(name);
  s->work = std::move(work);
  Finish(s);
  return AsyncOperationHandle(s);
}

const std::string& AsyncOperationHandle::OperationException() const { return IsValid() ? s_->error : kNoError; }

void AsyncOperationHandle::Schedule(std::function<void()> fn) {
  // Without an engine nothing is stepped: the work waits for WaitForCompletion.
  if (Engine* e = Engine::Current()) e->dispatcher.Post(std::move(fn));
}

void AsyncOperationHandle::Finish(const std::shared_ptr<AsyncOperationState>& s) {
  if (s->done) return Deliver(s);
  // Moved to a local so that whatever the work captured is freed when this call ends, not when the
  // last handle goes.
  auto work = std::move(s->work);
  s->work = nullptr;
  if (!work) return Finish(s, nullptr, nullptr);
  Finish(s, [](void* w, AsyncOperationState& st) { (*static_cast<std::function<void(AsyncOperationState&)>*>(w))(st); }, &work);
}

// The work is only borrowed through the untyped pointer, so it must outlive this call.
void AsyncOperationHandle::Finish(const std::shared_ptr<AsyncOperationState>& s, void (*run)(void*, AsyncOperationState&),
                                  void* work) {
  if (!s->done) {
    if (run) {
      try {
        run(work, *s);
      } catch (const std::exception& e) {
        s->Fail(e.what());
      } catch (...) {
        s->Fail("unknown error");
      }
    }
    // Guarantees that a done operation is either Succeeded or Failed.
    if (s->status == AsyncOperationStatus::None) s->Fail("operation produced no result");
    s->done = true;
  }
  Deliver(s);
}

void AsyncOperationHandle::Deliver(const std::shared_ptr<AsyncOperationState>& s) {
  // One batch: a subscriber added while these run is delivered on a later frame.
  if (s->completed.empty() || s->released) return;
  // Subscribers may add others while running; iterating a separate vector keeps that from
  // invalidating the loop.
  auto batch = std::move(s->completed);
  s->completed.clear();
  AsyncOperationHandle h(s);
  for (auto& cb : batch) {
    // A subscriber may release the handle, and the rest of the batch is then dropped.
    if (s->released) break;
    try {
      cb(h);
    } catch (const std::exception& e) {
      Debug::LogException("Completion of " + s->Name() + " failed: " + e.what());
    } catch (...) {
      Debug::LogException("Completion of " + s->Name() + " failed: unknown error");
    }
  }
}

void AsyncOperationHandle::AddCompleted(std::function<void(const AsyncOperationHandle&)> cb) const {
  if (!IsValid() || !cb) return;
  s_->completed.push_back(std::move(cb));
  // Before completion, the coming Finish delivers the subscriber. Afterwards each addition posts a
  // delivery; the first takes all that wait and later ones find the list empty.
  if (s_->done) {
    auto s = s_;
    Schedule([s] {
      if (!s->released) Deliver(s);
    });
  }
}

void AsyncOperationHandle::WaitForCompletion() const {
  if (!IsValid()) return;
  // Keeps the state alive should a subscriber destroy this handle.
  auto s = s_;
  Finish(s);
}

void AsyncOperationHandle::Release() {
  if (!s_ || s_->released) return;
  // Set first, so a Release from within onRelease returns at once.
  s_->released = true;
  s_->completed.clear();
  s_->work = nullptr;
  if (auto r = std::move(s_->onRelease)) {
    s_->onRelease = nullptr;
    r();
  }
  // Dropped last, so onRelease runs while the state still holds the result.
  s_->result.reset();
}

}  // namespace engine
