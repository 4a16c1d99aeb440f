// The "pb" Lua module: the published lua-protobuf API over our registry and codec. Type
// registries are pb.State userdata; every encode and decode keeps the one it uses on its own
// stack, so a hook or finalizer that loads, clears or switches states frees nothing in use.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "engine/script/modules/lua_file.h"
#include "engine/script/modules/lua_guard.h"
#include "engine/script/modules/lua_modules.h"
#include "engine/script/modules/pb_lua.h"

namespace engine::script::pb {
namespace {

// One module state per Lua state, however many times the module is opened.
constexpr const char* kStateKey = "brask.pb.state";
// The metatable name of the module state's userdata; PushState gives that metatable StateGc as its
// __gc.
constexpr const char* kStateMeta = "brask.pb.module";
constexpr const char* kRegistryMeta = "pb.State";

// A large message's buffer is not kept between calls.
constexpr std::size_t kKeptBufferSize = 1 << 20;

// A registry handle's uservalue: its interned names.
enum HandleSlot { kNames = 1, kHandleSlots = kNames };

// The whole content of a pb.State userdata. It owns the registry, which RegistryGc deletes;
// PbState::registry is a plain pointer to the same object, good while the handle sits in
// kCurrentRegistry.
struct RegistryHandle {
  Registry* registry = nullptr;
};

// Upvalue 1 of the running C function must be the module state's userdata. That is why pack,
// unpack and the fields iterator keep it in front of their other upvalues.
PbState& StateOf(lua_State* L) { return *static_cast<PbState*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Runs the destructor in place and frees no memory for the object itself: PushState built it
// inside the userdata, whose block belongs to Lua.
int StateGc(lua_State* L) {
  static_cast<PbState*>(lua_touserdata(L, 1))->~PbState();
  return 0;
}

// The registry's plans and type definitions go with it, so a plan pointer is good only as long as
// the handle it came from. Nulling the pointer makes a second call delete nothing.
int RegistryGc(lua_State* L) {
  auto* handle = static_cast<RegistryHandle*>(luaL_checkudata(L, 1, kRegistryMeta));
  delete handle->registry;
  handle->registry = nullptr;
  return 0;
}

int RegistryToString(lua_State* L) {
  lua_pushfstring(L, "pb.State: %p", lua_touserdata(L, 1));
  return 1;
}

// Pushes a new handle owning `registry` (an empty one when null); returns its registry.
Registry* PushHandle(lua_State* L, Registry* registry) {
  auto* handle = static_cast<RegistryHandle*>(lua_newuserdatauv(L, sizeof(RegistryHandle), kHandleSlots));
  // Null before the metatable goes on, so a handle collected before it has been given a registry
  // deletes nothing.
  handle->registry = nullptr;
  luaL_setmetatable(L, kRegistryMeta);
  handle->registry = registry;  // owned from here on, whatever fails next
  if (handle->registry == nullptr) handle->registry = new Registry();
  // The names table starts empty and PushName fills it on first use. It belongs to the handle
  // because a Name::ref is an index into this one table and means nothing in another registry's.
  lua_newtable(L);
  lua_setiuservalue(L, -2, kNames);
  return handle->registry;
}

// Two things change together: the uservalue keeps the handle alive, and state.registry is the
// direct pointer to what it owns. A nil at `handle` clears both. The previous handle loses this
// reference and may be collected unless something else, such as a stack slot, still holds it.
void SetCurrent(lua_State* L, PbState& state, int handle) {
  lua_pushvalue(L, handle);
  lua_setiuservalue(L, lua_upvalueindex(1), kCurrentRegistry);
  state.registry = lua_isnil(L, handle) ? nullptr : static_cast<RegistryHandle*>(lua_touserdata(L, handle))->registry;
}

// Pushes the current registry's handle (made when there is none) and returns its registry.
Registry& PushCurrent(lua_State* L, PbState& state) {
  // Both branches leave the handle on the stack, so the caller can go on using the registry when a
  // hook or finalizer switches states. Callers that count or index their arguments have to allow
  // for this extra slot.
  if (state.registry != nullptr) {
    lua_getiuservalue(L, lua_upvalueindex(1), kCurrentRegistry);
    return *state.registry;
  }
  Registry* registry = PushHandle(L, nullptr);
  SetCurrent(L, state, lua_gettop(L));
  return *registry;
}

// The view points into the Lua string and holds while that string stays at `arg`. A number is
// turned into a string in place, so its type has to be asked before this call, as LuaField and
// LuaEnum do for argument 2.
std::string_view CheckName(lua_State* L, int arg) {
  std::size_t n = 0;
  const char* s = luaL_checklstring(L, arg, &n);
  return {s, n};
}

// Takes off one dot at most, and leaves an empty name empty.
std::string_view StripDot(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

// luaL_error leaves by a Lua error and does not return, but its declared int result hides that
// from the compiler; the abort makes [[noreturn]] hold. Callers have passed the argument through
// CheckName, so lua_tostring finds a string.
[[noreturn]] void NoType(lua_State* L, int arg) {
  luaL_error(L, "type '%s' does not exists", lua_tostring(L, arg));
  std::abort();
}

// The plan of the message type named at `arg`.
const MessagePlan* CheckMessage(lua_State* L, int arg, Registry& registry) {
  // FindMessage gives null for the name of an enum too, so using an enum as a message raises the
  // same error as an unknown name.
  const MessagePlan* plan = registry.FindMessage(CheckName(L, arg));
  if (plan == nullptr) NoType(L, arg);
  return plan;
}

// Stack from `base`: handle, names, defaults, hooks; returns the context over them.
CallContext SetUpCall(lua_State* L, PbState& state, StateSlot hooks, Registry** registry) {
  *registry = &PushCurrent(L, state);
  // After the three arguments of encode and decode, the handle lands at 4, the names at 5, the
  // defaults at 6 and the hooks at 7. The context stores these as absolute indexes, so the slots
  // must stay in place until the codec is done.
  int handle = lua_gettop(L);
  lua_getiuservalue(L, handle, kNames);
  lua_getiuservalue(L, lua_upvalueindex(1), kDefaultTables);
  lua_getiuservalue(L, lua_upvalueindex(1), hooks);
  return CallContext{L, state, handle + 1, handle + 2, handle + 3};
}

// The buffer an encode writes into, pushed so that it outlives a nested encode that replaces
// the kept one.
WireBuffer* PushEncodeBuffer(lua_State* L, PbState& state) {
  WireBuffer* out = state.spare;
  if (out != nullptr) {
    lua_getiuservalue(L, lua_upvalueindex(1), kEncodeBuffer);
    // Marks the buffer as taken, so an encode started by a hook gets a buffer of its own instead
    // of clearing this half-written one. After an error nobody sets `spare` again, and the next
    // encode starts with a new buffer.
    state.spare = nullptr;
  } else {
    out = PushNewBuffer(L);
  }
  // A kept buffer may still hold the previous message; handing it back does not empty it.
  out->clear();
  return out;
}

// Hands the buffer at `index` back after a finished encode; the first finished one is kept.
void ReturnEncodeBuffer(lua_State* L, PbState& state, WireBuffer* out, int index) {
  // Comes before the buffer is stored, so one message that grew it past 1 MiB does not tie up that
  // memory between calls.
  if (out->capacity() > kKeptBufferSize) out->Release();
  if (out == state.kept) {
    state.spare = out;
  } else if (state.spare == nullptr) {
    // Reached when the buffer is not the kept one and none is spare: after the first encode, after
    // the one following an error, or when a nested encode ends before its outer one. In the nested
    // case the outer buffer loses its uservalue but lives on in its own stack slot; when it comes
    // back and finds `spare` set, it is left to the collector.
    lua_pushvalue(L, index);
    lua_setiuservalue(L, lua_upvalueindex(1), kEncodeBuffer);
    state.kept = state.spare = out;
  }
}

// No types are added to the registry in use: Extend builds a new one from it and the bytes, which
// becomes current only after that has worked. Codec calls in progress go on with the old one.
// Scripts get true and the byte count, or false, 0 and the error text.
int LoadBytes(lua_State* L, std::string_view bytes) {
  PbState& state = StateOf(L);
  Registry& base = PushCurrent(L, state);
  std::string error;
  std::unique_ptr<Registry> next = Registry::Extend(&base, bytes.data(), bytes.size(), &error);
  if (!next) {
    lua_pushboolean(L, 0);
    lua_pushinteger(L, 0);
    lua_pushstring(L, error.c_str());
    return 3;
  }
  PushHandle(L, next.release());
  SetCurrent(L, state, lua_gettop(L));
  lua_pushboolean(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(bytes.size()));
  return 2;
}

int LuaLoad(lua_State* L) {
  std::string_view bytes = CheckBytes(L, 1);
  lua_pushlstring(L, bytes.data(), bytes.size());  // a buffer may change under a finalizer
  lua_replace(L, 1);
  // The bytes are fetched again because the first view belonged to the argument that was just
  // replaced.
  return LoadBytes(L, CheckBytes(L, 1));
}

int LuaLoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  // Two results go straight back to the script and nothing is loaded. Otherwise the settop above
  // makes sure that the file's bytes are at index 2.
  if (engine::lua_modules::PushFileBytes(L, path, true) == 2) return 2;
  return LoadBytes(L, CheckBytes(L, 2));
}

// Puts in a new table rather than emptying the old one, so a codec call that has the old one in
// its context goes on with it. listMetas must fall back to false in the same step, as the new
// table has no "*array" or "*map".
void ResetDefaultTables(lua_State* L) {
  lua_newtable(L);
  lua_setiuservalue(L, lua_upvalueindex(1), kDefaultTables);
  StateOf(L).listMetas = false;
}

int LuaClear(lua_State* L) {
  PbState& state = StateOf(L);
  if (lua_isnoneornil(L, 1)) {
    PushHandle(L, nullptr);
    SetCurrent(L, state, lua_gettop(L));
    ResetDefaultTables(L);
    return 0;
  }
  std::string_view type = CheckName(L, 1);
  std::string_view field = lua_isnoneornil(L, 2) ? std::string_view() : CheckName(L, 2);
  bool oneField = !lua_isnoneornil(L, 2);
  Registry& registry = PushCurrent(L, state);
  std::unique_ptr<Registry> next = oneField ? registry.WithoutField(type, field) : registry.Without(type);
  if (!next) return 0;
  PushHandle(L, next.release());
  SetCurrent(L, state, lua_gettop(L));
  return 0;
}

// Encodes the table at `table` into the module's buffer (or a fresh one when a hook or finalizer
// encodes meanwhile); pushes the bytes, or appends them to the buffer at `target` and pushes it.
int FinishEncode(lua_State* L, PbState& state, CallContext& call, const MessagePlan& plan, int table, int target) {
  WireBuffer* into = target == 0 ? nullptr : TestBuffer(L, target);
  WireBuffer* out = PushEncodeBuffer(L, state);
  int buffer = lua_gettop(L);
  EncodeMessage(call, plan, table, *out);
  if (into != nullptr) {
    if (!into->Ensure(out->size())) luaL_error(L, "pb.encode: out of memory");
    into->PutBytes(out->data(), out->size());
    lua_pushvalue(L, target);
  } else {
    lua_pushlstring(L, reinterpret_cast<const char*>(out->data()), out->size());
  }
  ReturnEncodeBuffer(L, state, out, buffer);
  return 1;
}

int LuaEncode(lua_State* L) {
  PbState& state = StateOf(L);
  lua_settop(L, 3);
  Registry* registry = nullptr;
  CallContext call = SetUpCall(L, state, kEncodeHooks, &registry);
  const MessagePlan* plan = CheckMessage(L, 1, *registry);
  if (!state.options.encodeHooks) luaL_checktype(L, 2, LUA_TTABLE);
  if (!lua_isnil(L, 3) && TestBuffer(L, 3) == nullptr) luaL_typeerror(L, 3, "pb.Buffer");
  return FinishEncode(L, state, call, *plan, 2, lua_isnil(L, 3) ? 0 : 3);
}

// Decodes the data at `data` (a string, slice, buffer or nil) as the type named at `type` into
// the table at `table` (0: a new one) and pushes it. `hookTop`: the message's own hook runs too.
int DecodeCall(lua_State* L, int type, int data, int table, bool hookTop) {
  PbState& state = StateOf(L);
  if (!lua_isnoneornil(L, data) && lua_type(L, data) != LUA_TSTRING) {
    // Slices and buffers are copied: a hook or finalizer may change them during the decode.
    std::string_view bytes = CheckBytes(L, data);
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_replace(L, data);
  }
  std::size_t n = 0;
  const char* bytes = lua_isnoneornil(L, data) ? "" : lua_tolstring(L, data, &n);
  if (table != 0 && !lua_isnoneornil(L, table)) luaL_checktype(L, table, LUA_TTABLE);
  Registry* registry = nullptr;
  CallContext call = SetUpCall(L, state, kDecodeHooks, &registry);
  call.hookTop = hookTop;
  const MessagePlan* plan = CheckMessage(L, type, *registry);
  if (table == 0 || lua_isnoneornil(L, table)) {
    lua_createtable(L, 0, plan->sizeHint);
  } else {
    lua_pushvalue(L, table);
  }
  DecodeMessage(call, *plan, reinterpret_cast<const uint8_t*>(bytes), n);
  return 1;
}

int LuaDecode(lua_State* L) {
  lua_settop(L, 3);
  return DecodeCall(L, 1, 2, 3, true);
}

// pb.pack(type [, buffer], ...): the values of the fields in number order.
int LuaPack(lua_State* L) {
  PbState& state = StateOf(L);
  int count = lua_gettop(L);
  Registry* registry = nullptr;
  CallContext call = SetUpCall(L, state, kEncodeHooks, &registry);
  call.hookTop = false;  // the values are the fields, not a message to hook
  const MessagePlan* plan = CheckMessage(L, 1, *registry);
  int first = count >= 2 && TestBuffer(L, 2) != nullptr ? 3 : 2;
  lua_createtable(L, 0, count - first + 1);
  for (int i = first; i <= count && static_cast<std::size_t>(i - first) < plan->fields.size(); ++i) {
    const std::string& name = plan->fields[static_cast<std::size_t>(i - first)].name.text;
    lua_pushvalue(L, i);
    lua_setfield(L, -2, name.c_str());
  }
  return FinishEncode(L, state, call, *plan, lua_gettop(L), first == 3 ? 2 : 0);
}

// pb.unpack(type, data [, field...]) (or data first, as the library's table lists it): the
// named fields' values, or every field in number order.
int LuaUnpack(lua_State* L) {
  PbState& state = StateOf(L);
  int count = lua_gettop(L);
  Registry& registry = PushCurrent(L, state);
  if (lua_type(L, 1) == LUA_TSTRING && (lua_type(L, 2) != LUA_TSTRING || registry.FindMessage(CheckName(L, 2)) == nullptr) &&
      registry.FindMessage(CheckName(L, 1)) != nullptr) {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_replace(L, 1);
    lua_replace(L, 2);
  }
  const MessagePlan* plan = CheckMessage(L, 2, registry);
  lua_settop(L, count);
  DecodeCall(L, 2, 1, 0, false);  // the fields are given, not a message to hook
  int table = lua_gettop(L);
  int results = 0;
  if (count > 2) {
    for (int i = 3; i <= count; ++i) {
      const FieldPlan* f = lua_type(L, i) == LUA_TNUMBER
                               ? plan->Find(static_cast<uint32_t>(luaL_checkinteger(L, i)))
                               : plan->FindByName(CheckName(L, i));
      luaL_checkstack(L, 2, "pb.unpack");
      if (f == nullptr) {
        lua_pushnil(L);
      } else {
        lua_getfield(L, table, f->name.text.c_str());
      }
      ++results;
    }
    return results;
  }
  luaL_checkstack(L, static_cast<int>(plan->fields.size()) + 1, "pb.unpack");
  for (const FieldPlan& f : plan->fields) {
    lua_getfield(L, table, f.name.text.c_str());
    ++results;
  }
  return results;
}

[[noreturn]] void TypeNotFound(lua_State* L) {
  luaL_argerror(L, 1, "type not found");
  std::abort();
}

// pb.defaults(type [, table | nil]); any other second value drops the kept table, so that the
// next call makes it anew under the options of the moment.
int LuaDefaults(lua_State* L) {
  PbState& state = StateOf(L);
  std::string_view name = CheckName(L, 1);
  bool setting = lua_gettop(L) >= 2;
  lua_getiuservalue(L, lua_upvalueindex(1), kDefaultTables);
  int tables = lua_gettop(L);
  std::string key(name.substr(0, 1) == "*" ? name : StripDot(name));
  if (setting) {
    if (lua_type(L, 2) == LUA_TTABLE) {
      lua_pushvalue(L, 2);
    } else {
      lua_pushnil(L);
    }
    lua_setfield(L, tables, key.c_str());
    bool array = lua_getfield(L, tables, "*array") != LUA_TNIL;
    state.listMetas = lua_getfield(L, tables, "*map") != LUA_TNIL || array;
    lua_pushvalue(L, 2);
    return 1;
  }
  if (lua_getfield(L, tables, key.c_str()) == LUA_TTABLE || name.substr(0, 1) == "*") return 1;
  lua_pop(L, 1);
  Registry& registry = PushCurrent(L, state);
  const MessagePlan* plan = registry.FindMessage(name);
  if (plan == nullptr) TypeNotFound(L);
  lua_newtable(L);  // made anew, so it follows the options of the moment
  SetDefaults(L, state.options, *plan, -1);
  return 1;
}

int Hook(lua_State* L, StateSlot slot) {
  PbState& state = StateOf(L);
  bool setting = lua_gettop(L) >= 2;
  CheckName(L, 1);
  Registry& registry = PushCurrent(L, state);
  const TypeDef* type = registry.FindType(CheckName(L, 1));
  if (type == nullptr) TypeNotFound(L);
  if (setting && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_getiuservalue(L, lua_upvalueindex(1), slot);
  int hooks = lua_gettop(L);
  lua_getfield(L, hooks, type->fullName.c_str());
  if (setting) {
    lua_pushvalue(L, 2);
    lua_setfield(L, hooks, type->fullName.c_str());
  }
  return 1;
}

int LuaHook(lua_State* L) { return Hook(L, kDecodeHooks); }
int LuaEncodeHook(lua_State* L) { return Hook(L, kEncodeHooks); }

const char* KindOf(const TypeDef& t) {
  if (t.enumeration != nullptr) return "enum";
  return t.IsMap() ? "map" : "message";
}

// For a message game.Item the results are ".game.Item", "Item" and "message".
int PushType(lua_State* L, const TypeDef& t) {
  lua_pushfstring(L, ".%s", t.fullName.c_str());
  std::string_view base = t.Basename();
  lua_pushlstring(L, base.data(), base.size());
  lua_pushstring(L, KindOf(t));
  return 3;
}

int LuaType(lua_State* L) {
  Registry& registry = PushCurrent(L, StateOf(L));
  const TypeDef* t = registry.FindType(CheckName(L, 1));
  return t == nullptr ? 0 : PushType(L, *t);
}

// Iterator over a snapshot of (name, basename, kind) triples; upvalue 2 maps each full name to
// the index of the next triple. Called with a name, it gives the type after that one (nothing
// after an unknown name); called with nil, the first.
int TypesStep(lua_State* L) {
  lua_Integer i = 0;
  if (!lua_isnoneornil(L, 2)) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNUMBER) return 0;
    i = lua_tointeger(L, -1);
  }
  if (lua_rawgeti(L, lua_upvalueindex(1), 3 * i + 1) == LUA_TNIL) return 0;
  lua_rawgeti(L, lua_upvalueindex(1), 3 * i + 2);
  lua_rawgeti(L, lua_upvalueindex(1), 3 * i + 3);
  return 3;
}

int LuaTypes(lua_State* L) {
  Registry& registry = PushCurrent(L, StateOf(L));
  lua_newtable(L);
  lua_newtable(L);
  lua_Integer n = 0;
  for (const TypeDef* t : registry.Types()) {
    PushType(L, *t);
    lua_rawseti(L, -5, n + 3);
    lua_rawseti(L, -4, n + 2);
    lua_pushvalue(L, -1);
    lua_rawseti(L, -4, n + 1);
    lua_pushinteger(L, n / 3 + 1);
    lua_rawset(L, -3);
    n += 3;
  }
  lua_pushcclosure(L, TypesStep, 2);
  return 1;
}

// name, number, type name, declared default (or nil), label [, oneof name, oneof index]
int PushField(lua_State* L, const MessagePlan& plan, const FieldPlan& f) {
  lua_pushstring(L, f.name.text.c_str());
  lua_pushinteger(L, f.number);
  // Message and known enum fields show the dotted full name that FillField stored; the others show
  // their keyword.
  if (!f.typeName.empty()) {
    lua_pushstring(L, f.typeName.c_str());
  } else {
    lua_pushstring(L, TypeName(f.type));
  }
  // Exactly one value has to be pushed here, since the script tells the results apart by position.
  // PushDefault pushes nothing when it returns 0, and the nil fills the gap.
  if (!f.defaultValue.present || PushDefault(L, StateOf(L).options, f) == 0) lua_pushnil(L);
  lua_pushstring(L, f.packed ? "packed" : f.repeated ? "repeated" : "optional");
  if (f.oneof < 0) return 5;
  lua_pushstring(L, plan.oneofs[static_cast<std::size_t>(f.oneof)].name.text.c_str());
  lua_pushinteger(L, f.oneof);
  return 7;
}

// An enum value as a field: name and number.
int PushEnumValue(lua_State* L, const EnumPlan& e, std::size_t i) {
  lua_pushstring(L, e.values[i].first.text.c_str());
  lua_pushinteger(L, e.values[i].second);
  return 2;
}

int LuaField(lua_State* L) {
  lua_settop(L, 2);
  Registry& registry = PushCurrent(L, StateOf(L));
  std::string_view type = CheckName(L, 1);
  if (const EnumPlan* e = registry.FindEnum(type)) {
    for (std::size_t i = 0; i < e->values.size(); ++i) {
      bool match = lua_type(L, 2) == LUA_TNUMBER ? e->values[i].second == lua_tointeger(L, 2)
                                                 : e->values[i].first.text == CheckName(L, 2);
      if (match) return PushEnumValue(L, *e, i);
    }
    return 0;
  }
  const MessagePlan* plan = registry.FindMessage(type);
  if (plan == nullptr) return 0;
  const FieldPlan* f = nullptr;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    lua_Integer n = luaL_checkinteger(L, 2);
    // The range is tested before the cast: 4294967297 would otherwise be cut to 1 and find the
    // wrong field.
    if (n > 0 && n <= static_cast<lua_Integer>(UINT32_MAX)) f = plan->Find(static_cast<uint32_t>(n));
  } else {
    f = plan->FindByName(CheckName(L, 2));
  }
  return f == nullptr ? 0 : PushField(L, *plan, *f);
}

// Looks the type up again at every step, so a reload in between ends or follows the walk cleanly.
int FieldsStep(lua_State* L) {
  lua_Integer i = lua_tointeger(L, lua_upvalueindex(3));
  // Upvalue 3 counts from 0 and is used directly as the position in the enum's values or the
  // message's fields.
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(3));
  Registry& registry = PushCurrent(L, StateOf(L));
  std::string_view type = CheckName(L, lua_upvalueindex(2));
  if (const EnumPlan* e = registry.FindEnum(type)) {
    if (i >= static_cast<lua_Integer>(e->values.size())) return 0;
    return PushEnumValue(L, *e, static_cast<std::size_t>(i));
  }
  const MessagePlan* plan = registry.FindMessage(type);
  if (plan == nullptr || i >= static_cast<lua_Integer>(plan->fields.size())) return 0;
  return PushField(L, *plan, plan->fields[static_cast<std::size_t>(i)]);
}

int LuaFields(lua_State* L) {
  CheckName(L, 1);
  lua_settop(L, 1);
  // Lays out the iterator's upvalues: the module state where StateOf expects it, then the type
  // name, then the counter. An unknown type is not reported here; the first step finds nothing and
  // the loop ends.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, Guarded<FieldsStep>, 3);
  return 1;
}

int LuaEnum(lua_State* L) {
  Registry& registry = PushCurrent(L, StateOf(L));
  const EnumPlan* e = registry.FindEnum(CheckName(L, 1));
  if (e == nullptr) return 0;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    int exact = 0;
    // The number must be whole and fit 32 bits: 4294967296 would otherwise be cut to 0 and give
    // that value's name. A float such as 2.0 counts as whole.
    lua_Integer n = lua_tointegerx(L, 2, &exact);
    if (!exact || n < INT32_MIN || n > INT32_MAX) return 0;
    const Name* name = e->NameOf(static_cast<int32_t>(n));
    if (name == nullptr) return 0;
    lua_pushstring(L, name->text.c_str());
    return 1;
  }
  int32_t number = 0;
  if (!e->NumberOf(CheckName(L, 2), &number)) return 0;
  lua_pushinteger(L, number);
  return 1;
}

// pb.typefmt: a field type's pack/unpack format letter ("!" for none), or for a letter its type.
// Type names of loaded messages (".pkg.Msg", as pb.field gives them) are "message".
int LuaTypefmt(lua_State* L) {
  struct Format {
    const char* type;
    char format;
  };
  static const Format formats[] = {
      {"double", 'F'},  {"float", 'f'},     {"int64", 'I'},    {"uint64", 'U'},   {"int32", 'i'},
      {"fixed64", 'X'}, {"fixed32", 'x'},   {"bool", 'b'},     {"string", 't'},   {"group", 'g'},
      {"message", 'S'}, {"bytes", 's'},     {"uint32", 'u'},   {"enum", 'v'},     {"sfixed32", 'y'},
      {"sfixed64", 'Y'}, {"sint32", 'j'},   {"sint64", 'J'},   {"varint", 'v'},   {"64bit", 'q'},
      {"32bit", 'd'},   {"gstart", '!'},    {"gend", '!'},
  };
  std::string_view name = CheckName(L, 1);
  if (name.size() == 1) {
    for (const Format& f : formats) {
      if (f.format == name[0] && std::strcmp(f.type, "varint") != 0) {
        lua_pushstring(L, f.type);
        return 1;
      }
    }
  }
  for (const Format& f : formats) {
    if (name == f.type) {
      lua_pushlstring(L, &f.format, 1);
      return 1;
    }
  }
  Registry& registry = PushCurrent(L, StateOf(L));
  if (const TypeDef* t = registry.FindType(name); t != nullptr && name.substr(0, 1) == ".") {
    lua_pushstring(L, t->enumeration != nullptr ? "v" : "message");
    return 1;
  }
  lua_pushliteral(L, "!");
  return 1;
}

int LuaOption(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // The options belong to the module state and not to a registry, so a switch holds whichever
  // pb.State is current.
  CodecOptions& o = StateOf(L).options;
  struct Switch {
    const char* name;
    void (*apply)(CodecOptions&);
  };
  static const Switch switches[] = {
      {"enum_as_name", [](CodecOptions& c) { c.enumAsName = true; }},
      {"enum_as_value", [](CodecOptions& c) { c.enumAsName = false; }},
      {"int64_as_number", [](CodecOptions& c) { c.int64 = Int64Mode::Number; }},
      {"int64_as_string", [](CodecOptions& c) { c.int64 = Int64Mode::String; }},
      {"int64_as_hexstring", [](CodecOptions& c) { c.int64 = Int64Mode::HexString; }},
      {"auto_default_values", [](CodecOptions& c) { c.defaults = DefaultsMode::Auto; }},
      {"no_default_values", [](CodecOptions& c) { c.defaults = DefaultsMode::None; }},
      {"use_default_values", [](CodecOptions& c) { c.defaults = DefaultsMode::Use; }},
      {"use_default_metatable", [](CodecOptions& c) { c.defaults = DefaultsMode::Metatable; }},
      {"enable_hooks", [](CodecOptions& c) { c.decodeHooks = true; }},
      {"disable_hooks", [](CodecOptions& c) { c.decodeHooks = false; }},
      {"enable_enchooks", [](CodecOptions& c) { c.encodeHooks = true; }},
      {"disable_enchooks", [](CodecOptions& c) { c.encodeHooks = false; }},
      {"encode_default_values", [](CodecOptions& c) { c.encodeDefaults = true; }},
      {"no_encode_default_values", [](CodecOptions& c) { c.encodeDefaults = false; }},
      {"decode_default_array", [](CodecOptions& c) { c.decodeDefaultArray = true; }},
      {"no_decode_default_array", [](CodecOptions& c) { c.decodeDefaultArray = false; }},
      {"decode_default_message", [](CodecOptions& c) { c.decodeDefaultMessage = true; }},
      {"no_decode_default_message", [](CodecOptions& c) { c.decodeDefaultMessage = false; }},
      // Fields are always written in number order.
      {"encode_order", [](CodecOptions&) {}},
      {"no_encode_order", [](CodecOptions&) {}},
  };
  for (const Switch& s : switches) {
    if (std::strcmp(s.name, name) == 0) {
      s.apply(o);
      lua_pushboolean(L, 1);
      return 1;
    }
  }
  lua_pushboolean(L, 0);
  lua_pushfstring(L, "unknown option '%s'", name);
  return 2;
}

// pb.state() gives the current registry; pb.state(s) and pb.state(nil) switch and give the old.
int LuaState(lua_State* L) {
  PbState& state = StateOf(L);
  if (lua_gettop(L) == 0) {
    PushCurrent(L, state);
    return 1;
  }
  if (!lua_isnil(L, 1)) luaL_checkudata(L, 1, kRegistryMeta);
  // Leaves just the new handle or nil at index 1. The old handle is pushed next, before the
  // switch, so it stays alive as the result. After pb.state(nil) the next PushCurrent makes an
  // empty registry.
  lua_settop(L, 1);
  lua_getiuservalue(L, lua_upvalueindex(1), kCurrentRegistry);
  SetCurrent(L, state, 1);
  return 1;
}

int LuaTohex(lua_State* L) {
  std::string_view bytes = CheckBytes(L, 1);
  std::size_t begin = 0, end = 0;
  // An inclusive Lua range becomes a half-open one: for bytes 2 to 3, begin is 1 and end is 3,
  // which is a length of 2.
  ByteRange(L, 2, bytes.size(), &begin, &end);
  PushHex(L, bytes.substr(begin, end - begin));
  return 1;
}

int LuaFromhex(lua_State* L) {
  std::string_view text = CheckName(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int high = -1;
  for (char c : text) {
    // Setting bit 0x20 folds upper case into lower: 'C' becomes 'c' and gives 12. Characters that
    // are no hex digits give -1 and are skipped, so digits may be separated by spaces or line
    // breaks.
    int v = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
    if (v < 0) continue;
    // Digits pair up across skipped characters: "4 1" makes the one byte 0x41. A single digit left
    // at the end adds nothing.
    if (high < 0) {
      high = v;
    } else {
      luaL_addchar(&b, static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  luaL_pushresult(&b);
  return 1;
}

int LuaResult(lua_State* L) {
  std::string_view bytes = CheckBytes(L, 1);
  std::size_t begin = 0, end = 0;
  ByteRange(L, 2, bytes.size(), &begin, &end);
  lua_pushlstring(L, bytes.data() + begin, end - begin);
  return 1;
}

void PushState(lua_State* L) {
  // Later calls end here, including those luaopen_pb makes for pack and unpack. Either way exactly
  // one value is left on the stack.
  if (lua_getfield(L, LUA_REGISTRYINDEX, kStateKey) == LUA_TUSERDATA) return;
  lua_pop(L, 1);
  if (luaL_newmetatable(L, kRegistryMeta)) {
    lua_pushcfunction(L, RegistryGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, RegistryToString);
    lua_setfield(L, -2, "__tostring");
  }
  lua_pop(L, 1);
  // The __gc has to be in the metatable before lua_setmetatable below, because Lua marks an object
  // for finalization at that moment and ignores a __gc added afterwards.
  if (luaL_newmetatable(L, kStateMeta)) {
    lua_pushcfunction(L, StateGc);
    lua_setfield(L, -2, "__gc");
  }
  void* memory = lua_newuserdatauv(L, sizeof(PbState), kStateSlots);
  new (memory) PbState();
  // Nothing that can fail runs between construction and the __gc going on.
  lua_pushvalue(L, -2);
  lua_setmetatable(L, -2);
  lua_remove(L, -2);
  // These three are indexed without a check and need a table from the start. kCurrentRegistry and
  // kEncodeBuffer stay nil until PushCurrent and ReturnEncodeBuffer fill them.
  for (int slot : {kDefaultTables, kDecodeHooks, kEncodeHooks}) {
    lua_newtable(L);
    lua_setiuservalue(L, -2, slot);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
}

}  // namespace

const CodecOptions& ModuleOptions(lua_State* L) {
  PushState(L);
  const CodecOptions& options = static_cast<PbState*>(lua_touserdata(L, -1))->options;
  lua_pop(L, 1);  // the registry keeps the state alive
  return options;
}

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
      {"hook", Guarded<LuaHook>},
      {"encode_hook", Guarded<LuaEncodeHook>},
      {"type", Guarded<LuaType>},
      {"types", Guarded<LuaTypes>},
      {"field", Guarded<LuaField>},
      {"fields", Guarded<LuaFields>},
      {"enum", Guarded<LuaEnum>},
      {"typefmt", Guarded<LuaTypefmt>},
      {"option", Guarded<LuaOption>},
      {"state", Guarded<LuaState>},
      {"tohex", Guarded<LuaTohex>},
      {"fromhex", Guarded<LuaFromhex>},
      {"result", Guarded<LuaResult>},
      {nullptr, nullptr},
  };
  luaL_newlibtable(L, functions);
  int module = lua_gettop(L);
  PushState(L);
  // The functions share the one userdata as upvalue 1; luaL_setfuncs takes it off the stack.
  luaL_setfuncs(L, functions, 1);
  // pack/unpack go through encode/decode.
  static const luaL_Reg flattened[] = {{"pack", Guarded<LuaPack>}, {"unpack", Guarded<LuaUnpack>}};
  for (const luaL_Reg& r : flattened) {
    // The order of the upvalues is fixed: state 1, encode 2, decode 3, the numbers LuaPack and
    // LuaUnpack read. They are captured now, so a script that replaces pb.encode later does not
    // change pb.pack.
    PushState(L);
    lua_getfield(L, module, "encode");
    lua_getfield(L, module, "decode");
    lua_pushcclosure(L, r.func, 3);
    lua_setfield(L, module, r.name);
  }
  // The submodules, as fields and as required modules.
  struct Submodule {
    const char* field;
    const char* module;
    lua_CFunction open;
  };
  static const Submodule submodules[] = {
      {"slice", "pb.slice", OpenSlice}, {"buffer", "pb.buffer", OpenBuffer}, {"conv", "pb.conv", OpenConv},
      {"io", "pb.io", OpenIo},          {"unsafe", "pb.unsafe", OpenUnsafe},
  };
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  for (const Submodule& s : submodules) {
    lua_pushcfunction(L, s.open);
    lua_call(L, 0, 1);
    // UnsafeDecode needs pb.decode as its upvalue 1, so it is added here, where the module table
    // is at hand.
    if (s.open == OpenUnsafe) {
      lua_getfield(L, module, "decode");
      lua_pushcclosure(L, Guarded<UnsafeDecode>, 1);
      lua_setfield(L, -2, "decode");
    }
    // One copy goes into the loaded table at -3, where require finds it without a search; the
    // other becomes the field of the module.
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, s.module);
    lua_setfield(L, module, s.field);
  }
  lua_settop(L, module);
  return 1;
}
