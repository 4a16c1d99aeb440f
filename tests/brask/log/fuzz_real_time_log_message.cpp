// libFuzzer entry: arbitrary bytes as a message of the remote log service, handled as the
// channel's receive loop hands it over. A message reaches the scripts' dispatcher once at most,
// a "keepalive" never, and nothing the service sends may crash the client.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/log/real_time_log.h"
#include "engine/core/engine.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace Wexa::Brask;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Device {
  Device() {
    engine.app.persistentDataPath = tmp.str();
    engine.app.platform = engine::RuntimePlatform::Android;
    PlatformInterface::ResetInstance();
    LocalStorage::ResetState();
    // Files for "sync" and "read" to find.
    brask_test::WriteFile(tmp / "data/storage.json", "{}");
    brask_test::WriteFile(tmp / "data/user/1001.json", "{\"k\":\"v\"}");
    RealTimeLog::s_customDispatcher = [this](const std::string& type, const std::string&, const std::string&,
                                             const std::string&) {
      ++dispatched;
      Check(type != "keepalive");
    };
  }
  engine::Engine engine;
  brask_test::TempDir tmp{"brask_fuzz_rtlog_"};
  int dispatched = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Device device;
  device.dispatched = 0;
  RealTimeLog::instance()->OnMessageReceived(std::string(reinterpret_cast<const char*>(data), size));
  Check(device.dispatched <= 1);
  return 0;
}
