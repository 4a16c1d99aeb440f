// The "pb" Lua module: schema loading and queries, options, encode and decode.
#include <cstring>
#include <new>
#include <string_view>

#include "engine/script/modules/lua_file.h"
#include "engine/script/modules/lua_guard.h"
#include "engine/script/modules/lua_modules.h"
#include "engine/script/modules/pb_lua.h"

namespace engine::script::pb {
namespace {

// One schema per Lua state, however many times the module is opened.
constexpr const char* kStateKey = "brask.pb.state";
constexpr const char* kStateMeta = "brask.pb.state.meta";

// A large message's buffer is not kept between calls.
constexpr std::size_t kKeptBufferSize = 1 << 20;

PbState& StateOf(lua_State* L) { return *static_cast<PbState*>(lua_touserdata(L, lua_upvalueindex(1))); }

int StateGc(lua_State* L) {
  static_cast<PbState*>(lua_touserdata(L, 1))->~PbState();
  return 0;
}

// Pushes the table of type name -> plan, renewed whenever the schema dropped its plans.
void PushCache(lua_State* L, PbState& state) {
  if (state.cachedGeneration != state.schema.generation()) {
    lua_newtable(L);
    lua_setiuservalue(L, lua_upvalueindex(1), 1);
    state.cachedGeneration = state.schema.generation();
  }
  lua_getiuservalue(L, lua_upvalueindex(1), 1);
}

const MessagePlan* CheckMessage(lua_State* L, int arg) {
  std::size_t n = 0;
  const char* name = luaL_checklstring(L, arg, &n);
  PbState& state = StateOf(L);
  PushCache(L, state);
  lua_pushvalue(L, arg);
  if (lua_rawget(L, -2) == LUA_TLIGHTUSERDATA) {
    const auto* plan = static_cast<const MessagePlan*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return plan;
  }
  lua_pop(L, 1);
  const MessagePlan* plan = state.schema.FindMessage(std::string_view(name, n));
  if (plan == nullptr) {
    luaL_error(L, "pb: unknown message type '%s'", name);
    return nullptr;
  }
  lua_pushvalue(L, arg);
  lua_pushlightuserdata(L, const_cast<MessagePlan*>(plan));
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return plan;
}

std::string_view CheckName(lua_State* L, int arg) {
  std::size_t n = 0;
  const char* s = luaL_checklstring(L, arg, &n);
  return {s, n};
}


int LoadBytes(lua_State* L, const char* data, std::size_t size) {
  PbState& state = StateOf(L);
  if (state.schema.Load(data, size)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushboolean(L, 0);
  lua_pushstring(L, state.schema.LastError().c_str());
  return 2;
}

int LuaLoad(lua_State* L) {
  std::size_t n = 0;
  const char* data = luaL_checklstring(L, 1, &n);
  return LoadBytes(L, data, n);
}

int LuaLoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (engine::lua_modules::PushFileBytes(L, path, true) == 2) return 2;
  std::size_t n = 0;
  const char* data = lua_tolstring(L, 2, &n);
  return LoadBytes(L, data, n);
}

int LuaClear(lua_State* L) {
  PbState& state = StateOf(L);
  if (lua_isnoneornil(L, 1)) {
    state.schema.Clear();
  } else {
    state.schema.Hide(CheckName(L, 1));
  }
  return 0;
}

int LuaEncode(lua_State* L) {
  const MessagePlan* plan = CheckMessage(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  PbState& state = StateOf(L);
  EncodeMessage(L, state, *plan, 2);
  lua_pushlstring(L, reinterpret_cast<const char*>(state.buffer.data()), state.buffer.size());
  if (state.buffer.capacity() > kKeptBufferSize) state.buffer.Release();
  return 1;
}

int LuaDecode(lua_State* L) {
  const MessagePlan* plan = CheckMessage(L, 1);
  std::size_t n = 0;
  const char* data = lua_isnoneornil(L, 2) ? "" : luaL_checklstring(L, 2, &n);
  if (lua_isnoneornil(L, 3)) {
    lua_settop(L, 2);
    lua_createtable(L, 0, plan->sizeHint);
  } else {
    luaL_checktype(L, 3, LUA_TTABLE);
    lua_settop(L, 3);
  }
  DecodeMessage(L, StateOf(L), *plan, reinterpret_cast<const uint8_t*>(data), n);
  return 1;
}

int LuaDefaults(lua_State* L) {
  const MessagePlan* plan = CheckMessage(L, 1);
  lua_newtable(L);
  SetDefaults(L, StateOf(L).options, *plan, -1);
  return 1;
}

int PushType(lua_State* L, const TypeInfo& t) {
  if (t.message != nullptr) {
    lua_pushfstring(L, ".%s", t.message->full_name().c_str());
    lua_pushstring(L, t.message->name().c_str());
    lua_pushliteral(L, "message");
  } else {
    lua_pushfstring(L, ".%s", t.enumeration->full_name().c_str());
    lua_pushstring(L, t.enumeration->name().c_str());
    lua_pushliteral(L, "enum");
  }
  return 3;
}

int LuaType(lua_State* L) {
  TypeInfo t = StateOf(L).schema.FindType(CheckName(L, 1));
  if (t.message == nullptr && t.enumeration == nullptr) return 0;
  return PushType(L, t);
}

// Iterator over a snapshot of (name, basename, kind) triples.
int TypesStep(lua_State* L) {
  lua_Integer i = lua_tointeger(L, lua_upvalueindex(2));
  if (lua_rawgeti(L, lua_upvalueindex(1), 3 * i + 1) == LUA_TNIL) return 0;
  lua_rawgeti(L, lua_upvalueindex(1), 3 * i + 2);
  lua_rawgeti(L, lua_upvalueindex(1), 3 * i + 3);
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(2));
  return 3;
}

int LuaTypes(lua_State* L) {
  lua_newtable(L);
  {
    std::vector<TypeInfo> types = StateOf(L).schema.Types();
    lua_Integer n = 0;
    for (const TypeInfo& t : types) {
      PushType(L, t);
      lua_rawseti(L, -4, n + 3);
      lua_rawseti(L, -3, n + 2);
      lua_rawseti(L, -2, n + 1);
      n += 3;
    }
  }
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, TypesStep, 2);
  return 1;
}

const char* LabelName(const FieldDescriptor* f) {
  switch (f->label()) {
    case FieldDescriptor::LABEL_REQUIRED:
      return "required";
    case FieldDescriptor::LABEL_REPEATED:
      return "repeated";
    default:
      return "optional";
  }
}

// name, number, type name, declared default (or nil), label
int PushField(lua_State* L, const FieldDescriptor* f) {
  lua_pushstring(L, f->name().c_str());
  lua_pushinteger(L, f->number());
  if (f->message_type() != nullptr) {
    lua_pushfstring(L, ".%s", f->message_type()->full_name().c_str());
  } else if (f->enum_type() != nullptr) {
    lua_pushfstring(L, ".%s", f->enum_type()->full_name().c_str());
  } else {
    lua_pushstring(L, FieldDescriptor::TypeName(f->type()));
  }
  if (!f->has_default_value() || PushDefault(L, StateOf(L).options, f) == 0) lua_pushnil(L);
  lua_pushstring(L, LabelName(f));
  return 5;
}

const Descriptor* FindMessageDescriptor(lua_State* L, int arg) {
  return StateOf(L).schema.FindType(CheckName(L, arg)).message;
}

int LuaField(lua_State* L) {
  const Descriptor* d = FindMessageDescriptor(L, 1);
  if (d == nullptr) return 0;
  const FieldDescriptor* f = nullptr;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    f = d->FindFieldByNumber(static_cast<int>(luaL_checkinteger(L, 2)));
  } else {
    std::string_view name = CheckName(L, 2);
    f = d->FindFieldByName(std::string(name));
  }
  return f == nullptr ? 0 : PushField(L, f);
}

// Looks the type up again at every step, so a reload in between ends the walk cleanly.
int FieldsStep(lua_State* L) {
  lua_Integer i = lua_tointeger(L, lua_upvalueindex(3));
  const Descriptor* d = FindMessageDescriptor(L, lua_upvalueindex(2));
  if (d == nullptr || i >= d->field_count()) return 0;
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(3));
  return PushField(L, d->field(static_cast<int>(i)));
}

int LuaFields(lua_State* L) {
  CheckName(L, 1);
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, Guarded<FieldsStep>, 3);
  return 1;
}

int LuaEnum(lua_State* L) {
  const EnumPlan* e = StateOf(L).schema.FindEnum(CheckName(L, 1));
  if (e == nullptr) return 0;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    int exact = 0;
    lua_Integer n = lua_tointegerx(L, 2, &exact);
    if (!exact || n < INT32_MIN || n > INT32_MAX) return 0;
    const std::string* name = e->NameOf(static_cast<int32_t>(n));
    if (name == nullptr) return 0;
    lua_pushstring(L, name->c_str());
    return 1;
  }
  int32_t number = 0;
  if (!e->NumberOf(CheckName(L, 2), &number)) return 0;
  lua_pushinteger(L, number);
  return 1;
}

int LuaOption(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  CodecOptions& o = StateOf(L).options;
  struct Switch {
    const char* name;
    bool CodecOptions::*flag;
    bool value;
  };
  static const Switch switches[] = {
      {"enum_as_name", &CodecOptions::enumAsName, true},
      {"enum_as_value", &CodecOptions::enumAsName, false},
      {"int64_as_number", &CodecOptions::int64AsString, false},
      {"int64_as_string", &CodecOptions::int64AsString, true},
      {"use_default_values", &CodecOptions::useDefaultValues, true},
      {"no_default_values", &CodecOptions::useDefaultValues, false},
  };
  for (const Switch& s : switches) {
    if (std::strcmp(s.name, name) == 0) {
      o.*s.flag = s.value;
      lua_pushboolean(L, 1);
      return 1;
    }
  }
  lua_pushboolean(L, 0);
  lua_pushfstring(L, "unknown option '%s'", name);
  return 2;
}

void PushState(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, kStateKey) == LUA_TUSERDATA) return;
  lua_pop(L, 1);
  if (luaL_newmetatable(L, kStateMeta)) {
    lua_pushcfunction(L, StateGc);
    lua_setfield(L, -2, "__gc");
  }
  void* memory = lua_newuserdatauv(L, sizeof(PbState), 1);
  new (memory) PbState();
  // Nothing that can fail runs between construction and the __gc going on.
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);
  lua_remove(L, -2);
  lua_newtable(L);
  lua_setiuservalue(L, -2, 1);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
}

}  // namespace
}  // namespace engine::script::pb

extern "C" int luaopen_pb(lua_State* L) {
  using namespace engine::script::pb;
  using engine::script::Guarded;
  static const luaL_Reg functions[] = {
      {"load", Guarded<LuaLoad>},
      {"loadfile", Guarded<LuaLoadFile>},
      {"clear", Guarded<LuaClear>},
      {"encode", Guarded<LuaEncode>},
      {"decode", Guarded<LuaDecode>},
      {"defaults", Guarded<LuaDefaults>},
      {"type", Guarded<LuaType>},
      {"types", Guarded<LuaTypes>},
      {"field", Guarded<LuaField>},
      {"fields", Guarded<LuaFields>},
      {"enum", Guarded<LuaEnum>},
      {"option", Guarded<LuaOption>},
      {nullptr, nullptr},
  };
  luaL_newlibtable(L, functions);
  PushState(L);
  luaL_setfuncs(L, functions, 1);
  return 1;
}
