#pragma once
// Binds the engine's classes and the UI toolkit for scripts, once per test process.
#include "engine/fx/fx_lua.h"
#include "engine/script/bind_core.h"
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

}  // namespace ui_lua_test
