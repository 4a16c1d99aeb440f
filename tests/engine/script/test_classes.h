/*
 * Gives script binding tests small C++ targets whose calls leave something to check: a changed
 * counter, a recorded overload name, a returned value or a thrown exception. Plain structs cover
 * overloads, integer widths, vectors, delegates and a singleton, while the MonoBehaviour
 * subclasses cover engine components. State lives in public fields, so a test can compare what a
 * script saw with what the C++ object holds. BindAll is declared here for the registration step,
 * and ErrorOf runs a script chunk and turns its script error into text.
 */
#pragma once
// Small classes bound for the binding tests.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/game_object.h"
#include "engine/script/lua_env.h"

namespace bindtest {

struct Counter {
  int value = 0;
  std::string last;
  // Each Add overload writes its own tag to last, so a test can tell which one was picked even
  // when the results look alike.
  int Add(int x) { last = "int"; return value += x; }
  // Unlike the int overloads, this leaves value alone: with value 7, Add(0.5) returns 7.5 and
  // value stays 7.
  double Add(double x) { last = "double"; return value + x; }
  std::string Add(const std::string& s) { last = "string"; return s + "!"; }
  int Add(int a, int b) { last = "int,int"; return value += a + b; }
  // The echoes return their argument unchanged, so a difference seen by the caller comes from
  // conversion on the way in or out. 2^53 + 1 is a telling input, since a double cannot hold it
  // exactly.
  uint64_t Echo64(uint64_t v) { return v; }
  int64_t EchoI64(int64_t v) { return v; }
  uint32_t EchoU32(uint32_t v) { return v; }
  int32_t EchoI32(int32_t v) { return v; }
  uint8_t EchoU8(uint8_t v) { return v; }
  int get() const { return value; }
  void set(int v) { value = v; }
  void Fail() { throw std::out_of_range("counter overflow"); }
  std::vector<int> Doubled(const std::vector<int>& in) {
    std::vector<int> out;
    for (int v : in) out.push_back(v * 2);
    return out;
  }
  std::vector<uint8_t> Bytes(const std::vector<uint8_t>& in) { return in; }
  static int Twice(int x) { return 2 * x; }
  // Inline, so that several source files can include this header without duplicate definitions.
  static inline int created = 0;
  engine::MulticastDelegate<void(int)> changed;
  void Fire(int v) { changed(v); }
};

// The filter classes: same members, bound under a white list and a black list.
struct Launcherish {
  bool hasSDKInit = false;
  int resets = 0;
  void ResetToLaunch() { ++resets; }
  void InitBugly() {}
  void Secret() {}
  int get_level() const { return 3; }
};
struct Managerish {
  int inits = 0;
  void Initialize() { ++inits; }
  void Reset() {}
  int Load(int x) { return x + 1; }
  int count() const { return 7; }
};

struct Holder {
  engine::Delegate<void(int)> cb;
  engine::MulticastDelegate<void(int)> list;
  void SetCallback(engine::Delegate<void(int)> d) { cb = std::move(d); }
  void Add(engine::Delegate<void(int)> d) { list.Add(std::move(d)); }
  void Remove(engine::Delegate<void(int)> d) { list.Remove(d); }
  // Fires list only; a delegate stored through SetCallback sits in cb and is not run here.
  void Call(int v) { list(v); }
  bool Same(engine::Delegate<void(int)> a, engine::Delegate<void(int)> b) { return a == b; }
  size_t count() const { return list.size(); }
};

struct Unlisted {
  void Take(engine::Delegate<void(double, double)>) {}
};

class Spawner : public engine::MonoBehaviour {
  BRASK_TYPE(Spawner, "Wexa.Brask", MonoBehaviour)
 public:
  int hits = 0;
  int Hit() { return ++hits; }
};

struct Single {
  static Single& Instance() {
    // Built on the first call and shared by every later one, so calls carries over between tests
    // in the same process.
    static Single s;
    return s;
  }
  int calls = 0;
  int Ping() { return ++calls; }
};

// Bound with their own index tables per userdata (ClassDef::ownIndex).
struct Service {
  int level = 0;
  int Bump() { return ++level; }
  int get_level() const { return level; }
  void set_level(int v) { level = v; }
};
class Tower : public engine::MonoBehaviour {
  BRASK_TYPE(Tower, "Wexa.Brask", MonoBehaviour)
 public:
  int shots = 0;
  int Shoot() { return ++shots; }
};

// Calls back into Lua from inside its own methods, then goes on using itself.
class Relay : public engine::MonoBehaviour {
  BRASK_TYPE(Relay, "Wexa.Brask", MonoBehaviour)
 public:
  int calls = 0;
  engine::Vector3 aim;
  int Call(engine::Delegate<void(int)> cb) {
    // The callback gets the count before the increment, and this object must outlive it because
    // calls is touched afterwards. If the callback re-enters Call once from 0, both callbacks see
    // 0, the inner call returns 1 and the outer 2.
    cb(calls);
    return ++calls;
  }
  // -1 when `target` reads as null.
  int Aim(engine::Transform* target, engine::Vector3 at) {
    // Returns before the increment, so a null target leaves calls unchanged.
    if (!target) return -1;
    target->set_position(at);
    return ++calls;
  }
  // Goes through Aim, so both share the calls count and the -1 result.
  int Follow(engine::GameObject& target, engine::Vector3 at) { return Aim(target.transform(), at); }
};

void BindAll();

// The text of the script error `code` raises; "" when it runs.
inline std::string ErrorOf(engine::script::LuaEnv& env, const std::string& code) {
  // Only LuaScriptError becomes text; an exception of an unrelated type passes through to the
  // caller.
  try {
    env.DoString(code);
  } catch (const engine::script::LuaScriptError& e) {
    return e.what();
  }
  return "";
}

}  // namespace bindtest
