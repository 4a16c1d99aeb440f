// The Launcher's binding and its look-up of the main script's functions.
#include "brask/bindings.h"
#include "brask/launcher/launcher.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_stack.h"

void Launcher::LookUpScriptFunctions() {
  using namespace Wexa::Brask;
  _luaStart = _scriptEnv.Get<ActionObject>("start");
  _luaUpdate = _scriptEnv.Get<Action>("update");
  _luaLateUpdate = _scriptEnv.Get<Action>("lateUpdate");
  _pauseEvent = _scriptEnv.Get<ActionBool>("onPause");
  _quitEvent = _scriptEnv.Get<Action>("onQuit");
  _luaDestroy = _scriptEnv.Get<Action>("onDestroy");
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
