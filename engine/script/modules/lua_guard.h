#pragma once
// Keeps C++ exceptions (allocation failures, mostly) from crossing into Lua: a module function
// wrapped in Guarded turns them into a Lua error.
#include <lua.hpp>

#include <cstdio>
#include <exception>

namespace engine::script {

template <lua_CFunction F>
int Guarded(lua_State* L) {
  char message[256];
  try {
    return F(L);
  } catch (const std::exception& e) {
    std::snprintf(message, sizeof message, "%s", e.what());
  } catch (...) {
    std::snprintf(message, sizeof message, "unknown host exception");
  }
  return luaL_error(L, "%s", message);  // raised outside the handler
}

}  // namespace engine::script
