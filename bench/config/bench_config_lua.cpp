// GetDataById from Lua against the peer a game would write itself: a Lua function returning
// T[name][id] from tables of the same rows it filled once. Both loops run in the same Lua state
// over the same shuffled ids, timed side by side in each iteration. The "ratio" counter is
// ours / peer (lower is better). The cold first lookup (table load, index build, first row) is
// measured apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

#include "brask/config/cfg_util.h"
#include "brask/bindings.h"
#include "engine/script/lua_env.h"

namespace {

using Wexa::Brask::CfgUtil;

// n rows of 4 cells; row i has id 1000 + i and cells i, i + 1, ...
std::string Table(int n) {
  flatbuffers::FlatBufferBuilder b(1 << 20);
  std::vector<cfg::ConfigInfo::RowOffset> rows;
  std::vector<uint64_t> ids;
  for (int i = 0; i < n; ++i) {
    std::vector<uint32_t> cells{uint32_t(i), uint32_t(i + 1), uint32_t(i + 2), uint32_t(i + 3)};
    rows.push_back(cfg::BaseData::CreateBaseData(b, cfg::BaseData::CreateDataVector(b, cells)));
    ids.push_back(1000 + static_cast<uint64_t>(i));
  }
  const auto data = cfg::ConfigInfo::CreateDataVector(b, rows);
  const auto idVec = cfg::ConfigInfo::CreateIndexToIdVector(b, ids);
  cfg::ConfigInfo::FinishConfigInfoBuffer(b, cfg::ConfigInfo::CreateConfigInfo(b, data, {}, idVec));
  return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

// Sets up the state, after `n` and `order` are defined: `ids` (shuffled), `rows` (the Lua table peer) and the two timed loops.
const char* kSetup = R"(
  cfg = CS.Wexa.Brask.Singleton(CS.Wexa.Brask.CfgUtil).Instance
  ids, rows = {}, {}
  for i = 1, n do
    ids[i] = 1000 + order[i]
    local r = order[i]
    rows[1000 + r] = {r, r + 1, r + 2, r + 3}
  end
  T = {t = rows}
  local T = T
  function get(name, id) return T[name][id] end
  cfg:GenerateIndexMap("t")
  function ours(readCell)
    local c, s = cfg, 0
    if readCell then
      for i = 1, #ids do s = s + c:GetDataById("t", ids[i]):Data(1) end
    else
      for i = 1, #ids do if c:GetDataById("t", ids[i]) then s = s + 1 end end
    end
    return s
  end
  function peer(readCell)
    local g, s = get, 0
    if readCell then
      for i = 1, #ids do s = s + g("t", ids[i])[2] end
    else
      for i = 1, #ids do if g("t", ids[i]) then s = s + 1 end end
    end
    return s
  end
)";

void BM_GetDataByIdFromLua(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool readCell = state.range(1) != 0;
  const std::string bytes = Table(n);
  CfgUtil::SetTableSource([&](const std::string&) { return std::optional<std::string>(bytes); });
  RegisterFrameworkBindings();
  CfgUtil::Instance().ResetEnv();
  {
    engine::script::LuaEnv env;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::string orderList = "{";
    for (int v : order) orderList += std::to_string(v) + ",";
    orderList += "}";
    env.DoString("local n, order = " + std::to_string(n) + ", " + orderList + "\n" + kSetup, "setup");
    double ours = 0, peer = 0;
    const std::string flag = readCell ? "true" : "false";
    // Warm: every row has been found once (the cold lookup is BM_GetDataByIdColdFromLua).
    env.DoString("ours(" + flag + ") peer(" + flag + ")", "warm");
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      env.DoString("return ours(" + flag + ")");
      const auto t1 = std::chrono::steady_clock::now();
      env.DoString("return peer(" + flag + ")");
      const auto t2 = std::chrono::steady_clock::now();
      ours += std::chrono::duration<double>(t1 - t0).count();
      peer += std::chrono::duration<double>(t2 - t1).count();
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ratio"] = ours / peer;
    state.counters["ns_per_lookup"] = ours * 1e9 / (static_cast<double>(state.iterations()) * n);
    state.counters["peer_ns"] = peer * 1e9 / (static_cast<double>(state.iterations()) * n);
  }
  CfgUtil::Instance().ResetEnv();
  CfgUtil::SetTableSource({});
}
BENCHMARK(BM_GetDataByIdFromLua)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The first lookup of a table no script has read: the load, the index build and the first row.
void BM_GetDataByIdColdFromLua(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string bytes = Table(n);
  CfgUtil::SetTableSource([&](const std::string&) { return std::optional<std::string>(bytes); });
  RegisterFrameworkBindings();
  {
    engine::script::LuaEnv env;
    env.DoString("cfg = CS.Wexa.Brask.Singleton(CS.Wexa.Brask.CfgUtil).Instance", "setup");
    for (auto _ : state) {
      CfgUtil::Instance().ResetEnv();
      const auto t0 = std::chrono::steady_clock::now();
      env.DoString("return cfg:GetDataById('t', 1000)", "cold");
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  CfgUtil::Instance().ResetEnv();
  CfgUtil::SetTableSource({});
}
BENCHMARK(BM_GetDataByIdColdFromLua)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
