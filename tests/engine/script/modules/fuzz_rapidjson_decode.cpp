// libFuzzer entry: arbitrary bytes through rapidjson.decode and Document:parse. Whatever
// decodes must encode, read back the same, and read the same through a Document. Any read
// outside the input is a sanitizer report (a Lua string is allocated at its exact size).
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/script/modules/lua_modules.h"

namespace {

constexpr const char* kCheck = R"(
local rapidjson = ...
local function canonical(v) return rapidjson.encode(v, {sort_keys = true}) end
return function(text)
  local v, err = rapidjson.decode(text)
  local doc = rapidjson.Document()
  local parsed, why = doc:parse(text)
  if v == nil then
    assert(type(err) == "string" and err:match("%. %(%d+%)$"), err)
    assert(parsed == false and why == err, "Document read what decode refused")
    return
  end
  assert(parsed == true, why)
  local text1 = canonical(v)
  assert(canonical(rapidjson.decode(text1)) == text1, "round trip changed " .. text1)
  assert(canonical(doc:get("")) == text1, "Document differs from decode")
end
)";

lua_State* NewState() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, kCheck) != LUA_OK) std::abort();
  luaL_requiref(L, "rapidjson", luaopen_rapidjson, 0);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_setfield(L, LUA_REGISTRYINDEX, "check");
  lua_settop(L, 0);
  return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static lua_State* L = NewState();
  lua_getfield(L, LUA_REGISTRYINDEX, "check");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "check failed: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
