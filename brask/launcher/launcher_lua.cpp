// The Launcher's binding and its look-up of the main script's functions.
#include "brask/bindings.h"
#include "brask/launcher/global_lua_env.h"
#include "brask/launcher/launcher.h"
#include "brask/log/lua_exception.h"
#include "engine/core/log.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_stack.h"

namespace {

using engine::script::LuaRef;

// The main table's own field, else the global table's (the fall-back its metatable gives), both
// read raw: a global table guarded by a raising __index (a "strict" _G) is never consulted for a
// name the script does not define.
LuaRef FindInMain(const engine::script::LuaTable& main, const std::string& name) {
  LuaRef v = main.RawGet<LuaRef>(name);
  if (v.empty())
    if (engine::script::LuaEnv* env = GlobalLuaEnv::Instance().LuaEnv()) v = env->Global().RawGet<LuaRef>(name);
  return v;
}

// The callback under `name`; unset when absent, and reported and unset when it is no function.
template <class D>
D ScriptCallback(const engine::script::LuaTable& main, const std::string& name) {
  LuaRef v = FindInMain(main, name);
  if (v.empty()) return D();
  if (v.type() != engine::script::LuaType::Function) {
    lua_State* L = GlobalLuaEnv::Instance().LuaEnv()->L();
    const std::string what = std::string(Launcher::MainLua) + ": '" + name + "' is a " +
                             lua_typename(L, static_cast<int>(v.type())) + ", not a function";
    engine::Debug::LogError(what);
    Wexa::Brask::LuaException::CountScriptError(what);
    Wexa::Brask::LuaException::ReportExcetionHost(what, "", "");
    return D();
  }
  return engine::script::DelegateFrom<D>::Make(engine::script::LuaFunction(std::move(v)));
}

}  // namespace

void Launcher::LookUpScriptFunctions() {
  using namespace Wexa::Brask;
  _luaStart = ScriptCallback<ActionObject>(_scriptEnv, "start");
  _luaUpdate = ScriptCallback<Action>(_scriptEnv, "update");
  _luaLateUpdate = ScriptCallback<Action>(_scriptEnv, "lateUpdate");
  _pauseEvent = ScriptCallback<ActionBool>(_scriptEnv, "onPause");
  _quitEvent = ScriptCallback<Action>(_scriptEnv, "onQuit");
  _luaDestroy = ScriptCallback<Action>(_scriptEnv, "onDestroy");
}

void BindLauncher() {
  // Every public member is bound; the white list lets scripts reach three of them.
  engine::script::ClassBinder<Launcher>("", "Launcher")
      .Method("ResetToLaunch", &Launcher::ResetToLaunch)
      .Method("InitBugly", &Launcher::InitBugly)
      .Field("hasSDKInit", &Launcher::hasSDKInit)
      .Method("SkarnCallback", &Launcher::SkarnCallback)
      .Method("receiver", &Launcher::receiver)
      .Method("_initEnv", &Launcher::_initEnv);
}
