#pragma once
// A typed callback with identity. Delegates made from the same script function compare equal,
// so a callback can be removed with the value it was added with. A default-made delegate is
// unset; a stored callback that is unset is skipped by its caller.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class Sig>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
 public:
  Delegate() = default;
  Delegate(std::nullptr_t) {}
  // A host-side callback; its identity is its own (two separately made ones never compare equal).
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<R, F&, Args...> &&
                                              !std::is_same_v<std::decay_t<F>, Delegate>>>
  Delegate(F&& f) : fn_(std::make_shared<std::function<R(Args...)>>(std::forward<F>(f))) {
    key_ = reinterpret_cast<uintptr_t>(fn_.get());
  }
  // A callback with an explicit identity (the binding layer passes the script function's).
  Delegate(std::function<R(Args...)> f, uintptr_t key, uintptr_t key2 = 0)
      : fn_(std::make_shared<std::function<R(Args...)>>(std::move(f))), key_(key), key2_(key2) {}

  explicit operator bool() const { return fn_ && *fn_; }
  bool IsSet() const { return static_cast<bool>(*this); }
  R operator()(Args... args) const { return (*fn_)(std::forward<Args>(args)...); }
  bool operator==(const Delegate& o) const {
    if (!fn_ || !o.fn_) return !fn_ && !o.fn_;
    return key_ == o.key_ && key2_ == o.key2_;
  }
  void reset() { fn_.reset(); key_ = key2_ = 0; }
  // The generation of the Lua environment a script callback was made in (the binding layer's
  // second key); 0 for host callbacks and unset ones.
  uint64_t scriptGeneration() const { return fn_ ? static_cast<uint64_t>(key2_) : 0; }

 private:
  std::shared_ptr<std::function<R(Args...)>> fn_;
  uintptr_t key_ = 0, key2_ = 0;
};

// A list of delegates called over a snapshot, so a callback may add or remove callbacks
// (itself included) while the list is being called.
template <class Sig>
class MulticastDelegate;

template <class... Args>
class MulticastDelegate<void(Args...)> {
 public:
  using D = Delegate<void(Args...)>;
  MulticastDelegate() = default;
  MulticastDelegate(const MulticastDelegate& o) : list_(o.list_ ? std::make_unique<std::vector<D>>(*o.list_) : nullptr) {}
  MulticastDelegate(MulticastDelegate&&) noexcept = default;
  MulticastDelegate& operator=(const MulticastDelegate& o) {
    if (this != &o) list_ = o.list_ ? std::make_unique<std::vector<D>>(*o.list_) : nullptr;
    return *this;
  }
  MulticastDelegate& operator=(MulticastDelegate&&) noexcept = default;

  void Add(D d) {
    if (!d) return;
    if (!list_) list_ = std::make_unique<std::vector<D>>();
    list_->push_back(std::move(d));
  }
  // Removes the last occurrence, as the engine's delegate removal does.
  void Remove(const D& d) {
    if (!list_) return;
    auto it = std::find(list_->rbegin(), list_->rend(), d);
    if (it != list_->rend()) list_->erase(std::next(it).base());
  }
  void Clear() { list_.reset(); }
  bool Contains(const D& d) const { return list_ && std::find(list_->begin(), list_->end(), d) != list_->end(); }
  bool empty() const { return !list_ || list_->empty(); }
  size_t size() const { return list_ ? list_->size() : 0; }
  void operator()(Args... args) const {
    if (empty()) return;
    auto snap = *list_;
    for (auto& d : snap)
      if (d) d(args...);
  }
  // Calls every callback, each guarded: one that throws goes to onError(index, count, error)
  // and the rest still run.
  template <class OnError>
  void InvokeEach(const OnError& onError, Args... args) const {
    if (empty()) return;
    auto snap = *list_;
    for (size_t i = 0; i < snap.size(); ++i) {
      if (!snap[i]) continue;
      try {
        snap[i](args...);
      } catch (const std::exception& e) {
        onError(i, snap.size(), e);
      }
    }
  }

 private:
  // Made on the first callback: most lists (an object's many events) never get one.
  std::unique_ptr<std::vector<D>> list_;
};

}  // namespace engine
