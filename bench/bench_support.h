#pragma once
// What the benchmarks share: their clock, and the scratch folders and files they measure over.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

inline std::string MakeTempDir() {
  std::string t = (std::filesystem::temp_directory_path() / "brask_bench_XXXXXX").string();
  return mkdtemp(t.data());
}

inline void Write(const std::filesystem::path& p, const std::string& s) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}
