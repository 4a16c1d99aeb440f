// The binding layer's hot paths, each against its peer in the same run (ratio counters):
//   BM_BoundMethodCall   obj:Inc(i) through ClassBinder vs a hand-written lua_CFunction binding
//                        of the same class with the same dispatch (methods and properties)
//   BM_MinimalPeerCall   the same call vs the leanest hand-written binding (__index = table)
//   BM_MethodOnlyCall    a class without properties (its methods table is the index) vs the
//                        leanest hand-written binding
//   BM_OwnIndexCall      a class with properties bound with per-object index tables (ownIndex)
//                        vs the leanest hand-written binding
//   BM_EngineObjectCall  the same call on an engine component (the call holds the object while
//                        it runs) vs the leanest hand-written binding
//   BM_CallbackCall      LuaFunction::Call<int>(i) from the host vs a raw lua_pcall
//   BM_DelegateCall      a Lua function converted to engine::Delegate vs a raw lua_pcall
//   BM_Vector3Create     a Vector3 userdata made in Lua vs a plain {x, y, z} table
//   BM_Vector3Push       a Vector3 pushed by the host as userdata vs as a {x, y, z} table
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "engine/core/engine.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_env.h"

using engine::script::ClassBinder;
using engine::script::LuaEnv;

namespace {

struct Acc {
  int64_t total = 0;
  int64_t Inc(int64_t v) { return total += v; }
  int64_t get() const { return total; }
};

struct RawBox {
  Acc* p;
};

int RawInc(lua_State* L) {
  auto* b = static_cast<RawBox*>(luaL_checkudata(L, 1, "RawAcc"));
  lua_pushinteger(L, b->p->Inc(luaL_checkinteger(L, 2)));
  return 1;
}
// The same dispatch the binder gives: methods first, then property getters.
int RawIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  if (lua_type(L, 2) == LUA_TSTRING && std::string_view(lua_tostring(L, 2)) == "total") {
    lua_pushinteger(L, static_cast<RawBox*>(luaL_checkudata(L, 1, "RawAcc"))->p->get());
    return 1;
  }
  return 0;
}

template <class A>
void Setup(LuaEnv& env, A& a, Acc& raw, bool minimal) {
  lua_State* L = env.L();
  luaL_newmetatable(L, "RawAcc");
  lua_newtable(L);
  lua_pushcfunction(L, RawInc);
  lua_setfield(L, -2, "Inc");
  if (minimal) {
    lua_setfield(L, -2, "__index");
  } else {
    lua_pushcclosure(L, RawIndex, 1);
    lua_setfield(L, -2, "__index");
  }
  lua_pop(L, 1);
  static_cast<RawBox*>(lua_newuserdatauv(L, sizeof(RawBox), 0))->p = &raw;
  luaL_setmetatable(L, "RawAcc");
  lua_setglobal(L, "raw");
  env.Global().Set("acc", &a);
}

double TimeChunk(LuaEnv& env, const std::string& code) {
  auto t0 = std::chrono::steady_clock::now();
  env.DoString(code);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void Report(benchmark::State& state, double ours, double peer, int64_t calls) {
  state.counters["ours_ns"] = ours / static_cast<double>(calls);
  state.counters["peer_ns"] = peer / static_cast<double>(calls);
  state.counters["ratio"] = ours / peer;
}

// The same accumulator under three bindings: with a property (a C __index), without one, and
// with a property and per-object index tables.
struct MethodOnlyAcc : Acc {};
struct OwnIndexAcc : Acc {};
class AccBehaviour : public engine::MonoBehaviour {
  BRASK_TYPE(AccBehaviour, "Bench", MonoBehaviour)
 public:
  Acc acc;
};

void BindAcc() {
  static bool done = false;
  if (done) return;
  done = true;
  ClassBinder<Acc>("Bench", "Acc").Method("Inc", &Acc::Inc).Property("total", &Acc::get);
  ClassBinder<MethodOnlyAcc>("Bench", "MethodOnlyAcc").Method("Inc", [](MethodOnlyAcc& a, int64_t v) { return a.Inc(v); });
  ClassBinder<OwnIndexAcc> own("Bench", "OwnIndexAcc");
  own.def().ownIndex = true;
  own.Method("Inc", [](OwnIndexAcc& a, int64_t v) { return a.Inc(v); }).Property("total", [](const OwnIndexAcc& a) { return a.get(); });
  ClassBinder<AccBehaviour>("Bench", "AccBehaviour").Method("Inc", [](AccBehaviour& b, int64_t v) { return b.acc.Inc(v); });
}

// Times `o:Inc(i)` on the global `acc` (ours) and on `raw` (the hand-written peer).
void TimeIncCalls(benchmark::State& state, LuaEnv& env, const std::function<bool()>& agree) {
  const int n = 200000;
  const std::string ours = "local o = acc for i = 1, " + std::to_string(n) + " do o:Inc(i) end";
  const std::string peer = "local o = raw for i = 1, " + std::to_string(n) + " do o:Inc(i) end";
  double tOurs = 0, tPeer = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    tPeer += TimeChunk(env, peer);
    tOurs += TimeChunk(env, ours);
    calls += n;
  }
  if (!agree()) state.SkipWithError("the two bindings disagree");
  Report(state, tOurs, tPeer, calls);
}

template <class A = Acc>
void MethodCall(benchmark::State& state, bool minimal) {
  BindAcc();
  LuaEnv env;
  A a;
  Acc raw;
  Setup(env, a, raw, minimal);
  TimeIncCalls(state, env, [&] { return a.total == raw.total; });
}

void BM_EngineObjectCall(benchmark::State& state) {
  BindAcc();
  engine::Engine eng;
  LuaEnv env;
  auto go = engine::GameObject::Create("acc");
  auto* b = go->AddComponent<AccBehaviour>();
  Acc unused, raw;
  Setup(env, unused, raw, true);
  env.Global().Set("acc", b);
  TimeIncCalls(state, env, [&] { return b->acc.total == raw.total; });
}

void BM_BoundMethodCall(benchmark::State& state) { MethodCall(state, false); }
void BM_MinimalPeerCall(benchmark::State& state) { MethodCall(state, true); }
void BM_MethodOnlyCall(benchmark::State& state) { MethodCall<MethodOnlyAcc>(state, true); }
void BM_OwnIndexCall(benchmark::State& state) { MethodCall<OwnIndexAcc>(state, true); }

void BM_CallbackCall(benchmark::State& state) {
  LuaEnv env;
  auto fn = env.DoString("local s = 0 return function(v) s = s + v return s end")[0].function();
  lua_State* L = env.L();
  const int ref = fn.ref();
  const int n = 200000;
  double tOurs = 0, tPeer = 0;
  int64_t calls = 0, sum = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushinteger(L, i);
      if (lua_pcall(L, 1, 1, 0) != LUA_OK) state.SkipWithError("pcall failed");
      sum += lua_tointeger(L, -1);
      lua_pop(L, 1);
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) sum += fn.Call<int64_t>(i);
    auto t2 = std::chrono::steady_clock::now();
    tPeer += std::chrono::duration<double, std::nano>(t1 - t0).count();
    tOurs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += n;
  }
  benchmark::DoNotOptimize(sum);
  Report(state, tOurs, tPeer, calls);
}

void BM_DelegateCall(benchmark::State& state) {
  LuaEnv env;
  auto fn = env.DoString("local s = 0 return function(v) s = s + v end")[0].function();
  engine::Delegate<void(int)> d([fn](int v) { fn.Call<void>(v); }, reinterpret_cast<uintptr_t>(fn.identity()));
  lua_State* L = env.L();
  const int ref = fn.ref();
  const int n = 200000;
  double tOurs = 0, tPeer = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushinteger(L, i);
      if (lua_pcall(L, 1, 0, 0) != LUA_OK) state.SkipWithError("pcall failed");
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) d(i);
    auto t2 = std::chrono::steady_clock::now();
    tPeer += std::chrono::duration<double, std::nano>(t1 - t0).count();
    tOurs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += n;
  }
  Report(state, tOurs, tPeer, calls);
}

void BM_Vector3Create(benchmark::State& state) {
  LuaEnv env;
  const int n = 200000;
  const std::string ours = "local V, s = CS.Engine.Vector3, 0 for i = 1, " + std::to_string(n) + " do local v = V(i, 2, 3) s = s + v.x end";
  const std::string peer = "local s = 0 for i = 1, " + std::to_string(n) + " do local v = {x = i, y = 2, z = 3} s = s + v.x end";
  double tOurs = 0, tPeer = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    tPeer += TimeChunk(env, peer);
    tOurs += TimeChunk(env, ours);
    calls += n;
  }
  Report(state, tOurs, tPeer, calls);
}

// Crossing one value from the host: the value userdata vs a table with the same three fields.
void BM_Vector3Push(benchmark::State& state) {
  LuaEnv env;
  lua_State* L = env.L();
  const int n = 200000;
  const engine::Vector3 v{1, 2, 3};
  double tOurs = 0, tPeer = 0;
  int64_t calls = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      lua_createtable(L, 0, 3);
      lua_pushnumber(L, v.x);
      lua_setfield(L, -2, "x");
      lua_pushnumber(L, v.y);
      lua_setfield(L, -2, "y");
      lua_pushnumber(L, v.z);
      lua_setfield(L, -2, "z");
      lua_pop(L, 1);
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      engine::script::LuaConv<engine::Vector3>::Push(L, v);
      lua_pop(L, 1);
    }
    auto t2 = std::chrono::steady_clock::now();
    tPeer += std::chrono::duration<double, std::nano>(t1 - t0).count();
    tOurs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += n;
  }
  Report(state, tOurs, tPeer, calls);
}

}  // namespace

BENCHMARK(BM_BoundMethodCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalPeerCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodOnlyCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnIndexCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineObjectCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallbackCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelegateCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vector3Create)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vector3Push)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
