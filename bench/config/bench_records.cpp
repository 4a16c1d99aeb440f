// Scene record decoding against msgpack-cxx unpacking the same bytes into its generic object,
// timed side by side in the same iterations. "ratio" is ours / peer (lower is better).
#include <benchmark/benchmark.h>

#include <chrono>

#include "brask/config/scene_records.h"
#include "bench/bench_support.h"

namespace {

using namespace Wexa::Brask;

// A scene of n placed objects, every field set.
std::string Scene(int n) {
  SSceneConfig config;
  config.objs.emplace();
  for (int i = 0; i < n; ++i) {
    SSceneConfig::SceneObj o;
    o.name = "object_" + std::to_string(i);
    o.meshName = "mesh_" + std::to_string(i % 50);
    o.matName = "mat_" + std::to_string(i % 20);
    o.positionx = static_cast<float>(i) * 0.5f;
    o.m00 = o.m11 = o.m22 = o.m33 = 1.25f;
    o.lightmapIndex = i % 7;
    o.layer = 300 + i;
    config.objs->push_back(o);
  }
  return Serialize(config);
}

void BM_DecodeSceneObjects(benchmark::State& state) {
  const std::string bytes = Scene(static_cast<int>(state.range(0)));
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    SSceneConfig config = Deserialize<SSceneConfig>(bytes);
    benchmark::DoNotOptimize(config.objs->size());
    const auto t1 = Clock::now();
    {
      msgpack::object_handle h = msgpack::unpack(bytes.data(), bytes.size());
      benchmark::DoNotOptimize(h.get().type);
    }
    const auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    peer += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["ratio"] = ours / peer;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeSceneObjects)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
