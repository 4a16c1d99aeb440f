// The launcher's frame step and the module loader, each beside its raw Lua peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brask/launcher/global_lua_env.h"
#include "brask/launcher/launcher.h"
#include "brask/launcher/launcher_services.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/script/lua_stack.h"

namespace {

// Services that cost nothing, so the frame measures the launcher and the script call alone.
class QuietServices : public LauncherServices {
 public:
  std::map<std::string, std::string> chunks;
  // Holds the callback given to InitializeAssets until World runs it, so start-up finishes at a
  // chosen point instead of inside the call.
  std::function<void()> pending;
  void InitializeAssets(std::function<void()> done) override { pending = std::move(done); }
  bool ClearUpgradeFolder() override { return true; }
  bool InitCounter() override { return false; }
  bool HasUIRoot() override { return true; }
  void CheckScreenTouch() override {}
  void NetworkProcess() override {}
  void InitConfigStore() override {}
  // A name missing from chunks gives nullopt, which keeps it distinct from a chunk that exists but
  // is empty.
  std::optional<std::string> LoadChunk(const std::string& a) override {
    auto it = chunks.find(a);
    return it == chunks.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

// Builds a running launcher in dependency order: the services are installed first, the engine and
// main.lua are ready before the component is added, and the held callback then completes start-up.
// The Lua state is fetched last.
struct World {
  World() {
    services = std::make_shared<QuietServices>();
    LauncherServices::Set(services);
    engine = std::make_unique<engine::Engine>();
    engine->app.persistentDataPath = "/tmp/brask_bench_launcher";
    services->chunks["main.lua"] = "function update() end\nfunction empty() end";
    root = engine::GameObject::Create("PersistRoot");
    launcher = root->AddComponent<Launcher>();
    // Adding the component must already have reached InitializeAssets; calling an empty
    // std::function would throw std::bad_function_call.
    services->pending();
    L = reinterpret_cast<lua_State*>(GlobalLuaEnv::Instance().GetRawLuaL());
  }
  ~World() {
    // The object tree goes before the engine, and both go before the Lua state is destroyed. The
    // services are withdrawn last.
    root.reset();
    engine.reset();
    GlobalLuaEnv::Instance().Destroy();
    LauncherServices::Set(nullptr);
  }
  std::shared_ptr<QuietServices> services;
  std::unique_ptr<engine::Engine> engine;
  std::shared_ptr<engine::GameObject> root;
  Launcher* launcher = nullptr;
  lua_State* L = nullptr;
};

// Built on the first call and kept until exit, so both benchmarks, and repeated runs of either,
// share one launcher and one Lua state.
World& TheWorld() {
  static World w;
  return w;
}

// Leaves the stack as it found it: lua_pcall consumes the function and asks for no results, and on
// failure the single error value is popped.
void RawPcall(lua_State* L, int ref) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
}

// Averages over n calls so that the two clock reads hardly weigh on the result: 2000 calls in
// 1,000,000 ns give 500 ns each. n must be above zero.
template <class F>
double NsPerCall(int n, F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

// One launcher frame (maintenance step, network delivery, "update", touch check) against a
// raw lua_pcall of an empty function in the same state.
void BM_LauncherFrameVsRawPcall(benchmark::State& state) {
  World& w = TheWorld();
  auto empty = w.launcher->_scriptEnv.Get<engine::script::LuaFunction>("empty");
  empty.Push();
  // luaL_ref pops the function just pushed and keeps it in the registry, so it can be fetched by
  // number until luaL_unref releases it.
  const int ref = luaL_ref(w.L, LUA_REGISTRYINDEX);
  double frame = 0, raw = 0;
  for (auto _ : state) {
    // Assigned, not summed, so the counters show the last iteration only. The benchmark's own time
    // covers both loops.
    frame = NsPerCall(2000, [&] { w.launcher->Update(); });
    raw = NsPerCall(2000, [&] { RawPcall(w.L, ref); });
  }
  luaL_unref(w.L, LUA_REGISTRYINDEX, ref);
  state.counters["frame_ns"] = frame;
  state.counters["pcall_ns"] = raw;
  state.counters["ratio"] = frame / raw;
}
BENCHMARK(BM_LauncherFrameVsRawPcall)->Unit(benchmark::kMillisecond);

std::string Module(int i) {
  std::string s = "local M = {}\n";
  // Adds whole functions until the text reaches 10,240 bytes, so a module ends slightly over that.
  // The constant i + f makes the modules differ from one another.
  for (int f = 0; s.size() < 10 * 1024; ++f)
    s += "function M.f" + std::to_string(f) + "(a, b) return a + b * " + std::to_string(i + f) + " end\n";
  return s + "return M\n";
}

// require of 300 modules of 10 KB through the searcher against luaL_loadbuffer of the same
// chunks alone.
void BM_Require300VsLoadBuffer(benchmark::State& state) {
  World& w = TheWorld();
  std::vector<std::string> sources;
  for (int i = 0; i < 300; ++i) {
    sources.push_back(Module(i));
    w.services->chunks["mods/m" + std::to_string(i) + ".lua"] = sources.back();
  }
  GlobalLuaEnv& env = GlobalLuaEnv::Instance();
  const std::string requireAll = "for i = 0, 299 do require('mods.m' .. i) end";
  // Clearing package.loaded makes the next require load each module again instead of returning the
  // cached table. The full collection keeps old modules from being collected during the timed
  // part.
  const std::string forget = "for i = 0, 299 do package.loaded['mods.m' .. i] = nil end collectgarbage()";
  double viaRequire = 0, viaLoad = 0;
  for (auto _ : state) {
    env.DoString(forget);
    auto t0 = std::chrono::steady_clock::now();
    env.DoString(requireAll);
    auto t1 = std::chrono::steady_clock::now();
    // Repeated between the two timed spans so that the peer also starts from a collected heap.
    env.DoString(forget);
    auto t2 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < sources.size(); ++i) {
      const std::string name = "mods/m" + std::to_string(i) + ".lua";
      // This only compiles the chunk. The require side also finds the module, runs it and stores
      // its table, so the ratio shows the cost of all that on top of compiling.
      luaL_loadbuffer(w.L, sources[i].data(), sources[i].size(), name.c_str());
      lua_pop(w.L, 1);  // the chunk or its error
    }
    auto t3 = std::chrono::steady_clock::now();
    viaRequire = std::chrono::duration<double, std::micro>(t1 - t0).count();
    viaLoad = std::chrono::duration<double, std::micro>(t3 - t2).count();
  }
  state.counters["require_us"] = viaRequire;
  state.counters["loadbuffer_us"] = viaLoad;
  state.counters["ratio"] = viaRequire / viaLoad;
}
BENCHMARK(BM_Require300VsLoadBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
