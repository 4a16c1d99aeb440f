#pragma once
// A bare Lua state with the built-in modules opened as globals `rapidjson` and `pb`, and small
// helpers to run chunks and move bytes in and out.
#include <lua.hpp>

#include <optional>
#include <string>

#include "engine/script/modules/lua_modules.h"

class LuaTestState {
 public:
  LuaTestState() : L_(luaL_newstate()) {
    luaL_openlibs(L_);
    luaL_requiref(L_, "rapidjson", luaopen_rapidjson, 1);
    luaL_requiref(L_, "pb", luaopen_pb, 1);
    lua_settop(L_, 0);
  }
  ~LuaTestState() { lua_close(L_); }
  LuaTestState(const LuaTestState&) = delete;
  LuaTestState& operator=(const LuaTestState&) = delete;

  lua_State* get() const { return L_; }

  // Runs a chunk; returns its error message, or nothing when it succeeded.
  std::optional<std::string> Run(const std::string& code) {
    lua_settop(L_, 0);
    if (luaL_loadbuffer(L_, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L_, 0, 1, 0) != LUA_OK) {
      std::string message = lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "(non-text error)";
      lua_settop(L_, 0);
      return message;
    }
    return std::nullopt;
  }

  // The bytes of `return <expression>` (tostring for non-strings), or "error: ..." when it fails.
  std::string Eval(const std::string& expression) {
    if (auto error = Run("local v = " + expression + "\nreturn type(v) == 'string' and v or tostring(v)")) {
      return "error: " + *error;
    }
    std::size_t n = 0;
    const char* s = lua_tolstring(L_, -1, &n);
    std::string out(s, n);
    lua_settop(L_, 0);
    return out;
  }

  // The error message of a chunk that must fail, or "(no error)".
  std::string Error(const std::string& code) { return Run(code).value_or("(no error)"); }

  void SetString(const char* name, const std::string& bytes) {
    lua_pushlstring(L_, bytes.data(), bytes.size());
    lua_setglobal(L_, name);
  }

 private:
  lua_State* L_;
};
