/*
 * Keeps settings in memory as one general map, one user map and one map for each model, and
 * mirrors them to JSON files. SetValue and ClearValue touch memory only; a save method has to
 * follow to make a change last. Saving runs through SaveToFile, which wraps the text and writes it
 * atomically, and loading through ReadSettings, which unwraps and parses it. ReadUserSetting and
 * ReadUserModelSetting must come before their save methods, because they record the file names
 * that those use.
 */
#include "brask/core/local_storage.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "brask/core/file_util.h"
#include "brask/core/path_guard.h"
#include "brask/core/platform_interface.h"
#include "brask/core/text_codec.h"
#include "engine/core/application.h"
#include "engine/core/json_reader.h"

namespace fs = std::filesystem;

namespace Wexa::Brask {

namespace {

// Length of the MD5 hex text in front of a wrapped body: 16 bytes, two digits each.
constexpr size_t kDigestLength = 32;

// Everything the static methods share. An entry in userModelSettingFileDic names a model's file
// and also marks the model as loaded; userSettingFile is empty while no user is loaded.
struct State {
  SettingMap settingDic;
  SettingMap userSettingDic;
  std::map<std::string, SettingMap> userModelSettingDic;
  std::string fileName = "storage.json";
  std::string versionFileName = "version.txt";
  std::string packetFileName = "packet.txt";
  std::string updateCounterFileName = "updateCounter.txt";
  std::optional<std::string> userSettingFile;
  std::map<std::string, std::string> userModelSettingFileDic;
  bool readFlag = false;
};

// Built on first use, so it is ready even for a call made during static initialisation.
State& S() {
  static State s;
  return s;
}

// Script-given names are standardised as the path provider does (backslash to "/", lower
// case) and confined after that.
std::string WritePath(const std::string& fileName) {
  std::string why;
  if (!IsScriptRelativePath(PlatformInterface::StandardlizePath(fileName), &why))
    throw std::invalid_argument("LocalStorage: " + why);
  return PlatformInterface::instance()->GetWritePath(fileName);
}

// Checks a name before the caller creates a folder or records anything, so a refused name leaves
// the state as it was.
void RequireName(const std::string& composed, const char* what) {
  std::string why;
  if (!IsScriptRelativePath(PlatformInterface::StandardlizePath(composed), &why))
    throw std::invalid_argument(std::string("LocalStorage: ") + what + " refused, " + why);
}

// The digest covers the Base64 text, not the content. "hi" becomes "aGk=", and the result is 32
// digits plus those 4 characters, 36 in all.
std::string Wrap(const std::string& content) {
  std::string b = Base64Encode(content);
  return FileUtil::GetSteamingMd5(b) + b;
}

// The unwrapped text, or nullopt when the wrapper does not check out.
std::optional<std::string> Unwrap(const std::string& text) {
  // Without a body after the digits there is nothing to unwrap; this also covers the empty file
  // that SaveToFile writes for empty content.
  if (text.size() <= kDigestLength) return std::nullopt;
  std::string_view digest(text.data(), kDigestLength);
  std::string_view b(text.data() + kDigestLength, text.size() - kDigestLength);
  if (FileUtil::GetSteamingMd5(b) != digest) return std::nullopt;
  auto bytes = Base64Decode(b);
  if (!bytes) return std::nullopt;
  return DecodeUtf8Text(*bytes);
}

// Reads the file as text and unwraps it when asked. `exists` tells a missing file from a bad one.
std::optional<std::string> ReadText(const std::string& fullPath, bool isEncrypt, bool* exists) {
  *exists = false;
  if (!FileUtil::Exists(fullPath)) return std::nullopt;
  std::string error;
  auto bytes = FileUtil::ReadAllBytes(fullPath, &error);
  // Throws instead of answering nullopt: ReadUserSetting would take nullopt as a reason to write a
  // fresh file over one that merely could not be read.
  if (!bytes) throw std::runtime_error("LocalStorage: read " + fullPath + " failed, " + error);
  *exists = true;
  std::string text = DecodeUtf8Text(*bytes);
  // Reading must use the same flags as writing, since a plain file fails the digest check in
  // Unwrap.
  if (LocalStorage::enableEncrypt && isEncrypt) return Unwrap(text);
  return text;
}

// A settings file as a map. A file that exists but does not hold a valid object is kept as
// "<name>.bad" before anything replaces it.
std::optional<SettingMap> ReadSettings(const std::string& fileName) {
  std::string full = WritePath(fileName);
  bool exists = false;
  auto text = ReadText(full, true, &exists);
  std::optional<SettingMap> map;
  // JSON is decoded by its own reader: the plain files' unescaping pass would turn the
  // writer's "\u000b" into a raw control character and break the text.
  if (text) map = ParseSettingsJson(*text);
  // Reached for a failed digest as well as for invalid JSON. The file is read again so that the
  // copy holds its raw bytes, not the decoded text.
  if (!map && exists) {
    std::string error;
    auto bytes = FileUtil::ReadAllBytes(full, &error);
    if (bytes) FileUtil::WriteAtomic(full + ".bad", *bytes);
  }
  return map;
}

void SaveSettings(const std::string& fileName, const SettingMap& map) {
  LocalStorage::SaveToFile(fileName, WriteSettingsJson(map), true);
}

LocalStorage::Text ReadPlain(const std::string& fileName) {
  bool exists = false;
  auto text = ReadText(WritePath(fileName), false, &exists);
  if (!text) return std::nullopt;
  return UnescapeUnicode(*text);
}

void EnsureUserFolder() { fs::create_directories(WritePath("user")); }

}  // namespace

LocalStorage::Text LocalStorage::GetValue(const std::string& key, bool isUser, const Text& modelName) {
  // A model name takes precedence over isUser. Asking for an unknown model adds an empty map for
  // it.
  const SettingMap& map = modelName ? GetModelDict(*modelName) : isUser ? S().userSettingDic : S().settingDic;
  const Text* v = map.Find(key);
  // A missing key and a key stored without a value both answer nullopt.
  return v ? *v : std::nullopt;
}

void LocalStorage::SetValue(const std::string& key, Text value, bool isUser, const Text& modelName) {
  SettingMap& map = modelName ? GetModelDict(*modelName) : isUser ? S().userSettingDic : S().settingDic;
  map.Set(key, std::move(value));
}

void LocalStorage::ClearValue(const std::string& key, bool isUser) {
  (isUser ? S().userSettingDic : S().settingDic).Remove(key);
}

void LocalStorage::Save() { SaveSettings(S().fileName, S().settingDic); }

void LocalStorage::Read() {
  // Once a load has succeeded, later calls leave the values in memory alone. After a missing or
  // invalid file the flag stays false, so the next call tries again.
  if (S().readFlag) return;
  if (auto map = ReadSettings(S().fileName)) {
    S().settingDic = std::move(*map);
    S().readFlag = true;
  }
}

void LocalStorage::ReadUserSetting(const Text& userGuid) {
  if (!userGuid) return;
  RequireName(*userGuid + ".json", "user id");
  EnsureUserFolder();
  // Recorded before reading, because the SaveUserSetting call below writes to this name.
  S().userSettingFile = "user/" + *userGuid + ".json";
  if (auto map = ReadSettings(*S().userSettingFile)) {
    // With a=1, b=2 in the file and b=3 in memory, the result is a=1, b=3. It reaches the file at
    // the next save.
    map->MergeFrom(S().userSettingDic);  // values in memory win
    S().userSettingDic = std::move(*map);
  } else {
    SaveUserSetting(userGuid);
  }
}

// The argument is ignored: the file is the one set by the last ReadUserSetting, and without one
// nothing is written.
void LocalStorage::SaveUserSetting(const Text&) {
  if (S().userSettingFile) SaveSettings(*S().userSettingFile, S().userSettingDic);
}

void LocalStorage::ClearUserSetting() {
  S().userSettingDic.Clear();
  // Forgetting the file as well keeps a later save from writing the emptied map over the user's
  // settings.
  S().userSettingFile.reset();
}

void LocalStorage::ReadUserModelSetting(const Text& userGuid, const Text& modelName) {
  if (!userGuid || !modelName) return;
  std::string name = *userGuid + "_" + *modelName + ".json";
  RequireName(name, "user id or model name");
  EnsureUserFolder();
  // Loaded models are tracked by model name alone, so ClearUserModelSetting has to run before
  // another user's settings for the same model can load.
  if (S().userModelSettingFileDic.count(*modelName)) return;
  std::string file = "user/" + name;
  S().userModelSettingFileDic[*modelName] = file;
  // A reference into a std::map stays valid when other models are added.
  SettingMap& current = GetModelDict(*modelName);
  if (auto map = ReadSettings(file)) {
    map->MergeFrom(current);
    current = std::move(*map);
  } else {
    SaveSettings(file, current);
  }
}

void LocalStorage::SaveUserModelSetting(const Text&, const std::string& modelName) {
  auto it = S().userModelSettingFileDic.find(modelName);
  if (it != S().userModelSettingFileDic.end()) SaveSettings(it->second, GetModelDict(modelName));
}

void LocalStorage::ClearUserModelSetting() {
  S().userModelSettingDic.clear();
  S().userModelSettingFileDic.clear();
}

LocalStorage::Text LocalStorage::ReadVersion() { return ReadPlain(S().versionFileName); }
void LocalStorage::SaveVersion(const std::string& version) { SaveToFile(S().versionFileName, version, false); }
LocalStorage::Text LocalStorage::ReadPacket() { return ReadPlain(S().packetFileName); }
void LocalStorage::SavePacket(const std::string& packet) { SaveToFile(S().packetFileName, packet, false); }

int32_t LocalStorage::ReadUpdateCounter() {
  auto text = ReadPlain(S().updateCounterFileName);
  if (!text) return 0;
  // Text that does not parse as a number counts as 0, like a missing file.
  return ParseInt32(*text).value_or(0);
}

void LocalStorage::SaveUpdateCounter(int32_t count) {
  SaveToFile(S().updateCounterFileName, std::to_string(count), false);
}

void LocalStorage::SaveToFile(const std::string& fileName, const Text& content, bool isEncrypt) {
  std::string full = WritePath(fileName);
  fs::path folder = fs::path(full).parent_path();
  if (!folder.empty()) fs::create_directories(folder);
  std::string out = content.value_or("");
  // Empty content stays unwrapped, so it is stored as an empty file.
  if (isEncrypt && enableEncrypt && !out.empty()) out = Wrap(out);
  FileUtil::WriteAtomic(full, out);
}

// Answers monostate for a missing file, a failed unwrap or invalid JSON, so callers cannot tell
// these apart. JSON is parsed from the text as read; only plain text gets its Unicode escapes
// resolved.
LocalStorage::FileValue LocalStorage::ReadFromFile(const std::string& fileName, bool isJson, bool isEncrypt) {
  bool exists = false;
  auto text = ReadText(WritePath(fileName), isEncrypt, &exists);
  if (!text) return std::monostate{};
  if (!isJson) return UnescapeUnicode(*text);
  auto doc = std::make_shared<rapidjson::Document>();
  if (!engine::ParseJson(*doc, *text)) return std::monostate{};
  return std::shared_ptr<const rapidjson::Document>(std::move(doc));
}

void LocalStorage::SaveBytes(const std::string& filename, std::string_view content, int32_t len) {
  if (len < 0) throw std::invalid_argument("LocalStorage.SaveBytes: negative length");
  std::string why;
  auto full = ConfineScriptPath(engine::Application::dataPath(), filename, &why);
  if (!full) throw std::invalid_argument("LocalStorage: " + why);
  fs::path folder = fs::path(*full).parent_path();
  if (!folder.empty()) fs::create_directories(folder);
  // The file gets exactly `len` bytes: 3 bytes of content with len 5 are followed by two zero
  // bytes, and with len 2 only the first two are kept.
  std::string bytes(static_cast<size_t>(len), '\0');
  content.copy(bytes.data(), std::min(bytes.size(), content.size()));
  FileUtil::WriteAtomic(*full, bytes);
}

SettingMap& LocalStorage::GetModelDict(const std::string& modelName) { return S().userModelSettingDic[modelName]; }

// Resets memory only; files on disk stay.
void LocalStorage::ResetState() {
  S() = State{};
  enableEncrypt = true;
}

}  // namespace Wexa::Brask
