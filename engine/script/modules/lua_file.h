#pragma once
// Reading a whole file into a Lua string, shared by the built-in modules.
#include <lua.hpp>

namespace engine::lua_modules {

// Pushes the file's bytes and returns 1, or pushes nil (false when failWithFalse, as the caller's
// convention is) and a message and returns 2.
int PushFileBytes(lua_State* L, const char* path, bool failWithFalse);

}  // namespace engine::lua_modules
