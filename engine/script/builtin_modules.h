#pragma once
// The built-in native modules: require("pb") and require("rapidjson").
#include "engine/script/lua_env.h"

namespace engine::script {

// Registers "pb", then "rapidjson"; false when this build has no native modules.
bool AddBuiltinModules(LuaEnv& env);

}  // namespace engine::script
