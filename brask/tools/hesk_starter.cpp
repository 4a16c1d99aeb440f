/*
 * Brings up the story editor's script and relays engine events to it. Awake claims the single
 * s_running slot and starts the asset system, whose completion enters _initEnv to run the chunk
 * and look up its callbacks. Until then those callbacks are unset and CallScript skips them, so
 * early frames and pauses reach no script. Errors from the chunk or a callback are caught here and
 * logged, and the starter carries on.
 */
#include "brask/tools/hesk_starter.h"

#include <exception>

#include "brask/launcher/global_lua_env.h"
#include "brask/launcher/launcher_services.h"
#include "brask/log/lua_exception.h"
#include "brask/tools/hesk_config.h"
#include "engine/core/log.h"
#include "engine/script/lua_env.h"

using engine::Debug;

namespace Wexa::Editor::HeskEditor {

HeskStarter::~HeskStarter() {
  // A refused starter must not free the slot held by the running one, hence the comparison.
  if (s_running == this) s_running = nullptr;
}

// The callback is taken by value, so this call keeps its own copy even if the script destroys the
// starter and OnDestroy resets the member.
template <class D, class... A>
void HeskStarter::CallScript(const char* what, D callback, A... args) {
  if (!callback) return;
  try {
    callback(args...);
  } catch (const engine::script::LuaScriptError& e) {
    // The error reporter has seen it already.
    Debug::LogException(std::string("HeskStarter ") + what + ": " + e.what());
  } catch (const std::exception& e) {
    // Other exceptions have not passed through the error reporter, so they are counted and
    // reported here.
    const std::string name = std::string("HeskStarter ") + what;
    Debug::LogException(name + ": " + e.what());
    Wexa::Brask::LuaException::CountScriptError(name + ": " + e.what());
    Wexa::Brask::LuaException::ReportExcetionHost(name, e.what(), "");
  }
}

void HeskStarter::Awake() {
  // Two starters would make two environments in turn, the second closing the first's.
  if (s_running && s_running != this) {
    refused_ = true;
    Debug::LogError("HeskStarter: a story-editor starter already runs on '" + s_running->gameObject()->name() +
                    "'; the one on '" + gameObject()->name() + "' does nothing");
    return;
  }
  s_running = this;
  gameObject()->MarkDontDestroyOnLoad();
  // The completion can come after this object is gone; the handle then yields null and nothing
  // runs.
  engine::Handle<HeskStarter> self(this);
  LauncherServices::Current().InitializeAssets([self] {
    if (HeskStarter* s = self.get()) s->_initEnv();
  });
}

void HeskStarter::_initEnv() {
  if (refused_) return;
  // The start script may destroy this object: held to the end, and checked.
  auto keep = shared_from_this();
  GlobalLuaEnv& lua = GlobalLuaEnv::Instance();
  lua.Initialize();
  _scriptEnv = hesk_detail::NewScriptTable(this);
  try {
    lua.DoString(HeskConfig::MainLuaSourceCode, HeskConfig::ChunkName, _scriptEnv);
  } catch (const std::exception& e) {
    // Reported, not lost in the asset system's completion; what the script defined still runs.
    scriptError_ = e.what();
    Debug::LogError(std::string("HeskStarter: the start script failed: ") + e.what());
  }
  // Looking the functions up after destruction would refill members that OnDestroy has already
  // released.
  if (destroyed()) return;
  _luaStart = hesk_detail::ScriptFunction<Wexa::Brask::Action>(_scriptEnv, "start");
  _luaUpdate = hesk_detail::ScriptFunction<Wexa::Brask::Action>(_scriptEnv, "update");
  _pauseEvent = hesk_detail::ScriptFunction<Wexa::Brask::ActionBool>(_scriptEnv, "onPause");
  _luaDestroy = hesk_detail::ScriptFunction<Wexa::Brask::Action>(_scriptEnv, "onDestroy");
  // Emptied before the call, so that Start, if it comes later, finds nothing and "start" runs only
  // once.
  auto start = std::move(_luaStart);
  _luaStart.reset();
  CallScript("start", start);
}

void HeskStarter::Start() {
  auto start = std::move(_luaStart);
  _luaStart.reset();
  CallScript("start", start);
}

void HeskStarter::Update() {
  CallScript("update", _luaUpdate);
  // The update callback may have destroyed this object, so its state is checked again before the
  // touch check.
  if (destroyed() || refused_) return;
  LauncherServices& services = LauncherServices::Current();
  if (services.HasUIRoot()) {
    services.CheckScreenTouch();
  } else if (!warnedNoUIRoot_) {
    warnedNoUIRoot_ = true;
    Debug::LogWarning("HeskStarter: no UIRoot, touch check skipped");
  }
}

void HeskStarter::OnApplicationPause(bool paused) { CallScript("onPause", _pauseEvent, paused); }

void HeskStarter::OnDestroy() {
  // The script hears of the end first, while its table is still held.
  CallScript("onDestroy", _luaDestroy);
  _luaDestroy.reset();
  _luaStart.reset();
  _scriptEnv = engine::script::LuaTable();
  if (s_running == this) s_running = nullptr;
}

}  // namespace Wexa::Editor::HeskEditor
