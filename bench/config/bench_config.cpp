// Table store hot paths against their peers, timed side by side in the same iterations:
//   index build of N rows     vs  filling an unordered_map with the same ids (reserved);
//   verification of a table   vs  memcpy of its bytes.
// The "ratio" counter is ours / peer (lower is better).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <unordered_map>

#include "brask/config/cfg_util.h"
#include "bench/bench_support.h"

namespace {

using Wexa::Brask::CfgUtil;

std::vector<uint64_t> Ids(size_t n) {
  std::mt19937_64 random(42);
  std::vector<uint64_t> ids(n);
  for (auto& id : ids) id = random();
  return ids;
}

// n rows of `cells` cells, one id per row, and one text per row.
std::string Table(const std::vector<uint64_t>& ids, size_t cells) {
  flatbuffers::FlatBufferBuilder b(1 << 20);
  std::vector<cfg::ConfigInfo::RowOffset> rows;
  std::vector<cfg::ConfigInfo::TextOffset> texts;
  std::vector<uint32_t> row(cells);
  for (size_t i = 0; i < ids.size(); ++i) {
    for (size_t c = 0; c < cells; ++c) row[c] = static_cast<uint32_t>(i + c);
    rows.push_back(cfg::BaseData::CreateBaseData(b, cfg::BaseData::CreateDataVector(b, row)));
    texts.push_back(b.CreateString("text " + std::to_string(i)));
  }
  const auto data = cfg::ConfigInfo::CreateDataVector(b, rows);
  const auto idVec = cfg::ConfigInfo::CreateIndexToIdVector(b, ids);
  const auto strings = cfg::ConfigInfo::CreateStringsVector(b, texts);
  cfg::ConfigInfo::FinishConfigInfoBuffer(b, cfg::ConfigInfo::CreateConfigInfo(b, data, {}, idVec, {}, {}, {}, strings));
  return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

void BM_IndexBuild(benchmark::State& state) {
  const auto ids = Ids(static_cast<size_t>(state.range(0)));
  const std::string bytes = Table(ids, 4);
  CfgUtil::SetTableSource([&](const std::string&) { return std::optional<std::string>(bytes); });
  CfgUtil store;
  (void)store.GetLength("t");  // loaded and verified once, outside the timing
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    store.GenerateIndexMap("t");
    const auto t1 = Clock::now();
    {
      std::unordered_map<uint64_t, int32_t> map;
      const auto p0 = Clock::now();
      map.reserve(ids.size());
      for (size_t i = 0; i < ids.size(); ++i) map.try_emplace(ids[i], static_cast<int32_t>(i));
      benchmark::DoNotOptimize(map.size());
      peer += Seconds(p0, Clock::now());
    }
    ours += Seconds(t0, t1);
    state.SetIterationTime(Seconds(t0, t1));
    store.keyToIndexMapDict.clear();
    store.keyIntToIndexMapDict.clear();
    store.idToIndexMapDict.clear();
  }
  state.counters["ratio"] = ours / peer;
  state.counters["peer_ms"] = peer * 1e3 / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  CfgUtil::SetTableSource({});
}
BENCHMARK(BM_IndexBuild)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Verify(benchmark::State& state) {
  // About state.range(0) MiB: each row costs roughly 48 bytes.
  const auto ids = Ids(static_cast<size_t>(state.range(0)) * (1 << 20) / 48);
  const auto buffer = cfg::TableBytes::Make(Table(ids, 4));
  std::string copy(buffer->size(), '\0');
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool ok = cfg::ConfigInfo::VerifyConfigInfo(buffer);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), buffer->data(), buffer->size());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    if (!ok) state.SkipWithError("table failed verification");
    ours += Seconds(t0, t1);
    peer += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["ratio"] = ours / peer;
  state.counters["MiB"] = static_cast<double>(buffer->size()) / (1 << 20);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer->size()));
}
BENCHMARK(BM_Verify)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
