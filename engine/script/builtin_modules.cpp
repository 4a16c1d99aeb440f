/*
 * Makes pb and rapidjson loadable in one LuaEnv, decided at compile time: without
 * BRASK_HAS_LUA_MODULES the environment stays untouched.
 */
#include "engine/script/builtin_modules.h"

#ifdef BRASK_HAS_LUA_MODULES
#include "engine/script/modules/lua_modules.h"
#endif

namespace engine::script {

bool AddBuiltinModules(LuaEnv& env) {
#ifdef BRASK_HAS_LUA_MODULES
  env.AddBuiltin("pb", &luaopen_pb);
  env.AddBuiltin("rapidjson", &luaopen_rapidjson);
  return true;
#else
  (void)env;
  return false;
#endif
}

}  // namespace engine::script
