#pragma once
// The client's persistent settings and small state files, under the "data" folder of the path
// provider's write root. JSON settings files are wrapped as the MD5 of their Base64 text (32
// lower-case hex digits) followed by that Base64 text. Every file is replaced atomically; a
// damaged settings file is kept as "<name>.bad" before it is replaced.
#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "brask/core/setting_map.h"

namespace Wexa::Brask {

class LocalStorage {
 public:
  // What ReadFromFile answers: nothing, the text, or the decoded JSON value.
  using FileValue = std::variant<std::monostate, std::string, std::shared_ptr<const rapidjson::Document>>;
  using Text = std::optional<std::string>;

  // Wraps and unwraps the JSON settings files; when false they are plain JSON.
  static inline bool enableEncrypt = true;

  // With a model name: that model's map (made when missing); else the user or the global map.
  static Text GetValue(const std::string& key, bool isUser = false, const Text& modelName = std::nullopt);
  static void SetValue(const std::string& key, Text value, bool isUser = false, const Text& modelName = std::nullopt);
  static void ClearValue(const std::string& key, bool isUser = false);

  // "storage.json": written wrapped; read once per process, retried while it fails.
  static void Save();
  static void Read();

  // "user/" + id + ".json". Ids that would leave "user/" are refused with std::invalid_argument.
  static void ReadUserSetting(const Text& userGuid);
  static void SaveUserSetting(const Text& userGuid = std::nullopt);
  static void ClearUserSetting();
  // "user/" + id + "_" + model + ".json", read once per model until ClearUserModelSetting.
  static void ReadUserModelSetting(const Text& userGuid, const Text& modelName);
  static void SaveUserModelSetting(const Text& userGuid, const std::string& modelName);
  static void ClearUserModelSetting();

  static Text ReadVersion();
  static void SaveVersion(const std::string& version);
  static Text ReadPacket();
  static void SavePacket(const std::string& packet);
  // 0 when the file is missing or is not a 32-bit decimal integer.
  static int32_t ReadUpdateCounter();
  static void SaveUpdateCounter(int32_t count);

  // Any file under the write root. `fileName` must be a confined relative path (else
  // std::invalid_argument); file-system errors throw.
  static void SaveToFile(const std::string& fileName, const Text& content, bool isEncrypt);
  static FileValue ReadFromFile(const std::string& fileName, bool isJson, bool isEncrypt);
  // Exactly `len` bytes from the start of `content` (zeros past its end) to the application's
  // data folder + "/" + filename.
  static void SaveBytes(const std::string& filename, std::string_view content, int32_t len);

  static SettingMap& GetModelDict(const std::string& modelName);

  // Forgets every map, file selection and flag (tests; a host that starts over).
  static void ResetState();
};

}  // namespace Wexa::Brask
