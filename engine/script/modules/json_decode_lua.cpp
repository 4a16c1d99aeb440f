// JSON text to Lua values, straight from rapidjson's SAX reader (no DOM in between).
#include <cstdint>
#include <cstring>

#include "engine/script/modules/json_lua.h"
#include "engine/script/modules/json_reader.h"

namespace engine::script::json {
namespace {

// Builds the value on the Lua stack: each open container sits on the stack, an object's pending
// key above it. Returning false stops the reader (the checked handler bounds the depth).
struct LuaHandler {
  lua_State* L;
  lua_Integer* arrayIndex;
  int depth = 0;

  bool Add() {
    if (depth == 0) return true;
    lua_Integer& next = arrayIndex[depth];
    if (next < 0) {
      lua_rawset(L, -3);
    } else {
      lua_rawseti(L, -2, ++next);
    }
    return true;
  }
  bool Open(lua_Integer index, int meta) {
    if (depth >= kMaxDepth || !lua_checkstack(L, 4)) return false;
    lua_createtable(L, 0, 0);
    lua_pushvalue(L, lua_upvalueindex(meta));
    lua_setmetatable(L, -2);
    arrayIndex[++depth] = index;
    return true;
  }
  bool Close() {
    --depth;
    return Add();
  }

  bool Null() {
    lua_pushlightuserdata(L, nullptr);
    return Add();
  }
  bool Bool(bool b) {
    lua_pushboolean(L, b);
    return Add();
  }
  bool Int64(int64_t i) {
    lua_pushinteger(L, static_cast<lua_Integer>(i));
    return Add();
  }
  bool Double(double d) {
    lua_pushnumber(L, d);
    return Add();
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    lua_pushlstring(L, s, n);
    return Add();
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    lua_pushlstring(L, s, n);
    return true;
  }
  bool StartObject() { return Open(-1, kObjectMetaUpvalue); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(0, kArrayMetaUpvalue); }
  bool EndArray(rapidjson::SizeType) { return Close(); }
};

// Replaces what was pushed since `base` with nil and "Message. (N)", N the byte offset.
int PushReadError(lua_State* L, int base, const ReadError& error, std::size_t offsetBase) {
  lua_settop(L, base);
  lua_pushnil(L);
  lua_pushfstring(L, "%s (%I)", error.message, static_cast<lua_Integer>(error.offset + offsetBase));
  return 2;
}

}  // namespace

int Decode(lua_State* L, JsonState& state, const char* text, std::size_t length, std::size_t offsetBase) {
  int base = lua_gettop(L);
  LuaHandler sink{L, state.arrayIndex};
  BoundedStream stream(text, length);
  CheckedHandler<LuaHandler> handler(sink);
  ReadError error{};
  if (!ReadJson(state.reader, length, handler, stream, error, "Lua stack overflow.")) {
    return PushReadError(L, base, error, offsetBase);
  }
  return 1;
}

}  // namespace engine::script::json
