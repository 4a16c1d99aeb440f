#pragma once
// Host-side handles to Lua values (tables, functions, anything else). Free of the Lua headers so
// that logic code can hold script callbacks and tables.
//
// A handle is weak to its environment: it carries the environment's generation, and once that
// environment is disposed the handle reads as dead and calls through it are logged no-ops.
// Dropping a handle never calls into Lua: the registry reference is queued and released by the
// environment's next maintenance step (LuaEnv::Tick), so handles may be dropped on any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct lua_State;

namespace engine::script {

// What an environment shares with the handles made from it.
struct EnvCore {
  lua_State* L = nullptr;  // nullptr once disposed
  uint64_t generation = 0;
  std::mutex mu;
  std::vector<int> droppedRefs;           // registry references waiting for Tick
  std::atomic<int64_t> liveFunctions{0};  // function handles still held by the host

  bool alive(uint64_t gen) const { return L != nullptr && generation == gen; }
  void Drop(int ref) {
    std::lock_guard lk(mu);
    if (L) droppedRefs.push_back(ref);
  }
};

enum class LuaType { None = -1, Nil = 0, Boolean = 1, LightUserdata = 2, Number = 3, String = 4, Table = 5,
                     Function = 6, Userdata = 7, Thread = 8 };

// A reference into one environment's registry.
class LuaRef {
 public:
  LuaRef() = default;
  // Takes over `ref` (a registry reference made by luaL_ref in core's state).
  LuaRef(std::shared_ptr<EnvCore> core, int ref, LuaType type, const void* identity)
      : slot_(std::make_shared<Slot>(std::move(core), ref, type, identity)) {}
  // Numbers, booleans and strings have no address of their own: equality compares `value`, their
  // bits (a float holding an exact integer as that integer) or their text.
  LuaRef(std::shared_ptr<EnvCore> core, int ref, LuaType type, std::string value)
      : slot_(std::make_shared<Slot>(std::move(core), ref, type, nullptr)) {
    slot_->value = std::move(value);
  }

  bool empty() const { return !slot_; }
  // True while the environment it came from is live.
  bool alive() const { return slot_ && slot_->core->alive(slot_->gen); }
  LuaType type() const { return slot_ ? slot_->type : LuaType::Nil; }
  // The Lua value's own address: equal handles to one value share it.
  const void* identity() const { return slot_ ? slot_->identity : nullptr; }
  uint64_t generation() const { return slot_ ? slot_->gen : 0; }
  int ref() const { return slot_ ? slot_->ref : 0; }
  EnvCore* core() const { return slot_ ? slot_->core.get() : nullptr; }
  // Pushes the value; returns the state, or nullptr (nothing pushed) when the environment is gone.
  lua_State* Push() const;
  // Lua's raw equality: the same table, function or userdata; the same number, boolean or text.
  bool operator==(const LuaRef& o) const {
    if (!slot_ || !o.slot_) return slot_ == o.slot_;
    return slot_->identity == o.slot_->identity && slot_->gen == o.slot_->gen && slot_->type == o.slot_->type &&
           slot_->value == o.slot_->value;
  }

 private:
  struct Slot {
    Slot(std::shared_ptr<EnvCore> c, int r, LuaType t, const void* id)
        : core(std::move(c)), gen(core->generation), ref(r), type(t), identity(id) {
      if (type == LuaType::Function) core->liveFunctions.fetch_add(1, std::memory_order_relaxed);
    }
    ~Slot() {
      if (type == LuaType::Function) core->liveFunctions.fetch_sub(1, std::memory_order_relaxed);
      if (core->generation == gen) core->Drop(ref);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    std::shared_ptr<EnvCore> core;
    uint64_t gen;
    int ref;
    LuaType type;
    const void* identity;
    std::string value;
  };
  std::shared_ptr<Slot> slot_;
};

class LuaFunction;

// A Lua table held by the host.
class LuaTable : public LuaRef {
 public:
  LuaTable() = default;
  explicit LuaTable(LuaRef r) : LuaRef(std::move(r)) {}
  // Field access for host code; the templates live in lua_stack.h (they need the Lua headers).
  // A raising __index or __newindex comes back as LuaScriptError after the error hook.
  template <class T>
  T Get(const std::string& key) const;
  template <class T>
  void Set(const std::string& key, const T& value) const;
  template <class T>
  T GetAt(int64_t index) const;
  // The table's own field, no metamethod run (nil when absent).
  template <class T>
  T RawGet(const std::string& key) const;
  int64_t Length() const;
};

// A Lua function held by the host. Calls of a dead handle log a warning and do nothing.
class LuaFunction : public LuaRef {
 public:
  LuaFunction() = default;
  explicit LuaFunction(LuaRef r) : LuaRef(std::move(r)) {}
  // Calls with host arguments, converting the first result to R (void for none). A script error
  // raises LuaScriptError; a host exception thrown inside comes back as itself.
  template <class R = void, class... Args>
  R Call(const Args&... args) const;
};

}  // namespace engine::script
