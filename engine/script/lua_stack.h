#pragma once
// Conversions between host values and the Lua stack, object boxes with identity, and host calls
// of Lua functions. Only binding code (*_lua.cpp, engine/script) includes this header.
//
// Numbers: integer types cross bit for bit as Lua integers (a uint64 of 2^63 or more reads as a
// negative Lua integer and comes back unchanged); floats as Lua floats. Byte arrays
// (std::vector<uint8_t>) are Lua strings; other vectors are sequence tables; enums integers.
// Value types (Vector3, Color, ...) are userdata holding the value inline; where a value is
// expected a table with the same fields is accepted too. Engine objects are userdata holding a
// weak reference; the same object always gives the same userdata. Plain objects whose lifetime
// is shared (classes deriving from std::enable_shared_from_this: packages, package items,
// controllers, ...) are userdata holding a weak reference too: one rule for everything a script
// can keep while it dies. Such a value reads as null where an argument is expected, and using
// it raises "attempt to use a destroyed <class>".
#include <lua.hpp>

#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/delegate.h"
#include "engine/core/input.h"
#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/script/class_registry.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_ref.h"

namespace engine::script {

// A script error raised inside a binding: becomes a plain Lua error with this text.
class ScriptError : public LuaScriptError {
 public:
  using LuaScriptError::LuaScriptError;
};

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

// Types that cross as values (userdata with the value inline). Bind each with ClassBinder::Value.
template <class T>
struct IsLuaValue : std::false_type {};
#define BRASK_LUA_VALUE_TYPE(T) \
  template <>                   \
  struct IsLuaValue<T> : std::true_type {}
BRASK_LUA_VALUE_TYPE(engine::Vector2);
BRASK_LUA_VALUE_TYPE(engine::Vector3);
BRASK_LUA_VALUE_TYPE(engine::Vector4);
BRASK_LUA_VALUE_TYPE(engine::Vector2Int);
BRASK_LUA_VALUE_TYPE(engine::Vector3Int);
BRASK_LUA_VALUE_TYPE(engine::Quaternion);
BRASK_LUA_VALUE_TYPE(engine::Color);
BRASK_LUA_VALUE_TYPE(engine::Color32);
BRASK_LUA_VALUE_TYPE(engine::Rect);
BRASK_LUA_VALUE_TYPE(engine::Touch);
BRASK_LUA_VALUE_TYPE(engine::Bounds);
BRASK_LUA_VALUE_TYPE(engine::Ray);
BRASK_LUA_VALUE_TYPE(engine::Ray2D);
BRASK_LUA_VALUE_TYPE(engine::LayerMask);

// ---- boxes ----------------------------------------------------------------------------------

inline constexpr uint32_t kBoxMagic = 0xB7A5C0DEu;
// Raw: plain objects that live as long as the process or the environment (singletons, the
// framework's services); Tracked: plain objects with shared lifetime, held weakly.
enum class BoxKind : uint8_t { Value, Object, Shared, Raw, Tracked };

struct BoxHeader {
  uint32_t magic;
  BoxKind kind;
  const ClassDef* cls;
  void* ptr;  // typed as cls's C++ class
};
struct Box : BoxHeader {
  Object* obj;                  // engine objects: for the destroyed check
  std::weak_ptr<Object> weak;   // engine objects: freed objects read as expired
  std::shared_ptr<void> owned;  // objects made by scripts, shared plain objects
  std::weak_ptr<void> life;     // tracked plain objects: freed objects read as expired
};

inline BoxHeader* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_rawlen(L, idx) < sizeof(BoxHeader)) return nullptr;
  auto* h = static_cast<BoxHeader*>(lua_touserdata(L, idx));
  return h->magic == kBoxMagic ? h : nullptr;
}
// False when the box holds an engine object that was destroyed or freed.
inline bool BoxAlive(const BoxHeader* h) {
  if (h->kind == BoxKind::Tracked) return !static_cast<const Box*>(h)->life.expired();
  if (h->kind != BoxKind::Object) return true;
  auto* b = static_cast<const Box*>(h);
  return !b->weak.expired() && !b->obj->destroyed();
}

// Plain classes whose lifetime is shared: pushed as tracked boxes.
template <class T, class = void>
struct HasSharedLifetime : std::false_type {};
template <class T>
struct HasSharedLifetime<T, std::void_t<decltype(std::declval<T&>().weak_from_this())>>
    : std::bool_constant<!std::is_base_of_v<Object, T>> {};
// The box's pointer as `target` (a class it is or derives from); nullptr when it is neither.
inline void* CastBox(const BoxHeader* h, const ClassDef* target) {
  if (h->cls == target) return h->ptr;
  if (!target) return nullptr;
  if (h->kind == BoxKind::Object) {
    // Engine objects cast through Object*; only call this for live objects.
    for (const ClassDef* c = h->cls->base; c; c = c->base)
      if (c == target) return target->fromObject(static_cast<const Box*>(h)->obj);
    return nullptr;
  }
  void* p = h->ptr;
  for (const ClassDef* c = h->cls; c && c->toBase; c = c->base) {
    p = c->toBase(p);
    if (c->base == target) return p;
  }
  return nullptr;
}

// Out of line (object_box.cpp).
void PushObject(lua_State* L, Object* obj, const ClassDef* staticCls);
void PushPlain(lua_State* L, void* p, const ClassDef* cls, std::shared_ptr<void> owned);
// A plain object with shared lifetime: the userdata holds `life` weakly. One whose owner is
// gone is refused; one never owned by a shared pointer (a member, a static) is pushed plain.
void PushTracked(lua_State* L, void* p, const ClassDef* cls, std::weak_ptr<void> life);
// As PushObject; the userdata also keeps the object alive (objects made by scripts).
void PushOwnedObject(lua_State* L, std::shared_ptr<Object> obj, const ClassDef* staticCls);
void* NewValueBox(lua_State* L, const ClassDef* cls);
void PushHostError(lua_State* L, std::exception_ptr e);
std::exception_ptr* ToHostError(lua_State* L, int idx);
[[noreturn]] void ThrowArgError(lua_State* L, int idx, const std::string& expected);
// "bad argument #idx (element k: ...)" from the error an element's conversion raised.
std::string ElementArgError(int idx, lua_Integer element, const std::string& elementError);
// The same for a field of a table argument (value types given as tables).
std::string FieldArgError(int idx, const char* field, const std::string& fieldError);
[[noreturn]] void ThrowUnbound(const std::type_info& t);
// A C++ type's readable name, for types no class is bound as.
std::string UnboundTypeName(const std::type_info& t);
[[noreturn]] void ThrowDestroyed(const BoxHeader* h);
LuaRef MakeRef(lua_State* L, int idx);
// The error handler of host calls: tracebacks for texts, host errors and nil unchanged.
int HostCallMsgh(lua_State* L);
void LogDeadCall();

// ---- conversions ----------------------------------------------------------------------------
// LuaConv<T>: Score (0 no, 1 convertible, 2 exact), Get (throws ScriptError), Push, TypeName.

template <class T, class = void>
struct LuaConv;

template <>
struct LuaConv<bool> {
  static int Score(lua_State* L, int i) {
    int t = lua_type(L, i);
    return t == LUA_TBOOLEAN ? 2 : (t == LUA_TNIL || t == LUA_TNONE) ? 1 : 0;
  }
  static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static std::string TypeName() { return "System.Boolean"; }
};

template <class T>
constexpr const char* IntName() {
  if constexpr (std::is_same_v<T, int8_t>) return "System.SByte";
  else if constexpr (std::is_same_v<T, uint8_t>) return "System.Byte";
  else if constexpr (std::is_same_v<T, int16_t>) return "System.Int16";
  else if constexpr (std::is_same_v<T, uint16_t>) return "System.UInt16";
  else if constexpr (std::is_same_v<T, int32_t>) return "System.Int32";
  else if constexpr (std::is_same_v<T, uint32_t>) return "System.UInt32";
  else if constexpr (std::is_signed_v<T>) return "System.Int64";
  else return "System.UInt64";
}

// Integer parameters follow Lua 5.4's own rule: integers, and floats holding an exact integer
// value. The value must fit the signed or the unsigned range of the parameter's width, so bit
// patterns pass on purpose (0xFFFFFFFF to a 32-bit signed parameter is -1) while 2^32 + 1 is
// refused; 64-bit parameters take every Lua integer bit for bit.
template <class T>
constexpr bool FitsWidth(lua_Integer v) {
  if constexpr (sizeof(T) >= sizeof(lua_Integer)) {
    return true;
  } else {
    constexpr int bits = 8 * sizeof(T);
    return v >= -(lua_Integer{1} << (bits - 1)) && v <= (lua_Integer{1} << bits) - 1;
  }
}
// Raises the script error of an integer argument that has no integer value or does not fit.
[[noreturn]] void ThrowIntegerArgError(lua_State* L, int idx, const std::string& typeName);

template <class T>
struct LuaConv<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static int Score(lua_State* L, int i) {
    if (lua_isinteger(L, i)) return 2;
    return lua_type(L, i) == LUA_TNUMBER ? 1 : 0;
  }
  static T Get(lua_State* L, int i) {
    int isnum = 0;
    const lua_Integer v = lua_tointegerx(L, i, &isnum);
    if (isnum && FitsWidth<T>(v)) [[likely]]
      return static_cast<T>(static_cast<uint64_t>(v));  // bit for bit
    ThrowIntegerArgError(L, i, TypeName());
  }
  static void Push(lua_State* L, T v) {
    if constexpr (std::is_signed_v<T>) lua_pushinteger(L, static_cast<lua_Integer>(v));
    else lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint64_t>(v)));
  }
  static std::string TypeName() { return IntName<T>(); }
};

template <class T>
struct LuaConv<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static int Score(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TNUMBER) return 0;
    return lua_isinteger(L, i) ? 1 : 2;
  }
  static T Get(lua_State* L, int i) {
    int isnum = 0;
    lua_Number v = lua_tonumberx(L, i, &isnum);
    if (!isnum || lua_type(L, i) != LUA_TNUMBER) ThrowArgError(L, i, TypeName());
    return static_cast<T>(v);
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static std::string TypeName() { return std::is_same_v<T, float> ? "System.Single" : "System.Double"; }
};

template <class T>
struct LuaConv<T, std::enable_if_t<std::is_enum_v<T>>> {
  using U = std::underlying_type_t<T>;
  static int Score(lua_State* L, int i) { return LuaConv<U>::Score(L, i); }
  static T Get(lua_State* L, int i) { return static_cast<T>(LuaConv<U>::Get(L, i)); }
  static void Push(lua_State* L, T v) { LuaConv<U>::Push(L, static_cast<U>(v)); }
  static std::string TypeName() { return "System.Enum"; }
};

template <>
struct LuaConv<std::string> {
  static int Score(lua_State* L, int i) {
    int t = lua_type(L, i);
    return t == LUA_TSTRING ? 2 : t == LUA_TNUMBER ? 1 : 0;
  }
  static std::string Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TSTRING && lua_type(L, i) != LUA_TNUMBER) ThrowArgError(L, i, TypeName());
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
  }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string TypeName() { return "System.String"; }
};

template <>
struct LuaConv<std::string_view> {
  static int Score(lua_State* L, int i) { return LuaConv<std::string>::Score(L, i); }
  static std::string_view Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TSTRING && lua_type(L, i) != LUA_TNUMBER) ThrowArgError(L, i, TypeName());
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);  // the string stays on the stack for the call
    return std::string_view(s, n);
  }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string TypeName() { return "System.String"; }
};

template <>
struct LuaConv<const char*> {
  static int Score(lua_State* L, int i) { return LuaConv<std::string>::Score(L, i); }
  static const char* Get(lua_State* L, int i) { return LuaConv<std::string_view>::Get(L, i).data(); }
  static void Push(lua_State* L, const char* v) {
    if (v) lua_pushstring(L, v);
    else lua_pushnil(L);
  }
  static std::string TypeName() { return "System.String"; }
};

// Byte arrays cross as Lua strings.
template <>
struct LuaConv<std::vector<uint8_t>> {
  static int Score(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING ? 2 : lua_isnil(L, i) ? 1 : 0; }
  static std::vector<uint8_t> Get(lua_State* L, int i) {
    if (lua_isnil(L, i)) return {};
    if (lua_type(L, i) != LUA_TSTRING) ThrowArgError(L, i, TypeName());
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s) + n);
  }
  static void Push(lua_State* L, const std::vector<uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static std::string TypeName() { return "System.Byte[]"; }
};

template <class T>
struct LuaConv<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
  static int Score(lua_State* L, int i) { return lua_istable(L, i) ? 2 : lua_isnil(L, i) ? 1 : 0; }
  static std::vector<T> Get(lua_State* L, int i) {
    std::vector<T> out;
    if (lua_isnil(L, i)) return out;
    if (!lua_istable(L, i)) ThrowArgError(L, i, TypeName());
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
    out.reserve(static_cast<size_t>(n));
    const int abs = lua_absindex(L, i);
    for (lua_Integer k = 1; k <= n; ++k) {
      lua_rawgeti(L, abs, k);
      try {
        out.push_back(LuaConv<T>::Get(L, -1));
      } catch (const ScriptError& e) {
        lua_pop(L, 1);
        // Named as the argument and its element, not as the slot the element was read from.
        throw ScriptError(ElementArgError(abs, k, e.what()));
      } catch (...) {
        lua_pop(L, 1);
        throw;
      }
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t k = 0; k < v.size(); ++k) {
      LuaConv<T>::Push(L, v[k]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(k + 1));
    }
  }
  static std::string TypeName() { return "System.Collections.Generic.List`1[" + LuaConv<T>::TypeName() + "]"; }
};

template <class T>
struct LuaConv<std::optional<T>> {
  static int Score(lua_State* L, int i) { return lua_isnoneornil(L, i) ? 2 : LuaConv<T>::Score(L, i); }
  static std::optional<T> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return LuaConv<T>::Get(L, i);
  }
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) LuaConv<T>::Push(L, *v);
    else lua_pushnil(L);
  }
  static std::string TypeName() { return LuaConv<T>::TypeName(); }
};

// Handles to Lua values.
template <class H>
struct LuaHandleConv {
  static constexpr int kType = std::is_same_v<H, LuaTable> ? LUA_TTABLE : std::is_same_v<H, LuaFunction> ? LUA_TFUNCTION : -1;
  static int Score(lua_State* L, int i) {
    int t = lua_type(L, i);
    if (t == LUA_TNIL || t == LUA_TNONE) return 1;
    return kType < 0 || t == kType ? 2 : 0;
  }
  static H Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return H();
    if (kType >= 0 && lua_type(L, i) != kType) ThrowArgError(L, i, TypeName());
    return H(MakeRef(L, i));
  }
  static void Push(lua_State* L, const H& h) {
    if (h.empty() || !h.core() || h.core()->L == nullptr || !h.alive()) {
      lua_pushnil(L);
      return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.ref());
  }
  static std::string TypeName() {
    return kType == LUA_TTABLE ? "XLua.LuaTable" : kType == LUA_TFUNCTION ? "XLua.LuaFunction" : "System.Object";
  }
};
template <>
struct LuaConv<LuaTable> : LuaHandleConv<LuaTable> {};
template <>
struct LuaConv<LuaFunction> : LuaHandleConv<LuaFunction> {};
template <>
struct LuaConv<LuaRef> : LuaHandleConv<LuaRef> {};

// Value types.
template <class T>
struct LuaConv<T, std::enable_if_t<IsLuaValue<T>::value>> {
  static_assert(std::is_trivially_copyable_v<T>, "value types are copied as bytes");
  static const ClassDef* Def() {
    const ClassDef* d = ClassOf<T>::def;
    if (!d) ThrowUnbound(typeid(T));
    return d;
  }
  static int Score(lua_State* L, int i) {
    if (BoxHeader* h = ToBox(L, i)) return h->kind == BoxKind::Value && h->cls == ClassOf<T>::def ? 2 : 0;
    return lua_istable(L, i) ? 1 : 0;
  }
  static T Get(lua_State* L, int i) {
    const ClassDef* d = Def();
    if (BoxHeader* h = ToBox(L, i); h && h->kind == BoxKind::Value && h->cls == d) {
      T v;
      std::memcpy(static_cast<void*>(&v), h->ptr, sizeof(T));
      return v;
    }
    T v{};
    if (lua_istable(L, i) && d->fromTable && d->fromTable(L, i, &v)) return v;
    ThrowArgError(L, i, d->fullName);
  }
  static void Push(lua_State* L, const T& v) { std::memcpy(NewValueBox(L, Def()), static_cast<const void*>(&v), sizeof(T)); }
  static std::string TypeName() { return ClassOf<T>::def ? ClassOf<T>::def->fullName : UnboundTypeName(typeid(T)); }
};

// Pointers to bound classes (engine objects with identity; plain objects by address).
template <class T>
struct LuaConv<T*, std::enable_if_t<std::is_class_v<T> && !IsLuaValue<T>::value>> {
  using C = std::remove_cv_t<T>;
  static int Score(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return 1;
    BoxHeader* h = ToBox(L, i);
    if (!h || h->kind == BoxKind::Value) return 0;
    if (!BoxAlive(h)) return 1;
    return CastBox(h, ClassOf<C>::def) ? 2 : 0;
  }
  static T* Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    BoxHeader* h = ToBox(L, i);
    if (h && h->kind != BoxKind::Value && !BoxAlive(h)) return nullptr;  // a destroyed object reads as null
    void* p = h && h->kind != BoxKind::Value ? CastBox(h, ClassOf<C>::def) : nullptr;
    if (!p) ThrowArgError(L, i, TypeName());
    return static_cast<T*>(p);
  }
  static void Push(lua_State* L, T* v) {
    if (!v) {
      lua_pushnil(L);
      return;
    }
    if constexpr (std::is_base_of_v<Object, C>) {
      PushObject(L, const_cast<Object*>(static_cast<const Object*>(v)), ClassOf<C>::def);
    } else if constexpr (HasSharedLifetime<C>::value) {
      if (!ClassOf<C>::def) ThrowUnbound(typeid(C));
      C* m = const_cast<C*>(v);
      PushTracked(L, m, ClassOf<C>::def, m->weak_from_this());
    } else {
      if (!ClassOf<C>::def) ThrowUnbound(typeid(C));
      PushPlain(L, const_cast<C*>(v), ClassOf<C>::def, nullptr);
    }
  }
  static std::string TypeName() { return ClassOf<C>::def ? ClassOf<C>::def->fullName : UnboundTypeName(typeid(C)); }
};

// Weak handles to engine objects cross as the object (nil once it is destroyed).
template <class T>
struct LuaConv<Handle<T>> {
  static int Score(lua_State* L, int i) { return LuaConv<T*>::Score(L, i); }
  static Handle<T> Get(lua_State* L, int i) { return Handle<T>(LuaConv<T*>::Get(L, i)); }
  static void Push(lua_State* L, const Handle<T>& h) { LuaConv<T*>::Push(L, h.get()); }
  static std::string TypeName() { return LuaConv<T*>::TypeName(); }
};

// A plain part of an engine object (a particle system's module) reaches Lua held weakly through
// its owner, so it reads as destroyed once the owner is freed instead of dangling.
template <class T>
struct PartOf {
  PartOf(Object& owner, T& part) : ptr(&part), life(std::shared_ptr<void>(owner.weak_from_this().lock(), &part)) {}
  // A part of a plain object with shared lifetime.
  PartOf(const std::shared_ptr<void>& owner, T& part) : ptr(&part), life(std::shared_ptr<void>(owner, &part)) {}
  T* ptr;
  std::weak_ptr<void> life;
};
template <class T>
struct LuaConv<PartOf<T>> {
  static void Push(lua_State* L, const PartOf<T>& v) {
    if (!ClassOf<T>::def) ThrowUnbound(typeid(T));
    PushTracked(L, v.ptr, ClassOf<T>::def, v.life);
  }
  static std::string TypeName() { return LuaConv<T*>::TypeName(); }
};

// An engine type argument (`typeof(CS.Engine.TrackedDolly)`, the class table itself, or a full
// or short class name); out of line (bind_core.cpp). Unknown names read as null.
const TypeInfo* EngineTypeArg(lua_State* L, int idx);
template <>
struct LuaConv<const TypeInfo*> {
  static int Score(lua_State* L, int i) {
    int t = lua_type(L, i);
    return t == LUA_TTABLE || t == LUA_TSTRING ? 2 : (t == LUA_TNIL || t == LUA_TNONE) ? 1 : 0;
  }
  static const TypeInfo* Get(lua_State* L, int i) { return lua_isnoneornil(L, i) ? nullptr : EngineTypeArg(L, i); }
  static std::string TypeName() { return "System.Type"; }
};

template <class T>
struct LuaConv<std::shared_ptr<T>, std::enable_if_t<std::is_class_v<T>>> {
  static int Score(lua_State* L, int i) { return LuaConv<T*>::Score(L, i); }
  static std::shared_ptr<T> Get(lua_State* L, int i) {
    T* p = LuaConv<T*>::Get(L, i);
    if (!p) return nullptr;
    if constexpr (std::is_base_of_v<Object, T>) return std::static_pointer_cast<T>(p->shared_from_this());
    auto* b = static_cast<Box*>(ToBox(L, i));
    if (b->kind == BoxKind::Shared) return std::shared_ptr<T>(b->owned, p);
    if (b->kind == BoxKind::Tracked) return std::shared_ptr<T>(b->life.lock(), p);
    return std::shared_ptr<T>(std::shared_ptr<T>(), p);  // not owned: aliasing, never deleted
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& v) {
    if (!v) {
      lua_pushnil(L);
      return;
    }
    if constexpr (std::is_base_of_v<Object, T>) {
      PushOwnedObject(L, v, ClassOf<T>::def);
    } else {
      if (!ClassOf<T>::def) ThrowUnbound(typeid(T));
      PushPlain(L, v.get(), ClassOf<T>::def, v);
    }
  }
  static std::string TypeName() { return LuaConv<T*>::TypeName(); }
};

// ---- calling host code from Lua ------------------------------------------------------------

template <class T, class = void>
struct HasConv : std::false_type {};
template <class T>
struct HasConv<T, std::void_t<decltype(&LuaConv<T>::Score)>> : std::true_type {};

namespace detail {
// Parameters: values by their conversion; references to bound classes through their pointer.
template <class A, class = void>
struct Arg {
  using Store = Bare<A>;
  static int Score(lua_State* L, int i) { return LuaConv<Store>::Score(L, i); }
  static Store Get(lua_State* L, int i) { return LuaConv<Store>::Get(L, i); }
  static Store&& Pass(Store& s) { return std::move(s); }
  static std::string TypeName() { return LuaConv<Store>::TypeName(); }
};
// An engine object argument stays alive until the call returns, as the object the call runs on
// does: reading a later argument may run a script that destroys it.
template <class T>
struct ObjectArg {
  T* p;
  std::shared_ptr<const Object> pin;
  explicit ObjectArg(T* q) : p(q) {
    if (q) pin = q->weak_from_this().lock();
  }
  bool destroyed() const { return pin && pin->destroyed(); }
};
// Engine objects by pointer: one destroyed before the call passes as null.
template <class A>
struct Arg<A, std::enable_if_t<std::is_pointer_v<A> && std::is_base_of_v<Object, Bare<std::remove_pointer_t<A>>>>> {
  using T = std::remove_pointer_t<A>;
  using Store = ObjectArg<T>;
  static int Score(lua_State* L, int i) { return LuaConv<T*>::Score(L, i); }
  static Store Get(lua_State* L, int i) { return Store(LuaConv<T*>::Get(L, i)); }
  static T* Pass(const Store& s) { return s.destroyed() ? nullptr : s.p; }
  static std::string TypeName() { return LuaConv<T*>::TypeName(); }
};
template <class A>
struct Arg<A, std::enable_if_t<std::is_lvalue_reference_v<A> && !HasConv<Bare<A>>::value>> {
  using T = std::remove_reference_t<A>;
  static constexpr bool kObject = std::is_base_of_v<Object, Bare<T>>;
  using Store = std::conditional_t<kObject, ObjectArg<T>, T*>;
  static int Score(lua_State* L, int i) { return lua_isnoneornil(L, i) ? 0 : LuaConv<T*>::Score(L, i); }
  static Store Get(lua_State* L, int i) {
    T* p = LuaConv<T*>::Get(L, i);
    if (!p) ThrowArgError(L, i, LuaConv<T*>::TypeName());
    return Store(p);
  }
  static T& Pass(const Store& s) {
    if constexpr (kObject) {
      if (s.destroyed()) throw ScriptError("attempt to use a destroyed " + TypeName());
      return *s.p;
    } else {
      return *s;
    }
  }
  static std::string TypeName() { return LuaConv<T*>::TypeName(); }
};

template <class... A, size_t... I>
int ScoreArgs([[maybe_unused]] lua_State* L, [[maybe_unused]] int base, std::index_sequence<I...>) {
  int total = 1;
  bool ok = true;
  ((ok = ok && [&] {
      int s = Arg<A>::Score(L, base + static_cast<int>(I));
      total += s;
      return s > 0;
    }()),
   ...);
  return ok ? total : 0;
}
template <class... A>
int Score(lua_State* L, int base, int n) {
  if (n != static_cast<int>(sizeof...(A))) return 0;
  return ScoreArgs<A...>(L, base, std::index_sequence_for<A...>{});
}
template <class... A>
std::vector<std::string> ParamNames() {
  return {Arg<A>::TypeName()...};
}

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// Pushes a result; returns how many values were pushed. A std::tuple is several results: out
// parameters come back to Lua after the return value (`local ok, err = FileUtil.WriteString(p, s)`).
template <class R>
int PushResult(lua_State* L, R&& r) {
  using T = std::remove_reference_t<R>;
  if constexpr (IsTuple<Bare<R>>::value) {
    std::apply([L](const auto&... v) { (LuaConv<Bare<decltype(v)>>::Push(L, v), ...); }, r);
    return static_cast<int>(std::tuple_size_v<Bare<R>>);
  } else if constexpr (std::is_lvalue_reference_v<R> && !HasConv<Bare<R>>::value) {
    LuaConv<T*>::Push(L, &r);
  } else {
    LuaConv<Bare<R>>::Push(L, r);
  }
  return 1;
}

// The type name a result of type R reads as in Lua (several for a tuple).
template <class R>
std::string ResultName();
template <class Tup, size_t... I>
std::string TupleResultNames(std::index_sequence<I...>) {
  std::string out;
  ((out += std::string(I ? ", " : "") + ResultName<std::tuple_element_t<I, Tup>>()), ...);
  return out;
}
template <class R>
std::string ResultName() {
  if constexpr (std::is_void_v<R>) {
    return "void";
  } else if constexpr (IsTuple<Bare<R>>::value) {
    return TupleResultNames<Bare<R>>(std::make_index_sequence<std::tuple_size_v<Bare<R>>>{});
  } else if constexpr (std::is_lvalue_reference_v<R> && !HasConv<Bare<R>>::value) {
    return LuaConv<std::remove_reference_t<R>*>::TypeName();
  } else {
    return LuaConv<Bare<R>>::TypeName();
  }
}

// Calls f with the Lua arguments from `base` on, converted to A...
template <class R, class... A, class F, size_t... I>
int CallWith(lua_State* L, [[maybe_unused]] int base, F&& f, std::index_sequence<I...>) {
  std::tuple<typename Arg<A>::Store...> args{Arg<A>::Get(L, base + static_cast<int>(I))...};
  if constexpr (std::is_void_v<R>) {
    f(Arg<A>::Pass(std::get<I>(args))...);
    return 0;
  } else {
    return PushResult<R>(L, f(Arg<A>::Pass(std::get<I>(args))...));
  }
}
template <class R, class... A, class F>
int Call(lua_State* L, int base, F&& f) {
  return CallWith<R, A...>(L, base, std::forward<F>(f), std::index_sequence_for<A...>{});
}
}  // namespace detail

// Runs a thunk; a ScriptError becomes a Lua error with its text, any other exception a Lua error
// carrying the host error (rethrown as itself when it reaches host code). lua_error runs only
// after every C++ object of the call is gone.
inline int GuardedCall(lua_State* L, Thunk fn, void* data) {
  try {
    return fn(L, data);
  } catch (const ScriptError& e) {
    luaL_where(L, 1);
    lua_pushstring(L, e.what());
    lua_concat(L, 2);
  } catch (...) {
    PushHostError(L, std::current_exception());
  }
  return lua_error(L);
}

// ---- calls into Lua -------------------------------------------------------------------------

namespace detail {
template <class T>
void PushArg(lua_State* L, const T& v) {
  if constexpr (std::is_class_v<T> && !IsLuaValue<T>::value && std::is_base_of_v<Object, T>) LuaConv<const T*>::Push(L, &v);
  else LuaConv<Bare<T>>::Push(L, v);
}
template <class R>
R ReadResult(lua_State* L, int top) {
  if (lua_isnoneornil(L, -1) && std::is_default_constructible_v<R>) {
    lua_settop(L, top);
    return R{};
  }
  try {
    R r = LuaConv<Bare<R>>::Get(L, -1);
    lua_settop(L, top);
    return r;
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}
}  // namespace detail

template <class R, class... Args>
R LuaFunction::Call(const Args&... args) const {
  EnvCore* c = core();
  if (!c || !c->alive(generation())) [[unlikely]] {
    LogDeadCall();
    if constexpr (std::is_void_v<R>) return;
    else return R{};
  }
  lua_State* L = c->L;
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &HostCallMsgh);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref());
  if constexpr (sizeof...(Args) > 0) {
    try {
      (detail::PushArg(L, args), ...);
    } catch (...) {
      lua_settop(L, top);
      throw;
    }
  }
  if (lua_pcall(L, static_cast<int>(sizeof...(Args)), std::is_void_v<R> ? 0 : 1, top + 1) != LUA_OK) [[unlikely]]
    LuaEnv::RaiseError(L, top);
  if constexpr (std::is_void_v<R>) {
    lua_settop(L, top);
  } else if constexpr (std::is_integral_v<R> && !std::is_same_v<R, bool>) {
    // Fast path for the common numeric result; other values go through the full conversion.
    int isnum = 0;
    const lua_Integer v = lua_tointegerx(L, -1, &isnum);
    if (isnum && FitsWidth<R>(v)) [[likely]] {
      lua_settop(L, top);
      return static_cast<R>(static_cast<uint64_t>(v));
    }
    return detail::ReadResult<R>(L, top);
  } else {
    return detail::ReadResult<R>(L, top);
  }
}

// A delegate calling `f`, equal to every other made from the same function.
template <class D>
struct DelegateFrom;
template <class R, class... A>
struct DelegateFrom<Delegate<R(A...)>> {
  static Delegate<R(A...)> Make(LuaFunction f) {
    const auto key = reinterpret_cast<uintptr_t>(f.identity());
    const auto gen = static_cast<uintptr_t>(f.generation());
    return Delegate<R(A...)>(std::function<R(A...)>([f = std::move(f)](A... a) -> R { return f.template Call<R>(a...); }),
                             key, gen);
  }
};

// Script functions become delegates whose identity is the function's (same function → equal
// delegates). Only delegate types on the callback-type list convert.
template <class R, class... A>
struct LuaConv<Delegate<R(A...)>> {
  using D = Delegate<R(A...)>;
  static int Score(lua_State* L, int i) {
    int t = lua_type(L, i);
    return t == LUA_TFUNCTION ? 2 : (t == LUA_TNIL || t == LUA_TNONE) ? 1 : 0;
  }
  static D Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return D();
    if (lua_type(L, i) != LUA_TFUNCTION) ThrowArgError(L, i, TypeName());
    if (!CallbackType<D>::name) throw ScriptError("a Lua function cannot be turned into a callback of a type outside the callback-type list");
    return DelegateFrom<D>::Make(LuaFunction(MakeRef(L, i)));
  }
  static int Invoke(lua_State* L, void* d) {
    return detail::Call<R, A...>(L, 1, *static_cast<D*>(d));
  }
  static int CallHost(lua_State* L) { return GuardedCall(L, &Invoke, lua_touserdata(L, lua_upvalueindex(1))); }
  static void Push(lua_State* L, const D& d) {
    if (!d) {
      lua_pushnil(L);
      return;
    }
    new (lua_newuserdatauv(L, sizeof(D), 0)) D(d);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, [](lua_State* S) -> int {
      static_cast<D*>(lua_touserdata(S, 1))->~D();
      return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &CallHost, 1);
  }
  static std::string TypeName() { return CallbackType<D>::name ? CallbackType<D>::name : "System.Delegate"; }
};

// ---- table access for host code -------------------------------------------------------------
// A table with a metatable may run __index/__newindex: those accesses run under lua_pcall, so
// a raising metamethod reaches host code as a reported script error (LuaScriptError), never as
// an unprotected error. Tables without a metatable are read and written raw.

namespace detail {
// Stack: ... t (t at top + 1). Leaves t[key] (t[index]) on top; on error the stack is back at
// `top` and LuaScriptError is raised after the error hook.
void GetFieldProtected(lua_State* L, int top, std::string_view key);
void GetIndexProtected(lua_State* L, int top, lua_Integer index);
// Stack: ... t v. Does t[key] = v; the stack is back at `top` afterwards, also on error.
void SetFieldProtected(lua_State* L, int top, std::string_view key);
}  // namespace detail

template <class T>
T LuaTable::Get(const std::string& key) const {
  lua_State* L = Push();
  if (!L) return T{};
  const int top = lua_gettop(L) - 1;
  detail::GetFieldProtected(L, top, key);
  return detail::ReadResult<T>(L, top);
}
template <class T>
T LuaTable::GetAt(int64_t index) const {
  lua_State* L = Push();
  if (!L) return T{};
  const int top = lua_gettop(L) - 1;
  detail::GetIndexProtected(L, top, index);
  return detail::ReadResult<T>(L, top);
}
template <class T>
T LuaTable::RawGet(const std::string& key) const {
  lua_State* L = Push();
  if (!L) return T{};
  const int top = lua_gettop(L) - 1;
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, -2);
  return detail::ReadResult<T>(L, top);
}
template <class T>
void LuaTable::Set(const std::string& key, const T& value) const {
  lua_State* L = Push();
  if (!L) return;
  const int top = lua_gettop(L) - 1;
  try {
    detail::PushArg(L, value);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  detail::SetFieldProtected(L, top, key);
}

}  // namespace engine::script
