// libFuzzer entry: arbitrary bytes as a settings file, read the way the client reads
// "storage.json" (wrapped and plain), and as JSON text for the settings map reader. What the
// writer makes of a map that was read, the reader reads back unchanged; any bytes set as a key
// and a value read back exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "brask/core/file_util.h"
#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/core/setting_map.h"
#include "brask/core/text_codec.h"
#include "engine/core/engine.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace Wexa::Brask;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The writer's text of a map read from `text` is a fixed point: it reads back as itself.
void RoundTrip(std::string_view text) {
  auto map = ParseSettingsJson(text);
  if (!map) return;
  const std::string written = WriteSettingsJson(*map);
  auto again = ParseSettingsJson(written);
  Check(again.has_value());
  Check(WriteSettingsJson(*again) == written);
}

// Any bytes as a key and a value come back exactly through the writer and the reader.
void KeepsBytes(std::string_view bytes) {
  SettingMap map;
  const std::string key(bytes.substr(0, bytes.size() / 2));
  const std::string value(bytes.substr(bytes.size() / 2));
  map.Set(key, value);
  auto back = ParseSettingsJson(WriteSettingsJson(map));
  Check(back.has_value() && back->size() == 1);
  const auto* v = back->Find(key);
  Check(v && *v == value);
}

struct Storage {
  Storage() {
    // A memory file system where there is one: the reads go through real files, and the
    // writes' flushes cost nothing.
    if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
    tmp = std::make_unique<brask_test::TempDir>("brask_fuzz_settings_");
    engine.app.persistentDataPath = tmp->str();
    engine.app.dataPath = *tmp / "app";
    engine.app.platform = engine::RuntimePlatform::Android;
    PlatformInterface::ResetInstance();
  }
  // Reads `bytes` as "storage.json"; what is saved after that reads back and saves the same.
  void Read(std::string_view bytes, bool wrapped) {
    const std::string path = *tmp / "data/storage.json";
    std::filesystem::create_directories(*tmp / "data");
    FileUtil::WriteAtomic(path, bytes);
    Restart(wrapped);
    LocalStorage::Read();
    LocalStorage::Save();
    const auto saved = FileUtil::ReadAllBytes(path, nullptr);
    Restart(wrapped);
    LocalStorage::Read();
    LocalStorage::Save();
    Check(saved && FileUtil::ReadAllBytes(path, nullptr) == saved);
  }
  static void Restart(bool wrapped) {
    LocalStorage::ResetState();
    LocalStorage::enableEncrypt = wrapped;
  }
  engine::Engine engine;
  std::unique_ptr<brask_test::TempDir> tmp;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Storage storage;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RoundTrip(bytes);
  RoundTrip(DecodeUtf8Text(bytes));
  KeepsBytes(bytes);
  storage.Read(bytes, false);
  storage.Read(bytes, true);
  // The same text in the wrapper the writer puts around it, so that the reader reaches it.
  const std::string b64 = Base64Encode(bytes);
  storage.Read(FileUtil::GetSteamingMd5(b64) + b64, true);
  return 0;
}
