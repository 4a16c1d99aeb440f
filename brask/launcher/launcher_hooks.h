#pragma once
// Glue between the Lua environment and the framework's error reporter.
#include <string>

// Installs LuaException.ThrowException as the script error hook and ReportExcetionHost as the
// report of a disposal with live callbacks. Idempotent.
void InstallScriptErrorHooks();
// ReportExcetionHost(name, "", "").
void ReportHostError(const std::string& name);
