// libFuzzer entry: arbitrary bytes as a statistics export to import. A refused text changes
// nothing; an accepted one exports again as text that imports to the same export.
#include <cstddef>
#include <cstdint>
#include <string>

#include "brask/log/res_statistics_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::Engine engine;
  static const int quiet = engine::LogHub::Get().AddSink([](engine::LogType, const std::string&, const std::string&) {});
  (void)quiet;
  auto& stats = Wexa::Brask::ResStatisticsManager::Instance();
  stats.clock = [] { return int64_t{1700000000000}; };
  stats.Clear();
  stats.CallAsset("seed");
  const std::string before = stats.GetJson();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!stats.ReadFromJson(text)) {
    Check(stats.GetJson() == before);
    return 0;
  }
  const std::string once = stats.GetJson();
  Check(stats.ReadFromJson(once));
  Check(stats.GetJson() == once);
  return 0;
}
