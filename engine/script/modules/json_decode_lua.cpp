// JSON text to Lua values, straight from rapidjson's SAX reader (no DOM in between).
#include <rapidjson/error/en.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/script/modules/json_lua.h"

namespace engine::script::json {
namespace {

enum class Abort { None, TooDeep, NoStack };

// Builds the value on the Lua stack: each open container sits on the stack, an object's pending
// key above it. Returning false stops the reader.
struct LuaHandler {
  lua_State* L;
  lua_Integer* arrayIndex;
  int depth = 0;
  Abort abort = Abort::None;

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
    if (depth >= kMaxDepth) {
      abort = Abort::TooDeep;
      return false;
    }
    if (!lua_checkstack(L, 4)) {
      abort = Abort::NoStack;
      return false;
    }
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
  bool Int(int i) {
    lua_pushinteger(L, i);
    return Add();
  }
  bool Uint(unsigned u) {
    lua_pushinteger(L, static_cast<lua_Integer>(u));
    return Add();
  }
  bool Int64(int64_t i) {
    lua_pushinteger(L, static_cast<lua_Integer>(i));
    return Add();
  }
  bool Uint64(uint64_t u) {
    // Beyond int64 a Lua integer would wrap; a float keeps the magnitude.
    if (u <= static_cast<uint64_t>(std::numeric_limits<lua_Integer>::max())) {
      lua_pushinteger(L, static_cast<lua_Integer>(u));
    } else {
      lua_pushnumber(L, static_cast<lua_Number>(u));
    }
    return Add();
  }
  bool Double(double d) {
    lua_pushnumber(L, d);
    return Add();
  }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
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

constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

int Fail(lua_State* L, int base, const char* message, std::size_t offset) {
  lua_settop(L, base);
  lua_pushnil(L);
  // rapidjson's messages end with a full stop; the offset follows the message.
  std::size_t n = std::strlen(message);
  if (n > 0 && message[n - 1] == '.') --n;
  lua_pushlstring(L, message, n);
  lua_pushfstring(L, "%s at offset %I", lua_tostring(L, -1), static_cast<lua_Integer>(offset));
  lua_remove(L, -2);
  return 2;
}

}  // namespace

int Decode(lua_State* L, JsonState& state, const char* text, std::size_t length) {
  int base = lua_gettop(L);
  LuaHandler handler{L, state.arrayIndex};
  // Lua strings end in a NUL, which the string stream reads as the end of input.
  rapidjson::StringStream stream(text);
  rapidjson::ParseResult result = state.reader.Parse<kParseFlags>(stream, handler);
  if (result.IsError()) {
    switch (handler.abort) {
      case Abort::TooDeep:
        return Fail(L, base, "nesting deeper than 1000 levels", result.Offset());
      case Abort::NoStack:
        return Fail(L, base, "Lua stack overflow", result.Offset());
      case Abort::None:
        break;
    }
    if (result.Code() == rapidjson::kParseErrorDocumentEmpty && stream.Tell() < length) {
      return Fail(L, base, "unexpected NUL character", stream.Tell());
    }
    return Fail(L, base, rapidjson::GetParseError_En(result.Code()), result.Offset());
  }
  if (stream.Tell() != length) {
    // Only an embedded NUL stops the reader early on a valid document.
    return Fail(L, base, "unexpected NUL character", stream.Tell());
  }
  return 1;
}

}  // namespace engine::script::json
