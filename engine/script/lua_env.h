#pragma once
// A Lua 5.4 state with the standard libraries, the class bindings under `CS`, custom module
// searchers, chunk execution in an environment table, a maintenance step and disposal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/lua_ref.h"

namespace engine::script {

// A script error raised to host code. what() is the error's text (message and traceback).
class LuaScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A chunk that does not compile (a syntax error): raised by DoString before anything runs.
class LuaLoadError : public LuaScriptError {
 public:
  using LuaScriptError::LuaScriptError;
};

// The text in front of a host exception's message when a script turns the error into text.
inline constexpr const char* kHostErrorMarker = "host exception:";

// One value returned by a chunk or a call.
struct LuaValue {
  LuaType type = LuaType::Nil;
  bool boolean = false;
  bool isInteger = false;
  int64_t integer = 0;
  double number = 0;
  std::string text;
  LuaRef ref;  // tables, functions, userdata, threads

  bool isNil() const { return type == LuaType::Nil || type == LuaType::None; }
  LuaTable table() const { return LuaTable(ref); }
  LuaFunction function() const { return LuaFunction(ref); }
};

// Finds a module: gets the module name, may rewrite it in place (the rewritten text becomes the
// chunk's name), and answers the chunk's bytes or nothing ("not found here").
using ModuleSearcher = std::function<std::optional<std::string>(std::string& name)>;

class ClassRegistry;

class LuaEnv {
 public:
  // A new state; binds every class of `registry` (the process registry when null).
  explicit LuaEnv(ClassRegistry* registry = nullptr);
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // The native state; nullptr once disposed.
  lua_State* L() const { return core_->L; }
  uint64_t generation() const { return core_->generation; }
  bool disposed() const { return core_->L == nullptr; }
  const std::shared_ptr<EnvCore>& core() const { return core_; }

  // Searchers run in the order added, after package.preload; Lua's own file and native searchers
  // are removed, so a module comes from the preload table or these searchers, or not at all.
  void AddSearcher(ModuleSearcher searcher);
  // A native module opened by require(name).
  void AddBuiltin(const std::string& name, int (*opener)(lua_State*));

  // Runs a chunk (text or precompiled bytes) under `chunkName` in `env` (the global table when
  // empty) and returns every result. Script errors raise LuaScriptError after the error hook.
  std::vector<LuaValue> DoString(std::string_view chunk, const std::string& chunkName = "chunk",
                                 const LuaTable& env = LuaTable());

  LuaTable Global() const;
  LuaTable NewTable() const;

  // Maintenance: releases the registry references of handles the host dropped.
  void Tick();
  // Full garbage collection.
  void FullGC();
  // Tick, report live callbacks through the dispose hook, then close regardless. Idempotent.
  void Dispose();

  const std::vector<ModuleSearcher>& searchers() const;

  int64_t liveFunctionHandles() const { return core_->liveFunctions.load(); }
  size_t pendingReleases() const;

  // Script error texts go through this before LuaScriptError is raised (the error reporter).
  static void SetScriptErrorHook(std::function<void(const std::string&)> hook);
  // Disposal with callbacks still held is reported here (the framework's own error entry).
  static void SetDisposeReportHook(std::function<void(const std::string& name)> hook);
  static const char* DisposeWithCallbacksText();

  // Raises the error on top of `L` as described above; resets the stack to `oldTop` first. A
  // failed load raises LuaLoadError.
  [[noreturn]] static void RaiseError(lua_State* L, int oldTop, bool loading = false);

  // The environment whose state is `L` (nullptr when none).
  static LuaEnv* FromState(lua_State* L);

 private:
  struct Searchers;
  std::shared_ptr<EnvCore> core_;
  std::unique_ptr<Searchers> searchers_;
  ClassRegistry* registry_;
};

}  // namespace engine::script
