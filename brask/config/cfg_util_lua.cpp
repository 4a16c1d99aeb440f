// The table store for scripts: CS.Wexa.Brask.Singleton(CS.Wexa.Brask.CfgUtil).Instance, and
// CS.Wexa.Brask.CfgUtil.bintMask. GetData and languageFolder stay with the framework.
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "brask/config/cfg_util.h"
#include "brask/bindings.h"
#include "engine/script/class_binder.h"

namespace {

using Wexa::Brask::CfgError;
using Wexa::Brask::CfgUtil;
using engine::script::ClassBinder;
using engine::script::ScriptError;

// A missing table, a duplicate key or a reference out of range is the script's to handle: a
// plain script error carrying the text (which names the table), catchable with pcall.
template <class F>
decltype(auto) Checked(F&& f) {
  try {
    return f();
  } catch (const CfgError& e) {
    throw ScriptError(e.what());
  } catch (const cfg::TableError& e) {
    throw ScriptError(e.what());
  }
}

std::shared_ptr<cfg::BaseData> Row(std::optional<cfg::BaseData> row) {
  return row ? std::make_shared<cfg::BaseData>(std::move(*row)) : nullptr;
}

// Pushes a new table whose values are weak.
void NewWeakValues(lua_State* L) {
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
}

// A snapshot of one of the store's caches, given to scripts as a Lua table; assigning a table
// of the same shape replaces the cache (CacheValue).
template <class Map>
struct CacheView {
  const Map* map;
};
template <class Map>
struct CacheValue {
  Map map;
};

// Getter and setter of one cache: scripts read a snapshot and replace the whole cache.
template <class Map>
auto CacheGetter(Map CfgUtil::*cache) {
  return [cache](const CfgUtil& u) { return CacheView<Map>{&(u.*cache)}; };
}
template <class Map>
auto CacheSetter(Map CfgUtil::*cache) {
  return [cache](CfgUtil& u, CacheValue<Map> v) {
    u.*cache = std::move(v.map);
    u.CachesReplaced();
  };
}

// Rows found by id are the hot lookup of the scripts: each row's userdata is kept (weakly) per
// table and handed out again while the table's buffer is the same, so a repeated lookup costs
// the index lookups and no allocation. A new buffer (after ResetEnv) starts a new cache. The
// buffer mark cannot be reused by a later buffer: a cached row keeps its buffer alive, and Lua
// clears a weak entry before the row's finalizer lets the buffer go.
const char kRowCache = 0;

// A cached row is still the one it was made as (a script may have re-aimed it with __assign).
bool SameRow(lua_State* L, int idx, const cfg::ConfigInfo& table, int32_t index) {
  auto* box = engine::script::ToBox(L, idx);
  if (!box || box->cls != engine::script::ClassOf<cfg::BaseData>::def) return false;
  const auto* row = static_cast<const cfg::BaseData*>(box->ptr);
  const auto rows = table.Vector(cfg::ConfigInfo::Field::Data);
  return rows && static_cast<uint32_t>(index) < rows->size() && row->ByteBuffer() == table.ByteBuffer() &&
         row->Position() == rows->TablePosition(static_cast<uint32_t>(index));
}

// Pushes the cached row userdata of `index` in table `name` (at stack slot `nameIdx`), or makes
// and caches it.
void PushCachedRow(lua_State* L, CfgUtil& u, int nameIdx, const std::string& name, int32_t index) {
  auto table = u.dataDict.find(name);
  if (index < 0 || table == u.dataDict.end()) {
    lua_pushnil(L);
    return;
  }
  const void* buffer = table->second.ByteBuffer().get();
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kRowCache) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRowCache);
  }
  lua_pushvalue(L, nameIdx);
  if (lua_rawget(L, -2) != LUA_TTABLE || (lua_rawgeti(L, -1, 0), lua_touserdata(L, -1)) != buffer) {
    if (lua_istable(L, -1)) lua_pop(L, 1);  // the stale buffer mark
    lua_pop(L, 1);
    NewWeakValues(L);  // rows of this buffer by index + 1; [0] marks the buffer
    lua_pushlightuserdata(L, const_cast<void*>(buffer));
    lua_rawseti(L, -2, 0);
    lua_pushvalue(L, nameIdx);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  } else {
    lua_pop(L, 1);
  }
  // stack: cache, rows
  if (lua_rawgeti(L, -1, lua_Integer{index} + 1) == LUA_TUSERDATA && SameRow(L, -1, table->second, index)) {
    lua_replace(L, -3);
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  engine::script::LuaConv<std::shared_ptr<cfg::BaseData>>::Push(L, Row(u.GetDataByIndex(name, index)));
  if (!lua_isnil(L, -1)) {
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, lua_Integer{index} + 1);
  }
  lua_replace(L, -3);
  lua_pop(L, 1);
}

int GetDataByIdThunk(lua_State* L, void*) {
  CfgUtil* u = engine::script::SelfOf<CfgUtil>(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING) engine::script::ThrowArgError(L, 2, "System.String");
  size_t n = 0;
  const char* text = lua_tolstring(L, 2, &n);
  const std::string name(text, n);
  const uint64_t id = engine::script::LuaConv<uint64_t>::Get(L, 3);
  Checked([&] { PushCachedRow(L, *u, 2, name, u->GetIndexById(name, id)); });
  return 1;
}

// The method scripts call: rows found before come from a Lua table keyed by name and id with
// no C call; anything else (a first lookup, a miss, a wrong argument) goes to GetDataById below,
// which fills that table. The table is dropped whenever the store changes (see Invalidate), so
// a hit is always what the C path would give.
const char kFastSource[] = R"(
local slow = ...
local inst, cache
return function(self, name, id)
  if self == inst then
    local rows = cache[name]
    if rows then
      local row = rows[id]
      if row then return row end
    end
  end
  return slow(self, name, id)
end
)";
// Registry key of each state's fast function; its upvalues 1 and 2 are `inst` and `cache`.
const char kFastFn = 0;

// States with a fast function, so a change of the store can reach them. A state leaves the list
// when it closes (the finalizer of a sentinel in its registry).
std::vector<lua_State*>& FastStates() {
  static std::vector<lua_State*> states;
  return states;
}
const char kSentinel = 0;

// Drops the id cache of `L`: the next lookup takes the C path, and the rows it held (and their
// buffers) may go. Allocates nothing, so it is safe from any host code running on the main
// thread, inside a Lua call or not.
void Invalidate(lua_State* L) {
  if (!lua_checkstack(L, 2)) return;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kFastFn) == LUA_TFUNCTION) {
    lua_pushnil(L);
    lua_setupvalue(L, -2, 1);
    lua_pushnil(L);
    lua_setupvalue(L, -2, 2);
  }
  lua_pop(L, 1);
}

void InvalidateAll() {
  for (lua_State* L : FastStates()) Invalidate(L);
}

// Records the row on top (for the integer id at 3 in table name at 2, self at 1) in the id cache.
void FillFastCache(lua_State* L) {
  const int row = lua_gettop(L);
  if (lua_isnil(L, row) || !lua_isinteger(L, 3)) return;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kFastFn) != LUA_TFUNCTION) {
    lua_settop(L, row);
    return;
  }
  const int fn = lua_gettop(L);
  lua_getupvalue(L, fn, 1);
  lua_getupvalue(L, fn, 2);
  const int cache = lua_gettop(L);
  if (!lua_rawequal(L, cache - 1, 1) || !lua_istable(L, cache)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, cache);
    lua_setupvalue(L, fn, 2);
    lua_pushvalue(L, 1);
    lua_setupvalue(L, fn, 1);
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, cache) != LUA_TTABLE) {
    lua_pop(L, 1);
    // Strong: a weak entry would go at every collection, and a loop over many rows would keep
    // paying the C path and a new row. The rows held are at most the table's own, and all go
    // when the store changes (Invalidate).
    lua_newtable(L);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, cache);
  }
  lua_pushvalue(L, row);
  lua_rawseti(L, -2, lua_tointeger(L, 3));
  lua_settop(L, row);
}

// Errors name the script's line, not the fast function's.
int ErrorLevel(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "f", &ar)) return 1;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kFastFn);
  const bool fast = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return fast ? 2 : 1;
}

int GetDataById(lua_State* L) {
  bool failed = false;
  try {
    if (lua_gettop(L) != 3) throw ScriptError("GetDataById takes (cfgName, id)");
    GetDataByIdThunk(L, nullptr);
  } catch (const ScriptError& e) {
    luaL_where(L, ErrorLevel(L));
    lua_pushstring(L, e.what());
    lua_concat(L, 2);
    failed = true;
  } catch (...) {
    engine::script::PushHostError(L, std::current_exception());
    failed = true;
  }
  if (failed) return lua_error(L);
  FillFastCache(L);
  return 1;
}

// A row re-aimed by a script (__assign, __init) must not be handed out for its old id again.
int ReaimGuard(lua_State* L) {
  Invalidate(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int SentinelGc(lua_State* L) {
  auto& states = FastStates();
  lua_State* main = *static_cast<lua_State**>(lua_touserdata(L, 1));
  states.erase(std::remove(states.begin(), states.end(), main), states.end());
  return 0;
}

// Per state: GetDataById becomes the fast function (where the binding lists keep it), and the
// row methods that re-aim a row drop the id cache.
void InstallFastLookup(lua_State* L) {
  const auto* cfgDef = engine::script::ClassOf<CfgUtil>::def;
  if (!cfgDef) return;
  engine::script::PushInstanceMethods(L, cfgDef);
  if (!lua_istable(L, -1)) return;
  const int methods = lua_gettop(L);
  if (lua_getfield(L, methods, "GetDataById") != LUA_TFUNCTION) return;
  const int slow = lua_gettop(L);
  if (luaL_loadbufferx(L, kFastSource, sizeof kFastSource - 1, "=GetDataById", "t") != LUA_OK) return;
  lua_pushvalue(L, slow);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) return;
  const char* first = lua_getupvalue(L, -1, 1);
  const char* second = first ? lua_getupvalue(L, -2, 2) : nullptr;
  const bool shaped = first && second && std::string_view(first) == "inst" && std::string_view(second) == "cache";
  lua_pop(L, (first ? 1 : 0) + (second ? 1 : 0));
  if (!shaped) return;  // keep the C path
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kFastFn);
  lua_setfield(L, methods, "GetDataById");

  if (const auto* rowDef = engine::script::ClassOf<cfg::BaseData>::def) {
    engine::script::PushInstanceMethods(L, rowDef);
    if (lua_istable(L, -1)) {
      for (const char* name : {"__assign", "__init"}) {
        if (lua_getfield(L, -1, name) == LUA_TFUNCTION) {
          lua_pushcclosure(L, ReaimGuard, 1);
          lua_setfield(L, -2, name);
        } else {
          lua_pop(L, 1);
        }
      }
    }
    lua_pop(L, 1);
  }

  if (std::find(FastStates().begin(), FastStates().end(), L) != FastStates().end()) return;
  *static_cast<lua_State**>(lua_newuserdatauv(L, sizeof(lua_State*), 0)) = L;
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, SentinelGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kSentinel);
  FastStates().push_back(L);
}

}  // namespace

namespace engine::script {

template <class Map>
struct LuaConv<CacheView<Map>> {
  template <class V>
  static void PushValue(lua_State* L, const V& v) {
    if constexpr (std::is_same_v<V, cfg::ConfigInfo>)
      LuaConv<std::shared_ptr<cfg::ConfigInfo>>::Push(L, std::make_shared<cfg::ConfigInfo>(v));
    else if constexpr (std::is_arithmetic_v<V>)
      LuaConv<V>::Push(L, v);
    else
      LuaConv<CacheView<V>>::Push(L, CacheView<V>{&v});
  }
  static int Score(lua_State*, int) { return 0; }
  static void Push(lua_State* L, const CacheView<Map>& view) {
    lua_createtable(L, 0, static_cast<int>(view.map->size()));
    for (const auto& [key, value] : *view.map) {
      LuaConv<std::decay_t<decltype(key)>>::Push(L, key);
      PushValue(L, value);
      lua_rawset(L, -3);
    }
  }
  static std::string TypeName() { return "System.Collections.Generic.Dictionary`2"; }
};

// A cache given by a script to replace one of the store's: a table of the same shape (names to
// tables, keys and ids to row indexes).
template <class Map>
struct LuaConv<CacheValue<Map>> {
  template <class V>
  static void ReadValue(lua_State* L, int idx, V& out) {
    if constexpr (std::is_same_v<V, cfg::ConfigInfo>) {
      const cfg::ConfigInfo* table = LuaConv<cfg::ConfigInfo*>::Get(L, idx);
      if (!table) ThrowArgError(L, idx, "cfg.ConfigInfo");
      out = *table;
    } else if constexpr (std::is_arithmetic_v<V>) {
      out = LuaConv<V>::Get(L, idx);
    } else {
      out = LuaConv<CacheValue<V>>::Get(L, idx).map;
    }
  }
  static int Score(lua_State* L, int i) { return lua_istable(L, i) ? 2 : 0; }
  static CacheValue<Map> Get(lua_State* L, int i) {
    if (!lua_istable(L, i)) ThrowArgError(L, i, TypeName());
    if (!lua_checkstack(L, 4)) throw ScriptError("cache nested too deep");
    const int t = lua_absindex(L, i);
    CacheValue<Map> out;
    lua_pushnil(L);
    while (lua_next(L, t)) {
      // Convert a copy of the key: turning the key itself into text would confuse lua_next.
      lua_pushvalue(L, -2);
      auto key = LuaConv<typename Map::key_type>::Get(L, -1);
      lua_pop(L, 1);
      ReadValue(L, lua_gettop(L), out.map[key]);
      lua_pop(L, 1);
    }
    return out;
  }
  static std::string TypeName() { return "System.Collections.Generic.Dictionary`2"; }
};

}  // namespace engine::script

void BindCfgUtil() {
  using Keys = std::vector<int32_t>;
  ClassBinder<CfgUtil> binder("Wexa.Brask", "CfgUtil");
  binder.def().ownIndex = true;  // the one store, called in the scripts' hottest loops
  engine::script::ClassRegistry::Instance().AddInstallStep(&InstallFastLookup);
  CfgUtil::SetChangeListener(&InvalidateAll);
  binder
      // A store a script makes has its own caches and shares bintMask with the singleton.
      .Constructor<>()
      .Property("dataDict", CacheGetter(&CfgUtil::dataDict), CacheSetter(&CfgUtil::dataDict))
      .Property("keyToIndexMapDict", CacheGetter(&CfgUtil::keyToIndexMapDict), CacheSetter(&CfgUtil::keyToIndexMapDict))
      .Property("keyIntToIndexMapDict", CacheGetter(&CfgUtil::keyIntToIndexMapDict),
                CacheSetter(&CfgUtil::keyIntToIndexMapDict))
      .Property("idToIndexMapDict", CacheGetter(&CfgUtil::idToIndexMapDict), CacheSetter(&CfgUtil::idToIndexMapDict))
      .StaticField("bintMask", &CfgUtil::bintMask)
      .Method("Init", &CfgUtil::Init)
      .Method("ResetEnv", &CfgUtil::ResetEnv)
      .Method("GetLength", [](CfgUtil& u, const std::string& name) { return Checked([&] { return u.GetLength(name); }); })
      .Method("GetDataByIndex", [](CfgUtil& u, const std::string& name, int32_t index) {
        return Checked([&] { return Row(u.GetDataByIndex(name, index)); });
      })
      .Method("GetDataByKey", [](CfgUtil& u, const std::string& name, const std::string& key) {
        return Checked([&] { return Row(u.GetDataByKey(name, key)); });
      })
      .RawMethod("GetDataById", &GetDataById, {"System.String", "System.UInt64"})
      // Picked by the Lua type of the key: a table of levels, or the composite key itself.
      .Method("GetDataByKeyInt", [](CfgUtil& u, const std::string& name, std::optional<Keys> keyList) {
        if (!keyList) throw ScriptError("GetDataByKeyInt: keyList is nil (config table " + name + ")");
        return Checked([&] { return Row(u.GetDataByKeyInt(name, *keyList)); });
      })
      .Method("GetDataByKeyInt", [](CfgUtil& u, const std::string& name, uint64_t key) {
        return Checked([&] { return Row(u.GetDataByKeyInt(name, key)); });
      })
      .Method("GetIndexById", [](CfgUtil& u, const std::string& name, uint64_t id) {
        return Checked([&] { return u.GetIndexById(name, id); });
      })
      .Method("GetIndexByKey", [](CfgUtil& u, const std::string& name, const std::string& key) {
        return Checked([&] { return u.GetIndexByKey(name, key); });
      })
      .Method("GetIndexByKeyInt", [](CfgUtil& u, const std::string& name, std::optional<Keys> keyList) {
        if (!keyList) throw ScriptError("GetIndexByKeyInt: keyList is nil (config table " + name + ")");
        return Checked([&] { return u.GetIndexByKeyInt(name, *keyList); });
      })
      .Method("GenerateIndexMap",
              [](CfgUtil& u, const std::string& name) { Checked([&] { u.GenerateIndexMap(name); }); })
      .Method("GetString", [](CfgUtil& u, const std::string& name, int32_t ref) {
        return Checked([&] { return u.GetString(name, ref); });
      })
      .Method("GetBigInt", [](CfgUtil& u, const std::string& name, uint32_t ref) {
        return Checked([&] { return u.GetBigInt(name, ref); });
      })
      .Method("GetSonTable", [](CfgUtil& u, const std::string& name, int32_t ref) {
        return Checked([&] { return Row(u.GetSonTable(name, ref)); });
      })
      .Method("GetSonTableType", [](CfgUtil& u, const std::string& name, int32_t ref) {
        return Checked([&] { return u.GetSonTableType(name, ref); });
      })
      // A new list each call, as a sequence of integers.
      .Method("GetTypeList", [](CfgUtil& u, const std::string& name) {
        return Checked([&] {
          const std::vector<uint8_t> types = u.GetTypeList(name);
          return std::vector<uint32_t>(types.begin(), types.end());
        });
      });
  ClassBinder<Wexa::Brask::Singleton<CfgUtil>>::Generic("Wexa.Brask", "Singleton", {"Wexa.Brask.CfgUtil"})
      .StaticProperty("Instance", []() -> CfgUtil* { return &CfgUtil::Instance(); });
}
