/*
 * Creates one Lua state, loads and runs chunks in it, and tears it down. The constructor opens the
 * libraries, narrows module loading to the preload table and the host's searchers, then installs
 * the registered classes. Failures under the protected calls go through one message handler and
 * then RaiseError, which rethrows a host exception or throws a script error. Handles share the
 * EnvCore with the environment, so they can outlive it: Dispose clears its state pointer before
 * closing Lua, and Tick releases the references that dropped handles queued there.
 */
#include "engine/script/lua_env.h"

#include <atomic>
#include <mutex>

#include "engine/core/log.h"
#include "engine/script/bind_core.h"
#include "engine/script/class_registry.h"
#include "engine/script/lua_internal.h"
#include "engine/script/lua_stack.h"

namespace engine::script {

namespace {

// Incremented before use, so the first environment gets 1 and the 0 reported by an empty handle
// matches no live environment.
std::atomic<uint64_t> g_generation{0};

// A function-local static is built on first use, so a hook can be set during static
// initialisation. All environments share it.
std::function<void(const std::string&)>& ErrorHook() {
  static std::function<void(const std::string&)> h;
  return h;
}
std::function<void(const std::string&)>& DisposeHook() {
  static std::function<void(const std::string&)> h;
  return h;
}

// Error handler of every call the host makes: host errors pass unchanged, nil stays nil (it
// becomes "Unknown Lua Error"), anything else becomes its text with a traceback.
}  // namespace

int HostCallMsgh(lua_State* L) {
  if (lua_isnoneornil(L, 1) || ToHostError(L, 1)) return 1;
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    // The string __tostring returned stays on the stack, which keeps `msg` valid for the
    // traceback.
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) msg = lua_tostring(L, -1);
    else msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  // Level 1 starts the traceback at the function that raised the error, leaving out this handler.
  luaL_traceback(L, L, msg, 1);
  return 1;
}

namespace {

// An integer fills both numeric fields: 7 gives integer 7 and number 7.0, while 7.5 leaves integer
// at 0. Strings are copied by length, so embedded zero bytes survive.
LuaValue ToValue(lua_State* L, int i) {
  LuaValue v;
  v.type = static_cast<LuaType>(lua_type(L, i));
  switch (lua_type(L, i)) {
    case LUA_TBOOLEAN: v.boolean = lua_toboolean(L, i); break;
    case LUA_TNUMBER:
      v.isInteger = lua_isinteger(L, i);
      if (v.isInteger) v.integer = lua_tointeger(L, i);
      v.number = lua_tonumber(L, i);
      break;
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, i, &n);
      v.text.assign(s, n);
      break;
    }
    case LUA_TNIL:
    case LUA_TNONE: break;
    default: v.ref = MakeRef(L, i); break;
  }
  return v;
}

// The "@" makes Lua treat the name as a file name, so messages read "main:3:" instead of [string
// "main"]:3:. A name already marked with "@" or "=" is kept.
std::string ChunkName(const std::string& name) {
  if (!name.empty() && (name[0] == '@' || name[0] == '=')) return name;
  return "@" + name;
}

}  // namespace

struct LuaEnv::Searchers {
  std::vector<ModuleSearcher> list;
};

namespace {
// Follows the searcher protocol of require: a loader plus its extra argument when found, or a
// string that require adds to its "not found" message. Each searcher gets a fresh copy of the
// name, so one that rewrites it and then finds nothing does not affect the next. A chunk that
// fails to compile ends the search with an error.
int SearchThunk(lua_State* L, void* data) {
  auto* env = static_cast<LuaEnv*>(data);
  const std::string name = LuaConv<std::string>::Get(L, 1);
  for (auto& s : env->searchers()) {
    std::string rewritten = name;
    std::optional<std::string> bytes = s(rewritten);
    if (!bytes) continue;
    const std::string chunk = ChunkName(rewritten);
    if (luaL_loadbufferx(L, bytes->data(), bytes->size(), chunk.c_str(), nullptr) != LUA_OK) {
      // Copied before the pop, after which Lua may collect the string.
      std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
      lua_pop(L, 1);
      throw ScriptError("error loading module '" + name + "' from '" + rewritten + "':\n\t" + err);
    }
    lua_pushlstring(L, rewritten.data(), rewritten.size());
    return 2;
  }
  const std::string msg = "no module '" + name + "' in the custom searchers";
  lua_pushlstring(L, msg.data(), msg.size());
  return 1;
}
int Searcher(lua_State* L) { return GuardedCall(L, &SearchThunk, lua_touserdata(L, lua_upvalueindex(1))); }

// typeof(CS.X) answers the class table itself: classes are their own type objects here.
int TypeOf(lua_State* L) {
  lua_settop(L, 1);
  return 1;
}
}  // namespace

const std::vector<ModuleSearcher>& LuaEnv::searchers() const { return searchers_->list; }

LuaEnv::LuaEnv(ClassRegistry* registry)
    : core_(std::make_shared<EnvCore>()), searchers_(std::make_unique<Searchers>()),
      registry_(registry ? registry : &ClassRegistry::Instance()) {
  if (registry_ == &ClassRegistry::Instance()) BindEngineCoreOnce();
  lua_State* L = luaL_newstate();
  if (!L) throw std::bad_alloc();
  *static_cast<LuaEnv**>(lua_getextraspace(L)) = this;
  core_->L = L;
  core_->generation = ++g_generation;
  luaL_openlibs(L);
  internal::InstallBoxSupport(L);

  // Modules come from package.preload and the custom searchers only: Lua's own searchers would
  // load files from the current folder (package.path) and native libraries (package.cpath).
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  // Clearing from the end down leaves only the preload searcher at 1. The host's searcher then
  // takes slot 2 with no gap, which matters because require stops at the first nil.
  for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 2; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, Searcher, 1);
  lua_rawseti(L, -2, 2);
  lua_pop(L, 1);
  // package.loadlib would still load native libraries directly, without going through the
  // searchers.
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_pop(L, 1);

  lua_pushcfunction(L, TypeOf);
  lua_setglobal(L, "typeof");
  // Last, so that install steps find the libraries, `typeof` and the box support in place.
  registry_->Install(L);
}

LuaEnv::~LuaEnv() { Dispose(); }

// Lua copies the main thread's extra space into each new coroutine, so this also works with a
// coroutine's state.
LuaEnv* LuaEnv::FromState(lua_State* L) { return L ? *static_cast<LuaEnv**>(lua_getextraspace(L)) : nullptr; }

void LuaEnv::AddSearcher(ModuleSearcher searcher) { searchers_->list.push_back(std::move(searcher)); }

// require caches results in package.loaded, so an opener added after its name was loaded does not
// run.
void LuaEnv::AddBuiltin(const std::string& name, int (*opener)(lua_State*)) {
  lua_State* L = core_->L;
  if (!L) return;
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, opener);
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 2);
}

std::vector<LuaValue> LuaEnv::DoString(std::string_view chunk, const std::string& chunkName, const LuaTable& env) {
  lua_State* L = core_->L;
  if (!L) throw LuaScriptError("the Lua environment was disposed");
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &HostCallMsgh);
  const std::string name = ChunkName(chunkName);
  if (luaL_loadbufferx(L, chunk.data(), chunk.size(), name.c_str(), nullptr) != LUA_OK) RaiseError(L, top, true);
  if (!env.empty()) {
    // A reference number has meaning only in its own state's registry; elsewhere it could name an
    // unrelated value.
    if (!env.alive() || env.core() != core_.get()) {
      lua_settop(L, top);
      throw LuaScriptError("the environment table belongs to another Lua environment");
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, env.ref());
    // On failure, as with a precompiled chunk that has no upvalues, lua_setupvalue leaves the
    // table on the stack, so it must be popped here for pcall to find the chunk on top.
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);  // _ENV is the main chunk's first upvalue
  }
  if (lua_pcall(L, 0, LUA_MULTRET, top + 1) != LUA_OK) RaiseError(L, top);
  std::vector<LuaValue> out;
  // The handler sits at top + 1 and the results start at top + 2. With top 0 and two results, last
  // is 3 and the count is 3 - 0 - 1 = 2.
  const int last = lua_gettop(L);
  out.reserve(static_cast<size_t>(last - top - 1));
  for (int i = top + 2; i <= last; ++i) out.push_back(ToValue(L, i));
  lua_settop(L, top);
  return out;
}

LuaTable LuaEnv::Global() const {
  lua_State* L = core_->L;
  if (!L) return LuaTable();
  lua_pushglobaltable(L);
  LuaTable t(MakeRef(L, -1));
  lua_pop(L, 1);
  return t;
}

LuaTable LuaEnv::NewTable() const {
  lua_State* L = core_->L;
  if (!L) return LuaTable();
  lua_newtable(L);
  LuaTable t(MakeRef(L, -1));
  lua_pop(L, 1);
  return t;
}

void LuaEnv::Tick() {
  lua_State* L = core_->L;
  if (!L) return;
  std::vector<int> refs;
  {
    std::lock_guard lk(core_->mu);
    // Swapping keeps the lock short: threads dropping handles do not wait while Lua releases the
    // references.
    refs.swap(core_->droppedRefs);
  }
  for (int r : refs) luaL_unref(L, LUA_REGISTRYINDEX, r);
}

size_t LuaEnv::pendingReleases() const {
  std::lock_guard lk(core_->mu);
  return core_->droppedRefs.size();
}

void LuaEnv::FullGC() {
  if (lua_State* L = core_->L) lua_gc(L, LUA_GCCOLLECT);
}

const char* LuaEnv::DisposeWithCallbacksText() {
  return "a Lua environment is being disposed while host callbacks are still registered";
}

void LuaEnv::Dispose() {
  lua_State* L = core_->L;
  if (!L) return;
  Tick();
  // Counted after Tick, but Tick does not change it: the count falls when the last copy of a
  // function handle goes away.
  if (core_->liveFunctions.load() > 0) {
    if (auto& hook = DisposeHook()) {
      try {
        // A std::exception is logged instead of leaving, since it would skip lua_close and, coming
        // from the destructor, end the process.
        hook(DisposeWithCallbacksText());
      } catch (const std::exception& e) {
        Debug::LogException(std::string("dispose report failed: ") + e.what());
      }
    } else {
      Debug::LogError(DisposeWithCallbacksText());
    }
  }
  {
    std::lock_guard lk(core_->mu);
    // Cleared under the lock that Drop takes, and before lua_close: handles dropped by finalizers
    // during the close then queue nothing, and a repeated Dispose returns at once.
    core_->L = nullptr;
    core_->droppedRefs.clear();
  }
  lua_close(L);
}

void LuaEnv::SetScriptErrorHook(std::function<void(const std::string&)> hook) { ErrorHook() = std::move(hook); }
void LuaEnv::SetDisposeReportHook(std::function<void(const std::string&)> hook) { DisposeHook() = std::move(hook); }

void LuaEnv::RaiseError(lua_State* L, int oldTop, bool loading) {
  std::string text;
  bool hasValue = false;
  // Tells an error value from a lone message handler. With oldTop 0, DoString leaves the handler
  // at 1 and the error at 2; if only one slot is filled and it holds a C function, it counts as no
  // error value.
  if (lua_gettop(L) > oldTop + 1 || (lua_gettop(L) > oldTop && !lua_iscfunction(L, -1))) {
    if (std::exception_ptr* host = ToHostError(L, -1)) {
      // The exception pointer is copied out first, because resetting the stack may let Lua collect
      // the object holding it. Host exceptions skip the error hook.
      std::exception_ptr e = *host;
      lua_settop(L, oldTop);
      std::rethrow_exception(e);
    }
    if (!lua_isnil(L, -1)) {
      hasValue = true;
      if (const char* s = lua_tostring(L, -1)) text = s;
      else text = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    }
  }
  lua_settop(L, oldTop);
  if (!hasValue) text = "Unknown Lua Error";
  if (auto& hook = ErrorHook()) hook(text);
  if (loading) throw LuaLoadError(text);
  throw LuaScriptError(text);
}

// ---- protected table access ----

namespace {
// Runs as a C function under pcall, so an error raised by __index unwinds to that pcall.
int GetThunk(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}
int SetThunk(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}
// Stack: ... t [args at top + 2 ...]. Runs `fn(t, args...)` under pcall with the host message
// handler; the results replace everything above `top` + 1 (t stays below them).
void CallProtected(lua_State* L, int top, lua_CFunction fn, int nargs, int nresults) {
  lua_pushcfunction(L, &HostCallMsgh);
  lua_pushcfunction(L, fn);
  lua_pushvalue(L, top + 1);
  for (int i = 0; i < nargs; ++i) lua_pushvalue(L, top + 2 + i);
  // The handler lies just above the arguments: with top 0 and two arguments, t is at 1, the
  // arguments at 2 and 3, and the handler at 4.
  if (lua_pcall(L, nargs + 1, nresults, top + 2 + nargs) != LUA_OK) LuaEnv::RaiseError(L, top);
}
bool HasMetatable(lua_State* L, int idx) {
  if (!lua_getmetatable(L, idx)) return false;
  lua_pop(L, 1);
  return true;
}
}  // namespace

namespace detail {

void GetFieldProtected(lua_State* L, int top, std::string_view key) {
  lua_pushlstring(L, key.data(), key.size());
  // Without a metatable no metamethod can run, so the raw read gives the same result and saves the
  // protected call. Other values, such as userdata, take the slower path.
  if (lua_type(L, top + 1) == LUA_TTABLE && !HasMetatable(L, top + 1)) {
    lua_rawget(L, top + 1);
    return;
  }
  CallProtected(L, top, &GetThunk, 1, 1);
}

void GetIndexProtected(lua_State* L, int top, lua_Integer index) {
  if (lua_type(L, top + 1) == LUA_TTABLE && !HasMetatable(L, top + 1)) {
    lua_rawgeti(L, top + 1, index);
    return;
  }
  lua_pushinteger(L, index);
  CallProtected(L, top, &GetThunk, 1, 1);
}

// Expects the value on top of the stack with the table at top + 1, and removes both; the getters
// leave the table for the caller to clear.
void SetFieldProtected(lua_State* L, int top, std::string_view key) {
  lua_pushlstring(L, key.data(), key.size());
  lua_insert(L, -2);  // ... t key value
  if (lua_type(L, top + 1) == LUA_TTABLE && !HasMetatable(L, top + 1)) lua_rawset(L, top + 1);
  else CallProtected(L, top, &SetThunk, 2, 0);
  lua_settop(L, top);
}

}  // namespace detail

// ---- handles ----

lua_State* LuaRef::Push() const {
  if (!alive()) return nullptr;
  lua_State* L = slot_->core->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  return L;
}

int64_t LuaTable::Length() const {
  lua_State* L = Push();
  if (!L) return 0;
  // The raw length ignores __len, and for a table with holes it may be any border.
  auto n = static_cast<int64_t>(lua_rawlen(L, -1));
  lua_pop(L, 1);
  return n;
}

}  // namespace engine::script
