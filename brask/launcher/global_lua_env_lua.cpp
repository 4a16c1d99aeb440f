// The Lua side of GlobalLuaEnv: flags, the main table, the built-in modules and its binding.
#include "brask/bindings.h"
#include "brask/launcher/global_lua_env.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_stack.h"

#if BRASK_HAS_LUA_MODULES
#include "engine/script/modules/lua_modules.h"
#endif

using engine::script::ClassBinder;
using engine::script::LuaTable;

namespace global_lua_env_detail {

void DefinePlatformFlags(engine::script::LuaEnv& env) {
  lua_State* L = env.L();
  const int top = lua_gettop(L);
  // lua_getglobal pushes a value even when it is not a table, so the early return restores the
  // stack too.
  if (lua_getglobal(L, "_G") != LUA_TTABLE) {
    lua_settop(L, top);
    return;
  }
  // Fixed at build time: an Android release build.
  static const std::pair<const char*, bool> kFlags[] = {
      {"UNITY_EDITOR", false}, {"UNITY_DEBUG", false},   {"UNITY_ANDROID", true},
      {"UNITY_IPHONE", false}, {"UNITY_HARMONY", false}, {"RESOURCE_CHECK", false},
  };
  for (auto& [name, value] : kFlags) {
    lua_pushstring(L, name);
    lua_pushboolean(L, value);
    // The raw set bypasses a __newindex on _G. It finds _G at -3 under the name and value and pops
    // both, leaving _G on top for the next flag.
    lua_rawset(L, -3);
  }
  lua_settop(L, top);
}

// Globals the main chunk assigns land in this table rather than in _G, while names it lacks are
// read through __index. A main script's "update" therefore stays out of the global table.
LuaTable NewMainTable(engine::script::LuaEnv& env, GlobalLuaEnv* owner) {
  lua_State* L = env.L();
  const int top = lua_gettop(L);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushglobaltable(L);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  engine::script::LuaConv<GlobalLuaEnv*>::Push(L, owner);
  lua_setfield(L, -2, "self");
  // The registry reference keeps the table alive once lua_settop drops it from the stack.
  LuaTable main(engine::script::MakeRef(L, -1));
  lua_settop(L, top);
  return main;
}

void RegisterBuiltins(engine::script::LuaEnv& env) {
#if BRASK_HAS_LUA_MODULES
  env.AddBuiltin("pb", &luaopen_pb);
  env.AddBuiltin("rapidjson", &luaopen_rapidjson);
#else
  (void)env;
#endif
}

}  // namespace global_lua_env_detail

namespace {

// Pushes exactly one value in each branch; ToArray's lua_rawseti relies on that to find its table
// at -2.
void PushValue(lua_State* L, const engine::script::LuaValue& v) {
  using engine::script::LuaType;
  switch (v.type) {
    case LuaType::Boolean: lua_pushboolean(L, v.boolean); break;
    // Integers and floats are pushed separately so that an integer 3 does not come back as 3.0.
    case LuaType::Number:
      if (v.isInteger) lua_pushinteger(L, v.integer);
      else lua_pushnumber(L, v.number);
      break;
    // The explicit length preserves zero bytes inside the string.
    case LuaType::String: lua_pushlstring(L, v.text.data(), v.text.size()); break;
    default:
      // Values held by reference are fetched from the registry; nil and an empty or dead reference
      // both end up as nil, which keeps the later positions unshifted.
      if (!v.ref.empty() && v.ref.alive()) lua_rawgeti(L, LUA_REGISTRYINDEX, v.ref.ref());
      else lua_pushnil(L);
  }
}

// The results of a chunk as the array scripts get back (1-based, holes kept by "n").
LuaTable ToArray(const GlobalLuaEnv::LuaValues& values) {
  engine::script::LuaEnv* env = GlobalLuaEnv::Instance().LuaEnv();
  // Without a live state there is nowhere to build a table, so the caller gets an empty handle.
  if (!env || env->disposed()) return LuaTable();
  lua_State* L = env->L();
  const int top = lua_gettop(L);
  // Sized for the results plus the one "n" field. Results 7, nil, "a" become t[1] = 7, t[3] = "a"
  // and n = 3, where the length operator alone could not be relied on to give 3.
  lua_createtable(L, static_cast<int>(values.size()), 1);
  for (size_t i = 0; i < values.size(); ++i) {
    PushValue(L, values[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_pushinteger(L, static_cast<lua_Integer>(values.size()));
  lua_setfield(L, -2, "n");
  LuaTable t(engine::script::MakeRef(L, -1));
  lua_settop(L, top);
  return t;
}

// Serves as the whole body of the bound Initialize and Destroy: the exception leaves before the
// environment is touched, and its text names the refused method.
[[noreturn]] void RefuseFromScript(const char* what) {
  throw engine::script::ScriptError(std::string("GlobalLuaEnv.") + what +
                                    " cannot be called from a script running in the environment");
}

}  // namespace

void BindGlobalLuaEnv() {
  // The environment object is opaque to scripts: they pass it back to GetRawLFromEnv.
  ClassBinder<engine::script::LuaEnv>("XLua", "LuaEnv");
  ClassBinder<GlobalLuaEnv>("", "GlobalLuaEnv")
      // A script runs inside the one environment: replacing or closing it from there would free
      // the state under the running call.
      .Method("Initialize", [](GlobalLuaEnv&) { RefuseFromScript("Initialize"); })
      .Method("LoadMain", &GlobalLuaEnv::LoadMain)
      .Method("DoString", [](GlobalLuaEnv& g, const std::string& chunk, const std::string& name, LuaTable env) {
        return ToArray(g.DoString(chunk, name, env));
      })
      .Method("DoString", [](GlobalLuaEnv& g, const std::string& chunk, const std::string& name) {
        // The shorter overloads exist so that DoString's own default arguments apply: the global
        // table here, and also the chunk name "chunk" when only the text is given.
        return ToArray(g.DoString(chunk, name));
      })
      .Method("DoString", [](GlobalLuaEnv& g, const std::string& chunk) { return ToArray(g.DoString(chunk)); })
      .Method("Require", [](GlobalLuaEnv& g, const std::string& path) {
        auto results = g.Require(path);
        // Scripts can tell failure from an empty result: a missing file or script error gives an
        // empty handle, while a chunk that returned nothing gives a table with n = 0.
        return results ? ToArray(*results) : LuaTable();
      })
      .Method("Tick", &GlobalLuaEnv::Tick)
      .Method("ForceGC", &GlobalLuaEnv::ForceGC)
      .Method("Destroy", [](GlobalLuaEnv&) { RefuseFromScript("Destroy"); })
      .Method("GetRawLuaL", &GlobalLuaEnv::GetRawLuaL)
      .Property("LuaEnv", [](GlobalLuaEnv& g) { return g.LuaEnv(); })
      .StaticMethod("GetRawLFromEnv", [](const engine::script::LuaEnv* env) { return GlobalLuaEnv::GetRawLFromEnv(env); });
  ClassBinder<Wexa::Brask::Singleton<GlobalLuaEnv>>::Generic("Wexa.Brask", "Singleton", {"GlobalLuaEnv"})
      .StaticProperty("Instance", []() -> GlobalLuaEnv* { return &GlobalLuaEnv::Instance(); });
}
