#pragma once
// The story editor's start: in place of the launcher, it starts the asset system, makes the Lua
// environment and runs the built-in start script, then forwards every frame, pause and destroy to
// it. No version, counter, SDK, network or real-time-log steps. One per process at a time.
#include <string>

#include "brask/core/delegates.h"
#include "engine/core/component.h"
#include "engine/script/lua_ref.h"

namespace Wexa::Editor::HeskEditor {

class HeskStarter : public engine::MonoBehaviour {
  BRASK_TYPE(HeskStarter, "Wexa.Editor.HeskEditor", engine::MonoBehaviour)
 public:
  ~HeskStarter() override;

  engine::script::LuaTable _scriptEnv;
  Wexa::Brask::Action _luaStart;
  Wexa::Brask::Action _luaUpdate;
  Wexa::Brask::ActionBool _pauseEvent;
  Wexa::Brask::Action _luaDestroy;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;
  // The completion of the asset system's start.
  void _initEnv();

  // The starter that runs (the first one awake and not yet destroyed).
  static HeskStarter* running() { return s_running; }
  // True for a second starter, which does nothing.
  bool refused() const { return refused_; }
  // The start script's error, empty when it ran.
  const std::string& scriptError() const { return scriptError_; }

 private:
  // Calls a script callback; an error is reported and the caller goes on.
  template <class D, class... A>
  void CallScript(const char* what, D callback, A... args);

  static inline HeskStarter* s_running = nullptr;
  bool refused_ = false;
  bool warnedNoUIRoot_ = false;
  std::string scriptError_;
};

// The Lua side (hesk_starter_lua.cpp).
namespace hesk_detail {
// A new table whose metatable's __index is the global table, with "self" set to `starter`.
engine::script::LuaTable NewScriptTable(HeskStarter* starter);
// The table's own function `name` as a callback; unset when absent or not a function (reported).
template <class D>
D ScriptFunction(const engine::script::LuaTable& table, const std::string& name);
}  // namespace hesk_detail

}  // namespace Wexa::Editor::HeskEditor
