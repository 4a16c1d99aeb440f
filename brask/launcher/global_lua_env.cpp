/*
 * Owns the game's Lua state from creation to disposal and runs script text in it. Initialize comes
 * first: without an environment LoadMain and DoString throw, while Tick and ForceGC return at
 * once. LoadMain and Require fetch bytes through LuaLoader, run them through DoString and turn
 * script errors into logged warnings; a direct DoString call lets them through. Cached Require
 * results last until ForceGC, Destroy or the next Initialize.
 */
#include "brask/launcher/global_lua_env.h"

#include <stdexcept>

#include "brask/bindings.h"
#include "brask/launcher/launcher_hooks.h"
#include "brask/launcher/lua_loader.h"
#include "brask/ui/ui_root_memory.h"
#include "engine/script/lua_internal.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

using engine::script::LuaScriptError;
using engine::script::LuaTable;

void GlobalLuaEnv::Initialize() {
  // Never two live environments: callbacks of the old one would outlive its state.
  if (_luaEnv) Destroy();
  InstallScriptErrorHooks();
  // Has to precede the constructor below, since a new environment installs the bindings registered
  // by then.
  RegisterFrameworkBindings();
  _luaEnv = std::make_unique<engine::script::LuaEnv>();
  _requiredLuaModule.clear();
  global_lua_env_detail::DefinePlatformFlags(*_luaEnv);
  _luaEnv->AddSearcher([](std::string& name) { return LuaLoader::Loader(name); });
  global_lua_env_detail::RegisterBuiltins(*_luaEnv);
  // The UI root's memory clearing collects this environment.
  Wexa::Brask::UIRootMemory::luaFullGC = [] { GlobalLuaEnv::Instance().ForceGC(false); };
  // LUA_GCSTEP returns 1 when the step finished a collection cycle, so true means done; with no
  // environment the answer is false.
  Wexa::Brask::UIRootMemory::luaGCStep = [](int32_t step) {
    engine::script::LuaEnv* env = GlobalLuaEnv::Instance().LuaEnv();
    return env && env->L() && lua_gc(env->L(), LUA_GCSTEP, step) == 1;
  };
}

LuaTable GlobalLuaEnv::LoadMain(const std::string& mainPath) {
  if (!_luaEnv) throw std::logic_error("GlobalLuaEnv.LoadMain before Initialize");
  LuaTable main = global_lua_env_detail::NewMainTable(*_luaEnv, this);
  std::string path = mainPath;
  std::optional<std::string> bytes;
  LuaLoader::LoadLuaFile(path, bytes);
  mainMissing_ = !bytes;
  mainLoadError_.clear();
  if (!bytes) {
    ReportHostError("GlobalLuaEnv.LoadMain: " + mainPath + " not found");
    return main;
  }
  try {
    DoString(*bytes, mainPath, main);
  } catch (const engine::script::LuaLoadError& e) {
    // Nothing of the script ran: the game cannot start.
    mainLoadError_ = e.what();
    engine::Debug::LogWarning(std::string("xLua Error: ") + e.what());
  } catch (const LuaScriptError& e) {
    // A runtime error leaves mainLoadError_ empty, and whatever the chunk defined before it failed
    // stays in the returned table.
    engine::Debug::LogWarning(std::string("xLua Error: ") + e.what());
  }
  return main;
}

GlobalLuaEnv::LuaValues GlobalLuaEnv::DoString(std::string_view chunk, const std::string& chunkName, const LuaTable& env) {
  if (!_luaEnv) throw LuaScriptError("no Lua environment");
  return _luaEnv->DoString(chunk, chunkName, env);
}

std::optional<GlobalLuaEnv::LuaValues> GlobalLuaEnv::Require(const std::string& filePath) {
  // The key is the path exactly as passed, so two spellings of one file run its chunk twice.
  if (auto it = _requiredLuaModule.find(filePath); it != _requiredLuaModule.end()) return it->second;
  std::string path = filePath;
  std::optional<std::string> bytes;
  LuaLoader::LoadLuaFile(path, bytes);
  if (!bytes) {
    engine::Debug::LogWarning("xLua Error: " + filePath + " not found");
    return std::nullopt;
  }
  try {
    LuaValues results = DoString(*bytes, filePath, LuaTable());
    return _requiredLuaModule[filePath] = std::move(results);
  } catch (const LuaScriptError& e) {
    engine::Debug::LogWarning(std::string("xLua Error: ") + e.what());
    return std::nullopt;
  }
}

void GlobalLuaEnv::Tick(float /*deltaTime*/) {
  if (!_luaEnv) return;
  const float now = engine::Time::time();
  // With an interval of 5 and a last run at 10, a call at 15 is skipped and one at 15.1 runs; at
  // the default 0 it runs whenever time has advanced.
  if (now - _lastGcTime > _luaGcInterval) {
    _luaEnv->Tick();
    _lastGcTime = now;
  }
}

void GlobalLuaEnv::ForceGC(bool flag) {
  if (!_luaEnv) return;
  // Cached results would keep their objects alive through the collection; a later Require of the
  // same path runs its chunk again.
  _requiredLuaModule.clear();
  _luaEnv->FullGC();
  _luaEnv->Tick();
  if (flag) {
    // Handles dropped by the first pass may hold the last references to more garbage.
    _luaEnv->FullGC();
    _luaEnv->Tick();
  }
}

void GlobalLuaEnv::Destroy() {
  // Cached results hold handles into the state that is about to close.
  _requiredLuaModule.clear();
  if (!_luaEnv) return;
  _luaEnv->Tick();
  _luaEnv->Dispose();
  _luaEnv.reset();
}

intptr_t GlobalLuaEnv::GetRawLFromEnv(const engine::script::LuaEnv* env) {
  return env && !env->disposed() ? reinterpret_cast<intptr_t>(env->L()) : 0;
}
