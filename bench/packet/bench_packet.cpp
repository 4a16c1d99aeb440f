// Missing-bundle download hot paths, each measured beside its peer in the same run; "ratio" is
// subject time / peer time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "brask/assets/asset_packet_manager.h"
#include "brask/core/local_storage.h"
#include "engine/assets/asset_catalog.h"
#include "engine/core/engine.h"
#include "bench/bench_support.h"

namespace fs = std::filesystem;
using Wexa::Brask::AssetPacketManager;

namespace {

// One spelling serves as the key in the missing list and as the path below the install directory,
// which lets the two be matched. Key(19) is "aa/Android/bundle_19.bundle".
std::string Key(int i) { return "aa/Android/bundle_" + std::to_string(i) + ".bundle"; }

// A list of n missing bundles over levels 0 to 9.
std::string ListOf(int n) {
  // The comma goes before every entry but the first, so the JSON stays valid for each n; with n =
  // 0 the result is {"md5":{}}.
  std::string s = "{\"md5\":{";
  for (int i = 0; i < n; ++i)
    s += (i ? ",\"" : "\"") + Key(i) + "\":{\"md5\":\"0123456789abcdef0123456789abcdef\",\"sizeB\":1024,\"downloadLevel\":" +
         std::to_string(i % 10) + "}";
  return s + "}}";
}

// Gives each measurement its own directories and engine, and resets the process-wide singletons on
// the way in and out, so one run cannot see the bundles or state of another. Only one should exist
// at a time.
struct Env {
  std::string dir = MakeTempDir();
  engine::Engine eng;
  Env() {
    eng.app.streamingAssetsPath = dir + "/install";
    eng.app.persistentDataPath = dir + "/data";
    fs::create_directories(dir + "/data");
    engine::AssetCatalog::Get().ResetForTests();
    Wexa::Brask::LocalStorage::ResetState();
    AssetPacketManager::Instance().ResetEnv();
  }
  ~Env() {
    AssetPacketManager::Instance().ResetEnv();
    // The downloader set by QueueAndHandOut refers to a local counter of that function, so it must
    // not stay installed after the call. The destructor body runs before `eng` is destroyed, so
    // the engine still exists during these resets.
    AssetPacketManager::SetDownloaderForTesting(nullptr);
    engine::AssetCatalog::Get().ResetForTests();
    fs::remove_all(dir);
  }
};

// hasResDownloaded on an address with 20 bundle dependencies (one of them missing), 100,000
// calls, against a cached answer (one unordered_map lookup of the address).
void BM_HasResDownloadedVsCachedAnswer(benchmark::State& state) {
  Env env;
  auto map = std::make_shared<engine::ResourceLocationMap>("bench");
  auto loc = std::make_shared<engine::ResourceLocation>();
  loc->primaryKey = loc->internalId = "Fx/boom.prefab";
  for (int i = 0; i < 20; ++i) {
    auto b = std::make_shared<engine::ResourceLocation>();
    b->internalId = env.dir + "/install/" + Key(i);
    b->resourceType = engine::ResourceType::Bundle;
    loc->dependencies.push_back(b);
  }
  map->Add(loc->primaryKey, loc);
  engine::AssetCatalog::Get().AddResourceLocator(map);
  // Only the last of the twenty dependencies is listed as missing, so a check that goes through
  // them in order meets nineteen present bundles first. The list is written before pm.init.
  Write(env.dir + "/install/aa/miss.md5.txt", "{\"md5\":{\"" + Key(19) + "\":{\"md5\":\"x\",\"sizeB\":1}}}");
  auto& pm = AssetPacketManager::Instance();
  pm.init("http://bench", true);
  std::unordered_map<std::string, bool> cached{{"Fx/boom.prefab", false}};
  const std::string address = "Fx/boom.prefab";
  constexpr int kCalls = 100000;
  double subject = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int present = 0;
    // Each true answer adds 1, so the sum must end at 0. It also gives the calls a result that is
    // used.
    for (int i = 0; i < kCalls; ++i) present += pm.hasResDownloaded(address);
    benchmark::DoNotOptimize(present);
    auto t1 = Clock::now();
    int peer = 0;
    for (int i = 0; i < kCalls; ++i) {
      auto it = cached.find(address);
      peer += it != cached.end() && it->second;
    }
    benchmark::DoNotOptimize(peer);
    auto t2 = Clock::now();
    // Checked after t2, outside both intervals. A single true answer among the 100,000 calls marks
    // the benchmark as failed.
    if (present != 0) state.SkipWithError("the address should not be present");
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  state.counters["ratio"] = subject / base;
}
BENCHMARK(BM_HasResDownloadedVsCachedAnswer)->Unit(benchmark::kMillisecond);

// Reads a list of n missing bundles and hands them all out through the static queue, with
// downloads that succeed at once.
double QueueAndHandOut(int n) {
  // Returns the seconds for pm.init and startDownload together, or -1 if a bundle was left over.
  // Building the environment and writing the list happen before t0, and teardown comes after t1.
  Env env;
  Write(env.dir + "/install/aa/miss.md5.txt", ListOf(n));
  auto& pm = AssetPacketManager::Instance();
  int handed = 0;
  AssetPacketManager::SetDownloaderForTesting([&](const std::string&, const std::string& key,
                                                  Wexa::Brask::AssetDownloadManager::DownloadCallback cb,
                                                  const std::optional<std::string>&, bool, int32_t) {
    ++handed;
    // Answers before the downloader returns, so every hand-out is finished within startDownload's
    // call chain and no network time enters the result.
    cb(true, key, "");
  });
  auto t0 = Clock::now();
  pm.init("http://bench", true);
  pm.startDownload();
  auto t1 = Clock::now();
  // Both conditions are needed: the first says that n downloads were asked for, the second that
  // none is still counted as missing.
  if (handed != n || pm.getMissABCount() != 0) return -1;
  return Seconds(t0, t1);
}

// 10,000 bundles against 5,000: linear growth is a ratio near 2.
void BM_QueueAndHandOut10000Vs5000(benchmark::State& state) {
  double big = 0, small = 0;
  for (auto _ : state) {
    const double s = QueueAndHandOut(5000);
    const double b = QueueAndHandOut(10000);
    if (s < 0 || b < 0) state.SkipWithError("not every bundle was handed out");
    small += s;
    big += b;
  }
  // If 5,000 bundles take 6 ms and 10,000 take 12 ms, this is 2; quadratic work would push it
  // towards 4.
  state.counters["ratio"] = big / small;
}
BENCHMARK(BM_QueueAndHandOut10000Vs5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
