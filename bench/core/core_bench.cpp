// File digest and settings save, each against its peer in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "brask/core/file_util.h"
#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/core/setting_map.h"
#include "engine/core/engine.h"
#include "bench/bench_support.h"

namespace fs = std::filesystem;
using namespace Wexa::Brask;

namespace {


// Returns the raw digest bytes rather than hex text. They may include zeros, so the string is
// built from the length EVP_Digest stores in n, which is 16 for MD5.
std::string MemoryMd5(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(md), n);
}

// GetFileMd5 over a 256 MiB file against OpenSSL's MD5 of the same bytes already in memory.
void BM_GetFileMd5VsMemoryMd5(benchmark::State& state) {
  const size_t size = size_t(256) << 20;
  std::string bytes(size, '\0');
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < size; i += 8) {
    // One xorshift step per 8 bytes. The state must start non-zero, since zero would stay zero,
    // and size is a multiple of 8, so the last copy ends exactly at the buffer's end.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::memcpy(&bytes[i], &x, 8);
  }
  fs::path path = fs::temp_directory_path() / ("bench_core_md5_" + std::to_string(::getpid()) + ".bin");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is first read.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FileUtil::GetFileMd5(path.string());  // warm the page cache

  double fileSeconds = 0, memorySeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string a = FileUtil::GetFileMd5(path.string());
    auto t1 = Clock::now();
    std::string b = MemoryMd5(bytes);
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    fileSeconds += Seconds(t0, t1);
    memorySeconds += Seconds(t1, t2);
    // Only the file digest counts as iteration time; the memory digest reaches the counters alone.
    state.SetIterationTime(Seconds(t0, t1));
  }
  fs::remove(path);
  double n = static_cast<double>(state.iterations());
  state.counters["file_MiB_per_s"] = 256.0 * n / fileSeconds;
  state.counters["memory_MiB_per_s"] = 256.0 * n / memorySeconds;
  // The quotient of the two rates above, with 256 and n cancelled, so higher is better: 0.45 s in
  // memory against 0.50 s from the file gives 0.9.
  state.counters["speed_ratio"] = memorySeconds / fileSeconds;  // target >= 0.9
  state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
}
BENCHMARK(BM_GetFileMd5VsMemoryMd5)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// LocalStorage.Save of 500 keys against writing the same final bytes atomically.
void BM_LocalStorageSave500(benchmark::State& state) {
  engine::Engine engine;
  fs::path root = fs::temp_directory_path() / ("bench_core_storage_" + std::to_string(::getpid()));
  engine.app.platform = engine::RuntimePlatform::Android;
  engine.app.persistentDataPath = root.string();
  PlatformInterface::ResetInstance();
  LocalStorage::ResetState();
  // The three escaped bytes are one non-ASCII UTF-8 character, so each saved value holds
  // multi-byte text.
  for (int i = 0; i < 500; ++i)
    LocalStorage::SetValue("setting_key_" + std::to_string(i), "value \xE4\xB8\xAD " + std::to_string(i * 7919));
  // This untimed save puts the file on disk so that its exact bytes can be read back as the peer's
  // payload.
  LocalStorage::Save();
  std::string target = (root / "data/storage.json").string();
  std::string saved;
  {
    std::ifstream in(target, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A sibling of the real file, so both writes go to the same folder and remove_all clears both.
  std::string peerPath = (root / "data/peer.json").string();

  double saveSeconds = 0, peerSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    LocalStorage::Save();
    auto t1 = Clock::now();
    FileUtil::WriteAtomic(peerPath, saved);
    auto t2 = Clock::now();
    saveSeconds += Seconds(t0, t1);
    peerSeconds += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  LocalStorage::ResetState();
  PlatformInterface::ResetInstance();
  fs::remove_all(root);
  state.counters["bytes"] = static_cast<double>(saved.size());
  // Here lower is better, unlike speed_ratio: 300 us for Save against 200 us for the plain write
  // gives 1.5.
  state.counters["time_vs_plain_atomic_write"] = saveSeconds / peerSeconds;
}
BENCHMARK(BM_LocalStorageSave500)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
