// libFuzzer entry: arbitrary bytes through pb.decode (every message type of the test schemas,
// under the option sets scripts use) and pb.slice reads. A decode may refuse the input with a
// Lua error; any read outside it, or a crash, is a sanitizer report.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/script/modules/lua_modules.h"

namespace {

constexpr const char* kScript = R"(
  local input, selector = ...
  local types = {'brask.test.AllTypes', 'brask.test.Inner', 'brask.legacy.Settings', 'brask.test.AllTypes.MIntMsgEntry'}
  local options = {
    {'auto_default_values', 'enum_as_name', 'int64_as_number', 'disable_hooks'},
    {'use_default_values', 'enum_as_value', 'int64_as_string', 'decode_default_array', 'decode_default_message'},
    {'use_default_metatable', 'int64_as_hexstring', 'enable_hooks', 'no_decode_default_message'},
    {'no_default_values', 'no_decode_default_array'},
  }
  for _, name in ipairs(options[selector % #options + 1]) do pb.option(name) end
  local ok, t = pcall(pb.decode, types[(selector >> 2) % #types + 1], input)
  if ok and type(t) == 'table' then pcall(pb.encode, types[(selector >> 2) % #types + 1], t) end
  local s = pb.slice.new(input)
  while #s > 0 do
    local ok, v = pcall(s.unpack, s, 'v')
    if not ok or v == nil or not pcall(s.unpack, s, 's') then break end
  end
)";

lua_State* State() {
  static lua_State* L = [] {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    luaL_requiref(state, "pb", luaopen_pb, 1);
    lua_getfield(state, -1, "loadfile");
    lua_pushstring(state, BRASK_PB_TEST_DESCRIPTORS);
    lua_call(state, 1, 1);
    if (!lua_toboolean(state, -1)) std::abort();
    lua_settop(state, 0);
    lua_getglobal(state, "pb");
    lua_getfield(state, -1, "hook");
    lua_pushliteral(state, "brask.test.Inner");
    luaL_loadstring(state, "local t = ... t.hooked = true");
    lua_call(state, 2, 0);
    lua_settop(state, 0);
    if (luaL_loadstring(state, kScript) != LUA_OK) std::abort();
    lua_setfield(state, LUA_REGISTRYINDEX, "fuzz.script");
    return state;
  }();
  return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = State();
  uint8_t selector = size > 0 ? data[0] : 0;
  lua_getfield(L, LUA_REGISTRYINDEX, "fuzz.script");
  lua_pushlstring(L, reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  lua_pushinteger(L, selector);
  if (lua_pcall(L, 2, 0, 0) != LUA_OK) std::abort();  // the script itself catches every pb error
  lua_settop(L, 0);
  return 0;
}
