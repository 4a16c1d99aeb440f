// Asset system hot paths, each measured beside its peer in the same run; "ratio" is
// subject time / peer time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "brask/assets/asset_loader_manager.h"
#include "engine/assets/asset_catalog.h"
#include "engine/assets/bundle_file.h"
#include "engine/assets/catalog_file.h"
#include "engine/assets/packer.h"
#include "engine/core/engine.h"
#include "bench/bench_support.h"

namespace fs = std::filesystem;

namespace {

// Packs n one-byte assets under dir/src into dir/install and starts the catalog over them.
std::vector<std::string> PackAndStartCatalog(const std::string& dir, int n) {
  // Returned in creation order, "Cfg/t0.bytes" first. The caller must have an engine whose
  // streamingAssetsPath is already dir/install, since the catalog starts in here.
  std::vector<std::string> addresses;
  for (int i = 0; i < n; ++i) {
    addresses.push_back("Cfg/t" + std::to_string(i) + ".bytes");
    Write(dir + "/src/" + addresses.back(), "x");
  }
  std::string err;
  engine::PackInstallPackage(dir + "/src", dir + "/install", nullptr, &err);
  auto& catalog = engine::AssetCatalog::Get();
  // Drops what an earlier benchmark left in the shared catalog, so that the start reads this
  // package.
  engine::AssetCatalog::Get().ResetForTests();
  catalog.InitializeAsync().WaitForCompletion();
  return addresses;
}

// A warm LoadAssetSync + ReleaseAsset pair (the loader stays in use, held by one reference)
// against one unordered_map lookup per address.
void BM_WarmLoadReleaseVsMapLookup(benchmark::State& state) {
  const int n = 5000;
  std::string dir = MakeTempDir();
  engine::Engine eng;
  eng.app.streamingAssetsPath = dir + "/install";
  std::vector<std::string> addresses = PackAndStartCatalog(dir, n);
  auto& loaders = Wexa::Brask::AssetLoaderManager::Instance();
  // This untimed load takes the reference that is held throughout. Each timed pair then goes from
  // one reference to two and back, and never reaches zero.
  for (auto& a : addresses) loaders.LoadAssetSync(a, engine::Object::StaticType());

  std::unordered_map<std::string, int> peer;
  for (int i = 0; i < n; ++i) peer[addresses[i]] = i;

  // Seconds summed over all rounds. The counters come from these sums, while the time the library
  // reports covers both sides together.
  double subject = 0, base = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto& a : addresses) {
      // Keeps the compiler from dropping a load whose result is not used.
      benchmark::DoNotOptimize(loaders.LoadAssetSync(a, engine::Object::StaticType()));
      loaders.ReleaseAsset(a, 1);
    }
    auto t1 = Clock::now();
    // The sum gives the lookups a use; without it the peer loop could be optimized away.
    int64_t sum = 0;
    for (auto& a : addresses) {
      auto it = peer.find(a);
      sum += it->second;
    }
    benchmark::DoNotOptimize(sum);
    auto t2 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
    ++rounds;
  }
  // Seconds per pair in nanoseconds: 0.01 s in one round of 5,000 addresses is 2,000 ns.
  state.counters["pair_ns"] = subject / (rounds * n) * 1e9;
  state.counters["lookup_ns"] = base / (rounds * n) * 1e9;
  state.counters["ratio"] = subject / base;
  // The loaders are reset before the catalog they load through, and the folder is removed last.
  loaders.ResetResEnv();
  engine::AssetCatalog::Get().ResetForTests();
  fs::remove_all(dir);
}
BENCHMARK(BM_WarmLoadReleaseVsMapLookup)->Unit(benchmark::kMillisecond);

// The park-and-revive cycle (release to zero, load again) over the same addresses.
void BM_ParkAndReviveVsMapLookup(benchmark::State& state) {
  const int n = 5000;
  std::string dir = MakeTempDir();
  engine::Engine eng;
  eng.app.streamingAssetsPath = dir + "/install";
  std::vector<std::string> addresses = PackAndStartCatalog(dir, n);
  auto& loaders = Wexa::Brask::AssetLoaderManager::Instance();
  // Unlike the warm case, no reference is kept: every address starts the timed part loaded once
  // and released to zero, the state in which each timed pair also leaves it.
  for (auto& a : addresses) {
    loaders.LoadAssetSync(a, engine::Object::StaticType());
    loaders.ReleaseAsset(a, 1);
  }
  std::unordered_map<std::string, int> peer;
  for (int i = 0; i < n; ++i) peer[addresses[i]] = i;
  double subject = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto& a : addresses) {
      benchmark::DoNotOptimize(loaders.LoadAssetSync(a, engine::Object::StaticType()));
      loaders.ReleaseAsset(a, 1);
    }
    auto t1 = Clock::now();
    int64_t sum = 0;
    for (auto& a : addresses) sum += peer.find(a)->second;
    benchmark::DoNotOptimize(sum);
    auto t2 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  // Both sums cover the same rounds and addresses, so the counts cancel out.
  state.counters["ratio"] = subject / base;
  loaders.ResetResEnv();
  engine::AssetCatalog::Get().ResetForTests();
  fs::remove_all(dir);
}
BENCHMARK(BM_ParkAndReviveVsMapLookup)->Unit(benchmark::kMillisecond);

// Catalog start-up of a 20,000-location catalog against a bare rapidjson parse of the same file.
void BM_CatalogStartVsRapidjsonParse(benchmark::State& state) {
  std::string dir = MakeTempDir();
  std::vector<engine::CatalogEntry> entries;
  // The bundles take indexes 0 to 19 in the list, and the assets below name their bundle by that
  // index, so they must be added first.
  for (int b = 0; b < 20; ++b) {
    // Built with append: gcc 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
    std::string name = std::string("g").append(std::to_string(b)).append(".bundle");
    entries.push_back({engine::BundleKeyOf(name), std::string("{RuntimePath}/Android/").append(name), engine::ResourceType::Bundle,
                       engine::kBundleProvider, {}, {}});
  }
  // Starts at 20, so bundles and assets together make 20,000 entries. Entry 21 gets the key
  // "Assets/Folder21/asset_21.bytes", bundle 1 and, as 21 divides by 7, the label.
  for (int i = static_cast<int>(entries.size()); i < 20000; ++i) {
    std::string key = "Assets/Folder" + std::to_string(i % 50) + "/asset_" + std::to_string(i) + ".bytes";
    entries.push_back({key, key, engine::ResourceType::Asset, engine::kBundledAssetProvider, {i % 20}, {i % 7 ? "" : "label"}});
    // Six of seven assets were given an empty string as a placeholder; clearing it leaves them
    // with no label at all.
    if (entries.back().labels[0].empty()) entries.back().labels.clear();
  }
  std::string catalogText = engine::WriteContentCatalog("main", entries);
  // Only the catalog and its settings are written, with no bundle files: the benchmark starts the
  // catalog and loads no asset.
  Write(dir + "/install/aa/catalog.json", catalogText);
  Write(dir + "/install/aa/settings.json", engine::WriteRuntimeSettings("{RuntimePath}/catalog.json"));
  engine::Engine eng;
  eng.app.streamingAssetsPath = dir + "/install";
  auto& catalog = engine::AssetCatalog::Get();
  double subject = 0, base = 0;
  for (auto _ : state) {
    // The reset stays ahead of t0, so the subject's time holds only the start itself.
    catalog.ResetForTests();
    auto t0 = Clock::now();
    auto h = catalog.InitializeAsync();
    h.WaitForCompletion();
    auto t1 = Clock::now();
    // The peer reads the file from disk again, so that its time includes reading as well as
    // parsing.
    std::ifstream in(dir + "/install/aa/catalog.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());  // as the subject parses
    benchmark::DoNotOptimize(doc.IsObject());
    auto t2 = Clock::now();
    // Checked after t2, so neither side pays for it.
    if (h.Status() != engine::AsyncOperationStatus::Succeeded) state.SkipWithError(h.OperationException().c_str());
    h.Release();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  state.counters["ratio"] = subject / base;
  engine::AssetCatalog::Get().ResetForTests();
  fs::remove_all(dir);
}
BENCHMARK(BM_CatalogStartVsRapidjsonParse)->Unit(benchmark::kMillisecond);

// 20,000 files in one bundle. Each round starts a fresh catalog (untimed), then times the first
// LoadAssetSync / ReleaseAsset / ClearUnUsedAssets cycle (which opens the bundle and reads its
// whole table) and the 2,000 cycles after it (each opening the bundle again). "ratio" is the
// 2,000 later cycles against the first one alone.
void BM_BundleReopenCyclesVsFirstOpen(benchmark::State& state) {
  const int n = 20000, cycles = 2000;
  std::string dir = MakeTempDir();
  for (int i = 0; i < n; ++i) Write(dir + "/src/Big/asset_" + std::to_string(i) + ".bytes", "x");
  std::string err;
  if (!engine::PackInstallPackage(dir + "/src", dir + "/install", nullptr, &err)) state.SkipWithError(err.c_str());
  engine::Engine eng;
  eng.app.streamingAssetsPath = dir + "/install";
  auto& catalog = engine::AssetCatalog::Get();
  auto& loaders = Wexa::Brask::AssetLoaderManager::Instance();
  // A file well inside the table of 20,000, not its first or last entry.
  const std::string address = "Big/asset_12345.bytes";
  // One load, its release to zero and a clear-out of unused assets. Without the clear-out the next
  // load could find the bundle still open.
  auto cycle = [&] {
    benchmark::DoNotOptimize(loaders.LoadAssetSync(address, engine::Object::StaticType()));
    loaders.ReleaseAsset(address, 1);
    loaders.ClearUnUsedAssets();
  };
  double first = 0, later = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Loaders and catalog both start afresh each round; otherwise only the first round would have
    // a true first open.
    loaders.ResetResEnv();
    catalog.ResetForTests();
    auto h = catalog.InitializeAsync();
    h.WaitForCompletion();
    h.Release();
    state.ResumeTiming();
    auto t0 = Clock::now();
    cycle();
    auto t1 = Clock::now();
    for (int i = 0; i < cycles; ++i) cycle();
    auto t2 = Clock::now();
    first += Seconds(t0, t1);
    later += Seconds(t1, t2);
  }
  // Seconds per round, shown in milliseconds.
  state.counters["first_open_ms"] = first / state.iterations() * 1e3;
  // Divides by every later cycle: 0.1 s for 2,000 cycles in one round is 50 microseconds.
  state.counters["later_cycle_us"] = later / (state.iterations() * cycles) * 1e6;
  // Compares 2,000 cycles with one, not one with one: a ratio of 1 means that a later cycle costs
  // 1/2,000 of the first.
  state.counters["ratio"] = later / first;
  loaders.ResetResEnv();
  catalog.ResetForTests();
  fs::remove_all(dir);
}
BENCHMARK(BM_BundleReopenCyclesVsFirstOpen)->Unit(benchmark::kMillisecond);

// Starting over a plain folder of 20,000 files against starting over its packed form.
void BM_PlainFolderStartVsPacked(benchmark::State& state) {
  std::string dir = MakeTempDir();
  for (int i = 0; i < 20000; ++i)
    Write(dir + "/src/Folder" + std::to_string(i % 50) + "/asset_" + std::to_string(i) + ".bytes", "x");
  std::string err;
  if (!engine::PackInstallPackage(dir + "/src", dir + "/install", nullptr, &err)) state.SkipWithError(err.c_str());
  engine::Engine eng;
  auto& catalog = engine::AssetCatalog::Get();
  // Points the engine at a root and starts the catalog there. The path must be set before the
  // start, and the reset is inside the timed span on both sides.
  auto start = [&](const std::string& root) {
    eng.app.streamingAssetsPath = root;
    catalog.ResetForTests();
    auto h = catalog.InitializeAsync();
    h.WaitForCompletion();
    if (h.Status() != engine::AsyncOperationStatus::Succeeded) state.SkipWithError(h.OperationException().c_str());
    h.Release();
  };
  double subject = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // The source folder itself is the plain root here; the packed form was built from the same
    // files before the timing.
    start(dir + "/src");
    auto t1 = Clock::now();
    start(dir + "/install");
    auto t2 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  state.counters["ratio"] = subject / base;
  catalog.ResetForTests();
  fs::remove_all(dir);
}
BENCHMARK(BM_PlainFolderStartVsPacked)->Unit(benchmark::kMillisecond);

// Packing a ~200 MB tree against `cp -r` of the same tree.
void BM_PackVsCopy(benchmark::State& state) {
  std::string dir = MakeTempDir();
  std::string block(1 << 20, '\0');
  // Fills the block with varying bytes instead of zeros: index 0 gives 0, and index 1 gives
  // 2654435761 >> 13 = 324027, whose low byte is 187.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
  // Writes 200 files of 1 MiB, all with the same content, spread over 8 folders of 25; file 10
  // goes to Folder2.
  for (int f = 0; f < 200; ++f) Write(dir + "/src/Folder" + std::to_string(f % 8) + "/file" + std::to_string(f) + ".bin", block);
  double subject = 0, base = 0;
  for (auto _ : state) {
    // Both targets are removed before the clock starts. The copy depends on it: when the target
    // exists, cp -r puts the source inside it as copy/src.
    fs::remove_all(dir + "/out");
    fs::remove_all(dir + "/copy");
    auto t0 = Clock::now();
    std::string err;
    if (!engine::PackInstallPackage(dir + "/src", dir + "/out", nullptr, &err)) state.SkipWithError(err.c_str());
    auto t1 = Clock::now();
    std::string cmd = "cp -r '" + dir + "/src' '" + dir + "/copy'";
    // The peer's time includes starting a shell and the cp process.
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    auto t2 = Clock::now();
    subject += Seconds(t0, t1);
    base += Seconds(t1, t2);
  }
  state.counters["ratio"] = subject / base;
  fs::remove_all(dir);
}
// Fixed at three rounds, as each one writes the whole tree twice.
BENCHMARK(BM_PackVsCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
