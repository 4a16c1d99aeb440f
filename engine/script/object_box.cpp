#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/script/lua_internal.h"
#include "engine/script/lua_stack.h"

namespace engine::script {
namespace internal {

// kObjectCache, kHostErrorMeta and kOwnGetters serve as registry keys by their addresses. The zero
// stored in them is never read here.
const char kObjectCache = 0;
const char kHostErrorMeta = 0;
const char kClassNames = 0;
const char kClassTables = 0;
const char kMethodTables = 0;
const char kOwnGetters = 0;

namespace {
// Runtime type → bound class; filled on first use, cleared whenever a state installs the registry.
std::unordered_map<const TypeInfo*, const ClassDef*>& TypeCache() {
  static std::unordered_map<const TypeInfo*, const ClassDef*> m;
  return m;
}

int HostErrorGc(lua_State* L) {
  static_cast<std::exception_ptr*>(lua_touserdata(L, 1))->~exception_ptr();
  return 0;
}

int HostErrorToString(lua_State* L) {
  std::string text = kHostErrorMarker;
  // Rethrowing is the way to reach the exception behind an exception_ptr. The catch-all keeps
  // exceptions of other types from leaving this function into Lua.
  try {
    std::rethrow_exception(*static_cast<std::exception_ptr*>(lua_touserdata(L, 1)));
  } catch (const std::exception& e) {
    text += e.what();
  } catch (...) {
    text += "unknown exception";
  }
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}
}  // namespace

void ClearTypeCache() { TypeCache().clear(); }

void InstallBoxSupport(lua_State* L) {
  // Weak values let the collector take a userdata that no script holds any more, and its cache
  // entry goes with it. A strong table would keep every pushed object's box alive.
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kObjectCache);

  lua_createtable(L, 0, 3);
  lua_pushcfunction(L, HostErrorGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, HostErrorToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushliteral(L, "HostError");
  lua_setfield(L, -2, "__name");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kHostErrorMeta);
}

}  // namespace internal

using namespace internal;

namespace {
// Prefers the class of the object's runtime type, so a derived object passed through a base
// pointer shows its derived members. The static class is the fallback when the runtime type is not
// bound.
const ClassDef* ResolveClass(Object* obj, const ClassDef* staticCls) {
  const TypeInfo* t = &obj->GetType();
  if (staticCls && staticCls->engineType == t) return staticCls;
  auto& cache = TypeCache();
  auto it = cache.find(t);
  // A cached null records that the registry has no class for this type, which saves asking again.
  if (it != cache.end()) return it->second ? it->second : staticCls;
  const ClassDef* found = ClassRegistry::Instance().ForEngineType(*t);
  cache.emplace(t, found);
  return found ? found : staticCls;
}

// obj.key of an ownIndex object, past its own copy of the methods: the property getters. Lua
// passes the methods table; the object is this closure's second upvalue.
int OwnIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  // The getters table maps property names to MemberDef pointers. Any other key returns no result,
  // which Lua reads as nil.
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) return 0;
  auto* m = static_cast<const MemberDef*>(lua_touserdata(L, -1));
  lua_settop(L, 2);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_replace(L, 1);
  return GuardedCall(L, m->get, m->getData);
}

// Copies every field of the table at `from` into the table on top.
void CopyFields(lua_State* L, int from) {
  lua_pushnil(L);
  while (lua_next(L, from)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -4);
  }
}

// The userdata on top gets a metatable of its own: the class metatable's fields, with __index a
// copy of the methods whose own __index reaches the getters with this userdata as `self`.
bool SetOwnMetatable(lua_State* L, const ClassDef* cls) {
  const int box = lua_gettop(L);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kOwnGetters) != LUA_TTABLE || lua_rawgetp(L, -1, cls) != LUA_TTABLE) {
    lua_settop(L, box);
    return false;
  }
  const int getters = lua_gettop(L);
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) != LUA_TTABLE) {
    lua_settop(L, box);
    return false;
  }
  const int shared = lua_gettop(L);
  PushInstanceMethods(L, cls);
  const int methods = lua_gettop(L);
  lua_newtable(L);  // own metatable
  CopyFields(L, shared);
  lua_newtable(L);  // own methods
  CopyFields(L, methods);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, getters);
  // The closure refers back to the userdata that leads to it. Lua's collector handles such cycles,
  // so this does not keep the object alive.
  lua_pushvalue(L, box);
  lua_pushcclosure(L, OwnIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  // Replaces the __index copied from the shared metatable, so it has to come after CopyFields.
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, box);
  lua_settop(L, box);
  return true;
}

// Expects the userdata on top and leaves it there. If the class has no registered table, the
// userdata stays without a metatable.
void SetClassMetatable(lua_State* L, const ClassDef* cls) {
  if (cls->ownIndex && SetOwnMetatable(L, cls)) return;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) == LUA_TTABLE) lua_setmetatable(L, -2);
  else lua_pop(L, 1);
}
}  // namespace

void PushObject(lua_State* L, Object* obj, const ClassDef* staticCls) {
  if (Object::IsNull(obj)) {
    lua_pushnil(L);
    return;
  }
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCache);
  const lua_Integer id = obj->GetInstanceID();
  if (lua_rawgeti(L, -1, id) == LUA_TUSERDATA) {
    auto* b = static_cast<Box*>(lua_touserdata(L, -1));
    if (b->obj == obj && !b->weak.expired()) {
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  const ClassDef* cls = ResolveClass(obj, staticCls);
  if (!cls || !cls->fromObject) {
    lua_pop(L, 1);
    throw ScriptError("type is not bound for Lua: " + std::string(obj->GetType().fullName()));
  }
  auto* b = new (lua_newuserdatauv(L, sizeof(Box), 0)) Box();
  b->magic = kBoxMagic;
  b->kind = BoxKind::Object;
  b->cls = cls;
  b->ptr = cls->fromObject(obj);
  b->obj = obj;
  b->weak = obj->weak_from_this();
  SetClassMetatable(L, cls);
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, id);
  lua_remove(L, -2);
}

namespace {
// A new box for a plain object, cached by address; the object cache sits below it on the
// stack and is removed.
Box* NewPlainBox(lua_State* L, void* p, const ClassDef* cls, BoxKind kind) {
  auto* b = new (lua_newuserdatauv(L, sizeof(Box), 0)) Box();
  b->magic = kBoxMagic;
  b->kind = kind;
  b->cls = cls;
  b->ptr = p;
  b->obj = nullptr;
  SetClassMetatable(L, cls);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, p);
  lua_remove(L, -2);
  return b;
}
}  // namespace

void PushPlain(lua_State* L, void* p, const ClassDef* cls, std::shared_ptr<void> owned) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCache);
  if (lua_rawgetp(L, -1, p) == LUA_TUSERDATA) {
    auto* b = static_cast<Box*>(lua_touserdata(L, -1));
    if (b->ptr == p && CastBox(b, cls)) {
      if (owned && !b->owned) {
        b->owned = std::move(owned);
        b->kind = BoxKind::Shared;
      }
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  Box* b = NewPlainBox(L, p, cls, owned ? BoxKind::Shared : BoxKind::Raw);
  b->owned = std::move(owned);
}

void PushTracked(lua_State* L, void* p, const ClassDef* cls, std::weak_ptr<void> life) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  const std::weak_ptr<void> none;
  if (!life.owner_before(none) && !none.owner_before(life)) return PushPlain(L, p, cls, nullptr);
  if (life.expired()) throw ScriptError("attempt to use a destroyed " + cls->fullName);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCache);
  if (lua_rawgetp(L, -1, p) == LUA_TUSERDATA) {
    auto* b = static_cast<Box*>(lua_touserdata(L, -1));
    // The same address may hold a new object once the old one is freed: compare owners.
    const bool same = b->kind == BoxKind::Shared ||
                      (b->kind == BoxKind::Tracked && !b->life.owner_before(life) && !life.owner_before(b->life));
    if (b->ptr == p && same && CastBox(b, cls)) {
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  NewPlainBox(L, p, cls, BoxKind::Tracked)->life = std::move(life);
}

// The box, new or cached, takes the shared pointer unless it already has an owner. The move comes
// last because PushObject works on the raw pointer, which obj must keep alive until then.
void PushOwnedObject(lua_State* L, std::shared_ptr<Object> obj, const ClassDef* staticCls) {
  PushObject(L, obj.get(), staticCls);
  if (auto* b = static_cast<Box*>(ToBox(L, -1)); b && !b->owned) b->owned = std::move(obj);
}

// Header and value share one block, with the value starting right after the header. The returned
// memory is uninitialised, so the caller has to construct the value there.
void* NewValueBox(lua_State* L, const ClassDef* cls) {
  auto* h = static_cast<BoxHeader*>(lua_newuserdatauv(L, sizeof(BoxHeader) + cls->valueSize, 0));
  h->magic = kBoxMagic;
  h->kind = BoxKind::Value;
  h->cls = cls;
  h->ptr = h + 1;
  SetClassMetatable(L, cls);
  return h->ptr;
}

void PushHostError(lua_State* L, std::exception_ptr e) {
  new (lua_newuserdatauv(L, sizeof(std::exception_ptr), 0)) std::exception_ptr(std::move(e));
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kHostErrorMeta);
  lua_setmetatable(L, -2);
}

// Recognises an error object by the identity of its metatable and returns null for everything
// else. Both pushed tables are popped before idx is used again, so a negative index works.
std::exception_ptr* ToHostError(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kHostErrorMeta);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same ? static_cast<std::exception_ptr*>(lua_touserdata(L, idx)) : nullptr;
}

void ThrowArgError(lua_State* L, int idx, const std::string& expected) {
  std::string got;
  if (BoxHeader* h = ToBox(L, idx)) got = h->cls->fullName;
  else got = luaL_typename(L, idx);
  throw ScriptError("bad argument #" + std::to_string(idx) + " (" + expected + " expected, got " + got + ")");
}

namespace {
// A part's own error names the stack slot it was read from: keep only what it says.
std::string ArgDetail(const std::string& partError) {
  std::string detail = partError;
  if (detail.rfind("bad argument #", 0) == 0) {
    const size_t open = detail.find(" (");
    if (open != std::string::npos && detail.back() == ')') detail = detail.substr(open + 2, detail.size() - open - 3);
  }
  return detail;
}
}  // namespace

std::string ElementArgError(int idx, lua_Integer element, const std::string& elementError) {
  return "bad argument #" + std::to_string(idx) + " (element " + std::to_string(element) + ": " + ArgDetail(elementError) + ")";
}

std::string FieldArgError(int idx, const char* field, const std::string& fieldError) {
  return "bad argument #" + std::to_string(idx) + " (field " + field + ": " + ArgDetail(fieldError) + ")";
}

// Tells three failures apart. For a type named byte, 300 gives "300 does not fit byte", 2.5 gives
// "number has no integer representation", and a table goes on to ThrowArgError. Numeric strings
// are treated like numbers.
void ThrowIntegerArgError(lua_State* L, int idx, const std::string& typeName) {
  const std::string arg = "bad argument #" + std::to_string(idx);
  int isnum = 0;
  const lua_Integer v = lua_tointegerx(L, idx, &isnum);
  if (isnum) throw ScriptError(arg + " (" + std::to_string(v) + " does not fit " + typeName + ")");
  bool numeric = lua_type(L, idx) == LUA_TNUMBER;
  if (!numeric && lua_type(L, idx) == LUA_TSTRING && lua_stringtonumber(L, lua_tostring(L, idx)) != 0) {
    // lua_stringtonumber pushes the converted number when it succeeds.
    lua_pop(L, 1);
    numeric = true;
  }
  if (numeric) throw ScriptError(arg + " (number has no integer representation)");
  ThrowArgError(L, idx, typeName);
}

void ThrowDestroyed(const BoxHeader* h) { throw ScriptError("attempt to use a destroyed " + h->cls->fullName); }

namespace {
std::string Demangled(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : t.name();
}
}  // namespace

std::string UnboundTypeName(const std::type_info& t) { return Demangled(t) + " (not bound)"; }

void ThrowUnbound(const std::type_info& t) { throw ScriptError("type is not bound for Lua: " + Demangled(t)); }

namespace {
// What makes two numbers, booleans or strings raw-equal in Lua: 1 and 1.0 are one key.
std::string ValueKey(lua_State* L, int idx, int t) {
  if (t == LUA_TBOOLEAN) return lua_toboolean(L, idx) ? "1" : "0";
  if (t == LUA_TSTRING) {
    size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    return std::string(s, n);
  }
  lua_Integer i = 0;
  bool whole = lua_isinteger(L, idx) || lua_numbertointeger(lua_tonumber(L, idx), &i);
  if (lua_isinteger(L, idx)) i = lua_tointeger(L, idx);
  std::string key(1 + sizeof(double), whole ? 'i' : 'f');
  if (whole) {
    std::memcpy(key.data() + 1, &i, sizeof i);
  } else {
    double d = lua_tonumber(L, idx);
    std::memcpy(key.data() + 1, &d, sizeof d);
  }
  return key;
}
}  // namespace

LuaRef MakeRef(lua_State* L, int idx) {
  LuaEnv* env = LuaEnv::FromState(L);
  if (!env) throw ScriptError("no Lua environment owns this state");
  const int t = lua_type(L, idx);
  if (t == LUA_TNUMBER || t == LUA_TBOOLEAN || t == LUA_TSTRING) {
    std::string value = ValueKey(L, idx, t);
    lua_pushvalue(L, idx);
    return LuaRef(env->core(), luaL_ref(L, LUA_REGISTRYINDEX), static_cast<LuaType>(t), std::move(value));
  }
  const void* identity = lua_topointer(L, idx);
  lua_pushvalue(L, idx);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return LuaRef(env->core(), ref, static_cast<LuaType>(t), identity);
}

void LogDeadCall() { Debug::LogWarning("Lua call ignored: its Lua environment was disposed"); }

namespace detail {
// "(1.00, 2.00, 3.00)" from the value's fields in declaration order.
int ValueToString(lua_State* L) {
  BoxHeader* h = ToBox(L, 1);
  if (!h) return 0;
  std::string out = "(";
  bool first = true;
  for (const MemberDef& m : h->cls->members) {
    if (m.info.kind != MemberKind::Field || m.info.isStatic || !m.get) continue;
    // Drops the previous getter's result and leaves the value itself at slot 1 for the next
    // getter.
    lua_settop(L, 1);
    try {
      m.get(L, m.getData);
    } catch (...) {
      // A field whose getter throws is left out, and first stays as it was, so no stray comma
      // appears.
      continue;
    }
    char buf[64];
    // Integers print whole and other numbers with two decimals: fields 1.5 and 3 give "(1.50, 3)".
    if (lua_isinteger(L, -1)) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(lua_tointeger(L, -1)));
    else std::snprintf(buf, sizeof buf, "%.2f", lua_tonumber(L, -1));
    out += (first ? "" : ", ") + std::string(buf);
    first = false;
  }
  out += ")";
  lua_settop(L, 1);
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}
}  // namespace detail

}  // namespace engine::script
