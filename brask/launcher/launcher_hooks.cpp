/*
 * Routes script errors and disposal reports from LuaEnv into LuaException; the static initialiser
 * sets the hooks once, so GlobalLuaEnv::Initialize can call the installer for each new
 * environment.
 */
#include "brask/launcher/launcher_hooks.h"

#include "brask/log/lua_exception.h"
#include "engine/script/lua_env.h"

void InstallScriptErrorHooks() {
  static const bool installed = [] {
    engine::script::LuaEnv::SetScriptErrorHook(
        [](const std::string& text) { Wexa::Brask::LuaException::ThrowException(text); });
    engine::script::LuaEnv::SetDisposeReportHook([](const std::string& name) { ReportHostError(name); });
    return true;
  }();
  (void)installed;
}

void ReportHostError(const std::string& name) { Wexa::Brask::LuaException::ReportExcetionHost(name, "", ""); }
