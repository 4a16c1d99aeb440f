#pragma once
// Frame-stepped routines as C++20 coroutines.
//
//   engine::Routine Blink(Foo* self) {
//     co_await engine::NextFrame{};
//     co_await engine::WaitSeconds{0.5f};   // scaled game time
//     co_await engine::WaitRealtime{1.0f};  // unscaled time
//     co_await engine::EndOfFrame{};
//   }
//
// A routine runs up to its first wait inside StartCoroutine; the engine resumes it at the frame
// step its wait names. It is dropped when its host behaviour is destroyed.
#include <coroutine>
#include <cstdint>
#include <exception>

namespace engine {

enum class WaitKind { None, NextFrame, Seconds, Realtime, EndOfFrame };

using RoutineId = uint64_t;

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double amount = 0;  // seconds for timed waits
    int64_t suspendedFrame = 0;  // a routine never resumes twice in the frame it suspended in
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) { if (h_) h_.destroy(); h_ = o.h_; o.h_ = {}; }
    return *this;
  }
  ~Routine() { if (h_) h_.destroy(); }
  Handle release() { Handle h = h_; h_ = {}; return h; }

 private:
  Handle h_;
};

template <WaitKind K>
struct WaitFor {
  double amount = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = K;
    h.promise().amount = amount;
  }
  void await_resume() const noexcept {}
};

struct NextFrame : WaitFor<WaitKind::NextFrame> {};
struct EndOfFrame : WaitFor<WaitKind::EndOfFrame> {};
struct WaitSeconds : WaitFor<WaitKind::Seconds> {
  explicit WaitSeconds(double s) { amount = s; }
};
struct WaitRealtime : WaitFor<WaitKind::Realtime> {
  explicit WaitRealtime(double s) { amount = s; }
};

}  // namespace engine
