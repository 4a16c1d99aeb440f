// The "rapidjson" Lua module: decode, encode, load, dump, null, the object/array marks, and the
// Document and schema classes (json_document_lua.cpp).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/script/modules/json_document_lua.h"
#include "engine/script/modules/json_lua.h"
#include "engine/script/modules/lua_file.h"
#include "engine/script/modules/lua_guard.h"
#include "engine/script/modules/lua_modules.h"

namespace engine::script::json {
namespace {

constexpr const char* kStateMeta = "brask.rapidjson.state";

// Lua owns the memory of the userdata, so only the destructor runs here and the block itself is
// freed by the collector.
int StateGc(lua_State* L) {
  static_cast<JsonState*>(lua_touserdata(L, 1))->~JsonState();
  return 0;
}

EncodeOptions OptionsAt(lua_State* L, int index) {
  EncodeOptions options;
  if (lua_isnoneornil(L, index)) return options;
  luaL_checktype(L, index, LUA_TTABLE);
  lua_getfield(L, index, "pretty");
  options.pretty = lua_toboolean(L, -1) != 0;
  lua_getfield(L, index, "sort_keys");
  options.sortKeys = lua_toboolean(L, -1) != 0;
  lua_getfield(L, index, "empty_table_as_array");
  options.emptyTableAsArray = lua_toboolean(L, -1) != 0;
  if (lua_getfield(L, index, "max_depth") != LUA_TNIL) {
    int exact = 0;
    lua_Integer depth = lua_tointegerx(L, -1, &exact);
    if (!exact) luaL_error(L, "option 'max_depth' must be an integer");
    options.maxDepth = static_cast<int>(depth < 0 ? 0 : depth > kMaxDepth ? kMaxDepth : depth);
  }
  lua_pop(L, 4);
  return options;
}

int LuaDecode(lua_State* L) {
  std::size_t n = 0;
  const char* text = luaL_checklstring(L, 1, &n);
  // Dropping extra arguments puts the state at slot 2, the index given to ReleaseState. The string
  // stays at slot 1, which keeps text valid while Decode reads it.
  lua_settop(L, 1);
  JsonState& state = AcquireState(L);
  int pushed = Decode(L, state, text, n);
  ReleaseState(L, 2);
  return pushed;
}

// Encodes the value at 1 into the call's state and hands it to `use`. A refused value raises
// "rapidjson.encode: reason" (encode), or gives false and the reason (dump), once the state is
// given back.
template <class Use>
int WithEncoded(lua_State* L, const EncodeOptions& options, bool raise, Use use) {
  JsonState& state = AcquireState(L);
  int slot = lua_gettop(L);
  if (const char* error = EncodeToBuffer(L, state, 1, options)) {
    char message[sizeof state.error];
    std::snprintf(message, sizeof message, "%s", error);
    ReleaseState(L, slot);
    if (raise) return luaL_error(L, "rapidjson.encode: %s", message);
    lua_pushboolean(L, 0);
    lua_pushstring(L, message);
    return 2;
  }
  int pushed = use(state);
  ReleaseKeptBuffer(state);
  ReleaseState(L, slot);
  return pushed;
}

int LuaEncode(lua_State* L) {
  luaL_checkany(L, 1);
  EncodeOptions options = OptionsAt(L, 2);
  lua_settop(L, 2);
  return WithEncoded(L, options, true, [L](JsonState& state) {
    lua_pushlstring(L, state.buffer.GetString(), state.buffer.GetSize());
    return 1;
  });
}

int LuaLoad(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  // A return of 2 means both pushed values are this function's results. Otherwise the file's bytes
  // are at slot 2 and must stay there while text is in use.
  if (engine::lua_modules::PushFileBytes(L, path, false) == 2) return 2;
  std::size_t n = 0;
  const char* text = lua_tolstring(L, 2, &n);
  // Editors on some systems start UTF-8 files with a byte-order mark.
  std::size_t skip = ByteOrderMarkLength(text, n);
  JsonState& state = AcquireState(L);
  // With a mark present, a 10-byte file is decoded from byte 3 with length 7.
  int pushed = Decode(L, state, text + skip, n - skip, skip);
  ReleaseState(L, 3);
  return pushed;
}

// Writes through a temporary sibling and a rename so that a failed write keeps the old file.
bool WriteFileAtomically(const char* path, const char* data, std::size_t size) {
  char temp[4096];
  // snprintf returns the length it needed without the terminator, so a result equal to the buffer
  // size already means truncation. The longest path that fits is 4091 characters: 4091 + 4 for
  // ".tmp" + 1 for the terminator = 4096.
  if (std::snprintf(temp, sizeof temp, "%s.tmp", path) >= static_cast<int>(sizeof temp)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::FILE* f = std::fopen(temp, "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // The calls stand before "&& ok" so that flush and close run even after a short write. Otherwise
  // the file handle would leak.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok && std::rename(temp, path) == 0) return true;
  // remove can change errno, and the caller builds its message from the first failure.
  int saved = errno;
  std::remove(temp);
  errno = saved;
  return false;
}

}  // namespace

// Pushes true, or false and a message, and returns how many values it pushed. errno is read before
// any Lua call, since those may allocate and overwrite it.
int PushWriteResult(lua_State* L, const char* path, const char* data, std::size_t size) {
  if (!WriteFileAtomically(path, data, size)) {
    int saved = errno;
    lua_pushboolean(L, 0);
    lua_pushfstring(L, "cannot write '%s': %s", path, std::strerror(saved));
    return 2;
  }
  lua_pushboolean(L, 1);
  return 1;
}

std::size_t ByteOrderMarkLength(const char* text, std::size_t length) {
  return length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// Takes the spare state out of the shared table and leaves its userdata on top of the stack, which
// is then the only thing keeping it alive. A nested call finds the slot empty and gets its own
// state, so two calls never write to one buffer. The caller must keep the userdata on the stack
// until ReleaseState.
JsonState& AcquireState(lua_State* L) {
  if (lua_rawgeti(L, lua_upvalueindex(kStateUpvalue), 1) == LUA_TUSERDATA) {
    lua_pushnil(L);
    lua_rawseti(L, lua_upvalueindex(kStateUpvalue), 1);
    return *static_cast<JsonState*>(lua_touserdata(L, -1));
  }
  lua_pop(L, 1);
  void* memory = lua_newuserdatauv(L, sizeof(JsonState), 0);
  // The metatable comes after construction, so StateGc cannot run on memory that holds no
  // JsonState.
  auto* state = new (memory) JsonState();
  // Nothing that can fail runs between construction and the __gc going on.
  luaL_setmetatable(L, kStateMeta);
  return *state;
}

// Leaves the stack as it was, so results already pushed stay on top. After nested calls the state
// released last becomes the spare, and the one it replaces is left to the collector.
void ReleaseState(lua_State* L, int index) {
  lua_pushvalue(L, index);
  lua_rawseti(L, lua_upvalueindex(kStateUpvalue), 1);
}

namespace {

int LuaDump(lua_State* L) {
  luaL_checkany(L, 1);
  const char* path = luaL_checkstring(L, 2);
  EncodeOptions options = OptionsAt(L, 3);
  lua_settop(L, 3);
  return WithEncoded(L, options, false, [L, path](JsonState& state) {
    int pushed = PushWriteResult(L, path, state.buffer.GetString(), state.buffer.GetSize());
    state.buffer.Clear();
    return pushed;
  });
}

// Marks t (or a new table) as a JSON object or array. A table with a metatable of its own gets
// the mark in that metatable.
int MarkTable(lua_State* L, int metaUpvalue, const char* kind) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  // A table carrying one of the two shared marks gets the other metatable instead of an edited
  // one. For array(object()), editing the shared object metatable would turn every table marked as
  // an object into an array.
  if (!lua_getmetatable(L, 1) || lua_rawequal(L, -1, lua_upvalueindex(kObjectMetaUpvalue)) ||
      lua_rawequal(L, -1, lua_upvalueindex(kArrayMetaUpvalue))) {
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(metaUpvalue));
    lua_setmetatable(L, 1);
  } else {
    // The field is written into the existing metatable, so other tables that use the same
    // metatable carry the mark too.
    lua_pushstring(L, kind);
    lua_setfield(L, -2, kTypeField);
    lua_settop(L, 1);
  }
  return 1;
}

int LuaObject(lua_State* L) { return MarkTable(L, kObjectMetaUpvalue, "object"); }
int LuaArray(lua_State* L) { return MarkTable(L, kArrayMetaUpvalue, "array"); }

int IsMarked(lua_State* L, const char* kind) {
  bool marked = false;
  if (lua_type(L, 1) == LUA_TTABLE && lua_getmetatable(L, 1)) {
    // The raw read ignores any __index of the metatable itself, so only a mark stored directly in
    // it counts. Values that are not tables give false, not an error.
    lua_pushstring(L, kTypeField);
    lua_rawget(L, -2);
    marked = lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), kind) == 0;
  }
  lua_pushboolean(L, marked);
  return 1;
}

int LuaIsObject(lua_State* L) { return IsMarked(L, "object"); }
int LuaIsArray(lua_State* L) { return IsMarked(L, "array"); }

void PushMarkMeta(lua_State* L, const char* kind) {
  lua_createtable(L, 0, 1);
  lua_pushstring(L, kind);
  lua_setfield(L, -2, kTypeField);
}

}  // namespace
}  // namespace engine::script::json

extern "C" int luaopen_rapidjson(lua_State* L) {
  using namespace engine::script::json;
  using engine::script::Guarded;
  static const luaL_Reg functions[] = {
      {"decode", Guarded<LuaDecode>},
      {"encode", Guarded<LuaEncode>},
      {"load", Guarded<LuaLoad>},
      {"dump", Guarded<LuaDump>},
      {"object", Guarded<LuaObject>},
      {"array", Guarded<LuaArray>},
      {"isobject", Guarded<LuaIsObject>},
      {"isarray", Guarded<LuaIsArray>},
      {"Document", Guarded<LuaDocument>},
      {"SchemaDocument", Guarded<LuaSchemaDocument>},
      {"SchemaValidator", Guarded<LuaSchemaValidator>},
      {nullptr, nullptr},
  };
  // This only creates a table of the right size. The functions go in later, once their upvalues
  // are on the stack.
  luaL_newlibtable(L, functions);
  // The call returns 0 if the metatable is already in the registry, as when the module is opened
  // again in the same state. It pushes the table either way, hence the pop outside the if.
  if (luaL_newmetatable(L, kStateMeta)) {
    lua_pushcfunction(L, StateGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_pop(L, 1);
  // The three tables pushed from here become upvalues 1 to 3 of every function, so their order
  // must match the k...Upvalue constants. All functions share the same tables, and thus one spare
  // state.
  lua_createtable(L, 1, 0);  // the spare state, made by the first call
  PushMarkMeta(L, "object");
  PushMarkMeta(L, "array");
  RegisterDocumentClasses(L, 3);
  luaL_setfuncs(L, functions, 3);
  // A null light userdata is a real value, unlike nil, so it can be stored in a table field and
  // compares equal to itself everywhere.
  lua_pushlightuserdata(L, nullptr);
  lua_setfield(L, -2, "null");
  lua_pushliteral(L, "rapidjson");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, "scm");
  lua_setfield(L, -2, "_VERSION");
  return 1;
}
