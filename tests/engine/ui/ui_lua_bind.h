#pragma once
// Binds the engine's classes and the UI toolkit for scripts, once per test process; runs a chunk.
#include <exception>
#include <string>

#include "engine/fx/fx_lua.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_bindings.h"

namespace ui_lua_test {

inline void Bind() {
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    engine::BindFxClasses();
    engine::ui::BindUIToolkit();
    return true;
  }();
  (void)bound;
}

// Runs `code`; answers its first result as text, or the error's text.
inline std::string Run(engine::script::LuaEnv& env, const std::string& code) {
  try {
    auto r = env.DoString(code, "test");
    return r.empty() ? "" : r[0].text;
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace ui_lua_test
