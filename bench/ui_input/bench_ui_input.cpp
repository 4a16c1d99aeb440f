// Pointer events to a script listener: 10,000 move events through InputBrain and its binding
// against a raw lua_pcall loop that pushes the same arguments to the same function.
#include <benchmark/benchmark.h>

#include <chrono>

#include "brask/bindings.h"
#include "brask/ui/input_brain.h"
#include "engine/core/engine.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_internal.h"
#include "engine/script/lua_stack.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 10000;

void BM_MoveEventsVsRawPcall(benchmark::State& state) {
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    BindInputBrain();
    return true;
  }();
  (void)bound;
  engine::Engine e;
  e.screen.width = 1080;
  e.screen.height = 1920;
  auto root = engine::GameObject::Create("PersistRoot");
  auto* brain = Wexa::Brask::InputBrain::instance();
  engine::script::LuaEnv env;
  env.DoString(R"(
    n = 0
    function onMove(p, ui, count) n = n + 1 end
    local B = CS.Wexa.Brask
    B.MonoSingleton(B.InputBrain).instance:AddMoveListener(onMove)
  )", "bench");
  lua_State* L = env.L();
  // Press and start moving, so every further Update with a new position sends one move event.
  e.input.touchSupported = true;
  engine::Touch press;
  press.position = {100, 100};
  e.input.touches = {press};
  brain->Update();
  e.input.touches[0].position = {200, 100};
  brain->Update();

  double brainSec = 0, rawSec = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kEvents; ++i) {
      e.input.touches[0].position = {float(300 + (i & 255)), 100};
      brain->Update();
    }
    brainSec += std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    for (int i = 0; i < kEvents; ++i) {
      lua_getglobal(L, "onMove");
      engine::script::LuaConv<engine::Vector3>::Push(L, engine::Vector3(float(300 + (i & 255)), 100, 0));
      lua_pushboolean(L, 0);
      lua_pushinteger(L, 1);
      if (lua_pcall(L, 3, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
    rawSec += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["brain_vs_raw"] = brainSec / rawSec;
  state.counters["events_per_s"] = double(kEvents) * double(state.iterations()) / brainSec;
}
BENCHMARK(BM_MoveEventsVsRawPcall)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
