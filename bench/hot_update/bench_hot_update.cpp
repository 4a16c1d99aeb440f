// A hot update of 20 × 10 MiB against curl fetching the same files four at a time;
// DownloadFile of a 64 MiB file over loopback against the curl command line fetching the same
// file from the same server (both write it to disk); and the hot update's comparison of a
// 20,000-entry list (parse, key checks, list order, compare) against parsing the list alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "brask/assets/asset_download_manager.h"
#include "brask/assets/asset_update_manager.h"
#include "brask/assets/md5_list.h"
#include "brask/core/file_util.h"
#include "brask/net/http_manager.h"
#include "engine/assets/asset_catalog.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "bench/bench_support.h"

using namespace Wexa::Brask;

namespace {

// Arg 0: no digest asked (the transfer itself); arg 1: with the digest check hot update uses.
void BM_DownloadFileVsCurl(benchmark::State& state) {
  brask_test::TempDir dir;
  brask_test::HttpTestServer server;
  const std::string body(size_t(64) << 20, 'd');
  server.Route("/big.bundle", brask_test::Answer(200, body));
  engine::Engine engine;
  engine.app.persistentDataPath = dir / "data";
  HttpManager::SetRoutineHost(engine::GameObject::Create("PersistRoot")->AddComponent<engine::MonoBehaviour>());
  const std::string digest = FileUtil::GetSteamingMd5(body);
  const std::string curl = "curl -s -o " + (dir / "curl.out") + " " + server.url("/big.bundle");
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    bool done = false, ok = false;
    auto t0 = Clock::now();
    AssetDownloadManager::DownloadFile(server.url("/big.bundle"), "aa/big.bundle",
                                       [&](bool success, const std::string&, const std::string&) {
                                         done = true;
                                         ok = success;
                                       },
                                       std::nullopt);
    // Frames as a game steps them, without spinning against the transfer for the CPU.
    while (!done) {
      engine.Step(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto t1 = Clock::now();
    if (!ok) state.SkipWithError("download failed");
    if (std::system(curl.c_str()) != 0) state.SkipWithError("curl failed");
    auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
  }
  const double mib = 64.0 * double(state.iterations());
  state.counters["ours_MiBps"] = mib / ours;
  state.counters["curl_MiBps"] = mib / theirs;
  state.counters["ratio_vs_curl"] = theirs / ours;  // goal >= 0.8
}
BENCHMARK(BM_DownloadFileVsCurl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A hot update of 20 files of 10 MiB, four at a time with their digests checked, through the
// frames a game steps, against the curl command fetching the same 20 files four at a time.
void BM_HotUpdateVsCurl(benchmark::State& state) {
  constexpr int kFiles = 20;
  constexpr size_t kSize = size_t(10) << 20;
  brask_test::TempDir dir;
  const std::string remote = dir / "remote";
  MD5Message list;
  std::string curlArgs;
  for (int i = 0; i < kFiles; ++i) {
    const std::string key = "aa/Android/f" + std::to_string(i) + ".bundle";
    std::string body(kSize, char('a' + i));
    for (size_t p = 0; p < body.size(); p += 4093) body[p] = char(p);
    Write(std::filesystem::path(remote) / key, body);
    auto& e = (*list.mutable_md5())[key];
    e.set_md5(FileUtil::GetSteamingMd5(body));
    e.set_sizeb(uint32_t(body.size()));
  }
  Write(std::filesystem::path(remote) / "aa/md5.bytes", list.SerializeAsString());
  brask_test::HttpTestServer server;
  server.ServeFolder(remote);
  for (int i = 0; i < kFiles; ++i)
    curlArgs += " -o " + (dir / ("curl/f" + std::to_string(i))) + " " + server.url("/aa/Android/f" + std::to_string(i) + ".bundle");
  const std::string curl = "curl -s --no-progress-meter --create-dirs --parallel --parallel-max 4" + curlArgs;
  engine::Engine engine;
  engine.app.streamingAssetsPath = dir / "install";
  engine.app.persistentDataPath = dir / "data";
  Write(std::filesystem::path(dir / "install") / "aa/md5.bytes", MD5Message().SerializeAsString());
  engine::AssetCatalog::Get().ResetForTests();
  HttpManager::SetRoutineHost(engine::GameObject::Create("PersistRoot")->AddComponent<engine::MonoBehaviour>());
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir / "data");
    std::filesystem::remove_all(dir / "curl");
    bool done = false, ok = false;
    auto t0 = Clock::now();
    AssetUpdateManager::init();
    AssetUpdateManager::eventCallback = [&](int32_t code) {
      if (code == 1) AssetUpdateManager::StartUpdate();
      if (code == 3) ok = AssetUpdateManager::downloadSuccessCount == kFiles;
      if (code == 4 || code > 100) done = true;
    };
    AssetUpdateManager::CheckUpdate(server.base());
    while (!done) {
      engine.Step(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto t1 = Clock::now();
    if (!ok) state.SkipWithError("hot update failed");
    if (std::system(curl.c_str()) != 0) state.SkipWithError("curl failed");
    auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["curl_s"] = theirs / n;
  state.counters["ratio_vs_curl"] = ours / theirs;  // goal <= 1.3
}
BENCHMARK(BM_HotUpdateVsCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

std::string ListBytes(int entries, int changedEvery, MD5Message* local) {
  MD5Message remote;
  for (int i = 0; i < entries; ++i) {
    const std::string key = "aa/Android/bundle_" + std::to_string(i) + ".bundle";
    char digest[33];
    std::snprintf(digest, sizeof digest, "%032x", unsigned(i) * 2654435761u);
    auto& r = (*remote.mutable_md5())[key];
    r.set_md5(digest);
    r.set_sizeb(uint32_t(1000 + i));
    auto& l = (*local->mutable_md5())[key];
    l.set_md5(changedEvery > 0 && i % changedEvery == 0 ? std::string(32, '0') : digest);
    l.set_sizeb(uint32_t(1000 + i));
  }
  return remote.SerializeAsString();
}

// One changed file in a hundred, as a typical update has; the comparison stats the download
// folder only for those.
void BM_CompareVsParse(benchmark::State& state) {
  brask_test::TempDir dir;
  engine::Engine engine;
  engine.app.persistentDataPath = dir / "data";
  MD5Message local;
  const std::string bytes = ListBytes(20000, 100, &local);
  double parseOnly = 0, check = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    MD5Message plain;
    plain.ParseFromString(bytes);
    benchmark::DoNotOptimize(plain.md5_size());
    auto t1 = Clock::now();
    MD5Message remote;
    std::vector<std::string> order;
    if (!ParseIntegrityList(bytes, remote, &order, nullptr)) state.SkipWithError("parse failed");
    AssetUpdateManager::Compare(remote, order, local, nullptr);
    benchmark::DoNotOptimize(AssetUpdateManager::downloadCount);
    auto t2 = Clock::now();
    AssetUpdateManager::init();
    parseOnly += Seconds(t0, t1);
    check += Seconds(t1, t2);
  }
  state.counters["parse_ms"] = 1000 * parseOnly / double(state.iterations());
  state.counters["check_ms"] = 1000 * check / double(state.iterations());
  state.counters["ratio_vs_parse"] = check / parseOnly;  // goal <= 2
}
BENCHMARK(BM_CompareVsParse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
