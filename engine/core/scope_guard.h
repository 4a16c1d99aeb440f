#pragma once
// Restores state on every way out of a scope, a throwing handler included: re-entrancy flags,
// depth counters and "notifying" marks set while handlers run.
#include <utility>

namespace engine {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

// Sets `slot` to `value` for the scope; the old value comes back on exit.
template <class T>
class ScopedValue {
 public:
  ScopedValue(T& slot, T value) : slot_(slot), old_(std::move(slot)) { slot_ = std::move(value); }
  ~ScopedValue() { slot_ = std::move(old_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& slot_;
  T old_;
};

}  // namespace engine
