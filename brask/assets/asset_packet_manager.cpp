/*
 * Fetches the bundles an installed package lacks. init reads their list into missABDict, and two
 * queues work on it: a static one that runs by level in the background, and a dynamic one for
 * bundles asked for now. Both go through startAttempt, doDownload and onQueueDownloaded, which
 * retries or reports and then pumps the queues again. Until a reset, a bundle leaves missABDict
 * only on success, so the presence queries read that map. init has to come before downloads
 * because it sets the base address.
 */
#include "brask/assets/asset_packet_manager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>

#include "brask/assets/asset_system.h"
#include "brask/assets/md5_list.h"
#include "brask/assets/transfer_file.h"
#include "brask/core/file_util.h"
#include "brask/core/local_storage.h"
#include "brask/core/path_guard.h"
#include "engine/assets/asset_catalog.h"
#include "engine/core/application.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

using engine::Debug;

// A list larger than this is not read: it names bundles, not their bytes.
constexpr uint64_t kMaxListBytes = uint64_t{64} << 20;
// Levels index the static queue's lists; a higher one from a list or a script is clamped.
constexpr int32_t kMaxLevel = 1000;
// Caches of per-address answers are dropped beyond this many addresses.
constexpr size_t kMaxCachedAddresses = 100000;
// Bundle paths kept while no base address is known.
constexpr size_t kMaxBeforeInitPaths = 10000;

// Empty unless a test sets it; doDownload then uses AssetDownloadManager.
AssetPacketManager::DownloadFn& Downloader() {
  static AssetPacketManager::DownloadFn fn;
  return fn;
}

// A script callback's error is logged; the manager's state stays consistent.
template <class F>
void SafeCall(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Debug::LogException(std::string("AssetPacketManager ") + what + ": " + e.what());
  }
}

// A member's text read as an integer (a number's JSON text, or a string); 0 when it is not one.
template <class Int>
Int ReadInteger(const rapidjson::Value& v) {
  // A number outside the range of Int gives 0 instead of being cut: 5000000000 is 0 as int32_t but
  // is kept as int64_t. A fraction such as 1.5 is neither case and gives 0 too.
  if (v.IsInt64()) {
    const int64_t n = v.GetInt64();
    return n >= std::numeric_limits<Int>::min() && n <= std::numeric_limits<Int>::max() ? static_cast<Int>(n) : 0;
  }
  if (!v.IsString()) return 0;
  Int out = 0;
  const char* s = v.GetString();
  const char* e = s + v.GetStringLength();
  auto [p, ec] = std::from_chars(s, e, out);
  // The whole text has to be a number: "12" gives 12, while "12k" and " 12" give 0, as from_chars
  // skips no blanks.
  return ec == std::errc() && p == e ? out : 0;
}

// -3 becomes 0 and 5000 becomes 1000. priorityList is resized to level + 1, so the clamp holds it
// to 1001 lists at most.
int32_t ClampLevel(int32_t level) { return std::clamp(level, 0, kMaxLevel); }

// compare clips the count to the length of `s`, so a text shorter than the prefix is unequal, not
// out of range.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

void EraseValue(std::vector<std::string>& list, const std::string& key) {
  auto it = std::find(list.begin(), list.end(), key);
  if (it != list.end()) list.erase(it);
}

bool Holds(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// The bundles of a parsed list, with the keys the confinement rule refuses left out (logged).
template <class F>
void ForEachBundle(const rapidjson::Document& doc, F&& f) {
  // Expects a root object whose "md5" member maps bundle keys to objects, each with its own "md5"
  // and perhaps "sizeB" and "downloadLevel". A document of another shape yields no bundles.
  if (!doc.IsObject()) return;
  auto md5 = doc.FindMember("md5");
  if (md5 == doc.MemberEnd() || !md5->value.IsObject()) return;
  for (auto& m : md5->value.GetObject()) {
    const std::string key(m.name.GetString(), m.name.GetStringLength());
    std::string error;
    if (!IsIntegrityListKey(key, &error)) {
      Debug::LogError(std::string("[packet] ") + AssetPacketManager::packetFileName + " refused key: " + error);
      continue;
    }
    if (!m.value.IsObject()) continue;
    // A digest that is not a text would read as none and switch the check off.
    if (auto md5 = m.value.FindMember("md5"); md5 != m.value.MemberEnd() && !md5->value.IsString()) {
      Debug::LogError(std::string("[packet] ") + AssetPacketManager::packetFileName + " refused key \"" + PrintableKey(key) +
                      "\": its md5 is not a text");
      continue;
    }
    f(key, m.value);
  }
}

std::string Text(const rapidjson::Value& bundle, const char* member) {
  auto it = bundle.FindMember(member);
  return it != bundle.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                           : std::string();
}

bool Parse(rapidjson::Document& doc, const std::string& json) {
  // GetMissABList has already logged what makes a list unusable, so a failure here is only
  // returned.
  if (json.empty()) return false;
  return engine::ParseJson(doc, json, nullptr, engine::JsonUtf8::Validate) && engine::JsonStringsAreUtf8(doc);
}

std::string PacketFile(const std::string& key) { return AssetSystem::FolderPath(AssetSystem::PACKET_FOLDER) + "/" + key; }

// The key of a bundle id: relative to the parent of the catalog folder when the id lies in it,
// else from its first "aa/" (a folder name like "baa/" above the install must not count).
std::string KeyOfBundleId(const std::string& id, const std::string& runtime) {
  // With runtime "/data/aa", the id "/data/aa/Android/x.bundle" gives "aa/Android/x.bundle". The
  // test for '/' keeps a neighbour such as "/data/aab/x.bundle" from matching.
  if (!runtime.empty() && id.size() > runtime.size() && StartsWith(id, runtime) && id[runtime.size()] == '/')
    return "aa" + id.substr(runtime.size());
  const size_t at = id.find("aa/");
  return at == std::string::npos ? id : id.substr(at);
}

// A pump's round runs again while completions that arrived inside its download calls asked for
// one; a call while it runs only asks. So pumps never recurse, and an exception cannot leave the
// running mark behind.
struct Pump {
  bool running = false;
  bool again = false;
  template <class F>
  void Run(F&& round) {
    if (running) {
      again = true;
      return;
    }
    running = true;
    struct Mark {
      bool& r;
      ~Mark() { r = false; }
    } mark{running};
    do {
      // Cleared before the round, so that a request made during it survives to the loop test;
      // cleared afterwards, it would be lost.
      again = false;
      round();
    } while (again);
  }
};

// Raised by ResetEnv. startAttempt notes the number when a download starts and ignores a
// completion that carries an older one, because the lists it would edit have been emptied since.
int32_t& Generation() {
  static int32_t g = 0;
  return g;
}

}  // namespace

void AssetPacketManager::SetDownloaderForTesting(DownloadFn fn) { Downloader() = std::move(fn); }

// --- set-up and records ------------------------------------------------------------------------

void AssetPacketManager::init(const std::string& path, bool isDebug) {
  updatePath = path;
  const std::string list = GetMissABList();
  // May empty the packet folder, so it has to run before _initDownloadData looks there for bundles
  // already fetched.
  checkVersion();
  if (!list.empty()) {
    isPacket = true;
    hasDownloadFinish = LocalStorage::GetValue(downloadFinishStroageKey).value_or("") == "true";
    if (!hasDownloadFinish) {
      _initDownloadData(list);
    } else if (!checkResIntegrity(list)) {
      // The record said finished, but at least one file failed its digest and was removed. Reading
      // the list again queues just the bundles that are not on disk.
      hasDownloadFinish = false;
      _initDownloadData(list);
    }
  }
  if (!isDebug && hasDownloadFinish) engine::AssetCatalog::abLoadCB.Remove(loadedHook_);
  abLoadedBeforeInitList.clear();
  Invalidate();
}

void AssetPacketManager::checkVersion() {
  const int32_t code = sdkVersionCode ? sdkVersionCode() : 0;
  int32_t stored = 0;
  if (auto text = LocalStorage::ReadPacket()) {
    const char* s = text->data();
    auto [p, ec] = std::from_chars(s, s + text->size(), stored);
    // A stored text that is not wholly a number counts as 0, so it differs from every real code
    // and leads to a clearing.
    if (ec != std::errc() || p != s + text->size()) stored = 0;
  }
  Debug::Log("[packet] version:" + std::to_string(code) + " " + std::to_string(stored));
  // Without the SDK there is no version to compare with: keep what was downloaded.
  if (code == 0 || code == stored) return;
  if (AssetSystem* sys = AssetSystem::Instance()) sys->clearPacketFolder();
  // Saved after the clearing: if the program ends between the two, the next start clears again
  // instead of taking old packets for current ones.
  LocalStorage::SavePacket(std::to_string(code));
}

std::string AssetPacketManager::GetMissABList() {
  const std::string path = engine::AssetCatalog::Get().runtimePath() + "/" + packetFileName;
  std::error_code ec;
  // A missing file is not logged. It gives the same empty text as an unusable list, and init then
  // queues nothing.
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  const auto size = std::filesystem::file_size(path, ec);
  // The size is tested before the read, so an oversized file never reaches memory.
  if (ec || size > kMaxListBytes) {
    Debug::LogError("[packet] " + path + ": " + (ec ? ec.message() : std::string("larger than 64 MiB")));
    return {};
  }
  std::string error;
  auto bytes = FileUtil::ReadAllBytes(path, &error);
  if (!bytes) {
    Debug::LogError("[packet] " + path + ": " + error);
    return {};
  }
  rapidjson::Document doc;
  if (!engine::ParseJson(doc, *bytes, &error, engine::JsonUtf8::Validate)) {
    Debug::LogError("[packet] " + path + " is no list: " + error);
    return {};
  }
  if (!engine::JsonStringsAreUtf8(doc)) {
    Debug::LogError("[packet] " + path + " is no list: a text is not UTF-8");
    return {};
  }
  // The document above served only to check the text. init hands the text on, and each reader
  // parses it for itself.
  return *bytes;
}

// Sorts the listed bundles into those already on disk, which are skipped, and those missing, which
// enter missABDict and the list of their level in priorityList.
void AssetPacketManager::_initDownloadData(const std::string& json) {
  rapidjson::Document doc;
  if (Parse(doc, json)) {
    ForEachBundle(doc, [&](const std::string& key, const rapidjson::Value& bundle) {
      const bool isUI = StartsWith(key, UIABPrefix);
      auto levelIt = bundle.FindMember("downloadLevel");
      const bool hasLevel = levelIt != bundle.MemberEnd();
      int32_t level = hasLevel ? ClampLevel(ReadInteger<int32_t>(levelIt->value)) : 0;
      // substr(3) cuts the leading "aa/", since hasPacketDownloaded looks inside that folder. A UI
      // bundle on disk still gets its level recorded, so getUIABPriority can answer for it.
      if (hasPacketDownloaded(key.substr(3))) {
        if (isUI) uiABPriorityDict[key] = level;
        return;
      }
      // A level given as 0 becomes 1 for keys with one of the special prefixes, which puts them
      // ahead of the other level 0 bundles because higher levels go first. A bundle that gives no
      // level stays at 0.
      if (hasLevel && level == 0 &&
          std::any_of(spPrefixList.begin(), spPrefixList.end(), [&](const std::string& p) { return StartsWith(key, p); }))
        level = 1;
      ABInfo info;
      info.md5 = Text(bundle, "md5");
      if (auto s = bundle.FindMember("sizeB"); s != bundle.MemberEnd()) info.size = ReadInteger<int64_t>(s->value);
      info.level = level;
      // Outside sizes saturate; one below 0 adds nothing.
      if (info.size > 0) totalSize = info.size > std::numeric_limits<int64_t>::max() - totalSize
                                         ? std::numeric_limits<int64_t>::max()
                                         : totalSize + info.size;
      if (isUI) uiABPriorityDict[key] = level;
      // Asked before set(), after which every key would be known.
      const bool known = missABDict.contains(key);
      missABDict.set(key, info);
      if (known) return;  // a repeated member keeps its first place in the queue
      // The index is the level: a first bundle of level 3 creates lists 0 to 3, and 0 to 2 may
      // stay empty.
      if (priorityList.size() <= static_cast<size_t>(level)) priorityList.resize(static_cast<size_t>(level) + 1);
      priorityList[static_cast<size_t>(level)].push_back(key);
    });
  }
  Invalidate();
  // Nothing to fetch, for instance because each listed bundle was found on disk, counts as
  // finished and is recorded for the next start.
  if (missABDict.empty()) {
    hasDownloadFinish = true;
    updateDownloadFinishRecord(true);
  }
}

// Hashes each listed bundle in the packet folder, deletes those that differ and returns false if
// there were any. A full pass is recorded, so later starts skip the hashing until
// updateDownloadFinishRecord(false) takes the record back.
bool AssetPacketManager::checkResIntegrity(const std::string& missABJson) {
  if (LocalStorage::GetValue(integrityStroageKey).value_or("") == "true" || !checkIntegrity) return true;
  Debug::Log("[packet] _checkResIntegrity startCheck");
  bool failed = false;
  rapidjson::Document doc;
  if (Parse(doc, missABJson)) {
    ForEachBundle(doc, [&](const std::string& key, const rapidjson::Value& bundle) {
      const std::string file = PacketFile(key);
      std::string digest;
      try {
        // When hashing throws, the digest stays empty and so differs from a listed one that has
        // text.
        digest = FileUtil::GetFileMd5(file);
      } catch (const std::exception& e) {
        Debug::LogWarning(std::string("[packet] ") + e.what());
      }
      const std::string listed = Text(bundle, "md5");
      if (digest == listed) return;
      Debug::Log("[packet] _checkResIntegrity md5 error:" + key + " " + listed + " " + digest);
      std::error_code ec;
      // hasPacketDownloaded asks only whether a file exists, so a damaged one left here would
      // count as downloaded. The loop goes on afterwards, and one pass removes all of them.
      std::filesystem::remove(file, ec);
      failed = true;
    });
  }
  if (!failed) {
    LocalStorage::SetValue(integrityStroageKey, std::string("true"));
    LocalStorage::Save();
  }
  Debug::Log("[packet] _checkResIntegrity finishCheck");
  return !failed;
}

void AssetPacketManager::updateDownloadFinishRecord(bool isFinish) {
  LocalStorage::SetValue(downloadFinishStroageKey, std::string(isFinish ? "true" : "false"));
  // Bundles fetched after this point were not part of an earlier integrity pass, so that record
  // falls with the finish record.
  if (!isFinish) LocalStorage::SetValue(integrityStroageKey, std::string("false"));
  LocalStorage::Save();
}

void AssetPacketManager::_totalDownloadFinish() {
  hasDownloadFinish = true;
  updateDownloadFinishRecord(true);
}

void AssetPacketManager::ResetEnv() {
  // Completions of downloads still running now carry an old number and are dropped. Those waiting
  // in downloadCB are cleared below without being called.
  ++Generation();
  isPacket = false;
  // With no list loaded nothing is known to be missing, so the presence queries answer true until
  // init finds otherwise.
  hasDownloadFinish = true;
  updatePath.clear();
  totalSize = 0;
  downloadCompleteCB.reset();
  priorityLoadedCB.reset();
  abLoadCB.reset();
  stateChangeCB.reset();
  isDownloading = false;
  missABDict.clear();
  downloadCB.clear();
  uiABPriorityDict.clear();
  retryTimesDict.clear();
  abLoadedBeforeInitList.clear();
  dynamicList.clear();
  dynamicDownloadingList.clear();
  priorityList.clear();
  staticDownloadingList.clear();
  givenUp_.clear();
  Invalidate();
}

// --- queries -----------------------------------------------------------------------------------

void AssetPacketManager::Invalidate() {
  // Drops the cached dependencies as well as the answers. onDownloadSuccess clears the answers
  // alone, because the arrival of a bundle changes no dependency.
  ++missVersion_;
  answerCache_.clear();
  depCache_.clear();
}

std::vector<std::string> AssetPacketManager::DependentKeys(const std::string& address) const {
  auto& catalog = engine::AssetCatalog::Get();
  const std::string runtime = catalog.runtimePath();
  std::vector<std::string> keys;
  for (const std::string& id : catalog.getDependentABByKey(address)) {
    std::string key = KeyOfBundleId(id, runtime);
    // Each key appears once, and downloadRes relies on it: downloadAB lets the same completion
    // wait only once per key, so a doubled key would be counted twice but answered once, and the
    // count would never reach 0.
    if (!Holds(keys, key)) keys.push_back(std::move(key));
  }
  return keys;
}

bool AssetPacketManager::hasResDownloaded(const std::string& key) {
  if (hasDownloadFinish) return true;
  // An answer holds only for the missVersion_ it was computed under.
  if (auto it = answerCache_.find(key); it != answerCache_.end() && it->second.first == missVersion_) return it->second.second;
  auto dep = depCache_.find(key);
  if (dep == depCache_.end()) {
    // A full cache is emptied as a whole; `dep` is then taken anew from emplace, so no old
    // iterator is used.
    if (depCache_.size() >= kMaxCachedAddresses) depCache_.clear();
    dep = depCache_.emplace(key, DependentKeys(key)).first;
  }
  // An address without dependencies counts as present, since none_of is true for an empty list.
  const bool present = std::none_of(dep->second.begin(), dep->second.end(), [&](const std::string& k) { return missABDict.contains(k); });
  if (answerCache_.size() >= kMaxCachedAddresses) answerCache_.clear();
  answerCache_[key] = {missVersion_, present};
  return present;
}

bool AssetPacketManager::hasUIResDownloaded(const std::string& abName) const {
  if (hasDownloadFinish) return true;
  return !missABDict.contains("aa/Android/fgui_assets_fgui/" + abName + ".bundle");
}

// Takes the package name without prefix or extension; a package the list does not name gives 999.
int32_t AssetPacketManager::getUIABPriority(const std::string& packageName) const {
  auto it = uiABPriorityDict.find(UIABPrefix + packageName + ".bundle");
  return it == uiABPriorityDict.end() ? 999 : it->second;
}

// `abName` is relative to the "aa" folder. A name that ConfineScriptPath refuses gives no path and
// counts as not downloaded.
bool AssetPacketManager::hasPacketDownloaded(const std::string& abName) {
  auto path = ConfineScriptPath(AssetSystem::FolderPath(AssetSystem::PACKET_FOLDER) + "/aa", abName);
  return path && FileUtil::Exists(*path);
}

bool AssetPacketManager::isResExists(const std::string& resPath) {
  auto path = ConfineScriptPath(engine::Application::streamingAssetsPath(), resPath);
  return path && FileUtil::Exists(*path);
}

std::string AssetPacketManager::getNetworkType() const { return sdkNetworkType ? sdkNetworkType() : std::string(); }

// Ignores case. Without an SDK the type is an empty text and counts as no Wi-Fi, which stops the
// static queue when onlyDownloadWithWifi is set.
bool AssetPacketManager::IsWifi() const {
  std::string type = getNetworkType();
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type == "wifi";
}

// --- static queue ------------------------------------------------------------------------------

void AssetPacketManager::RaiseState(int32_t state, const std::optional<std::string>& param) {
  if (stateChangeCB) SafeCall("state callback", [&] { stateChangeCB(state, param); });
}

void AssetPacketManager::startDownload() {
  if (isDownloading) return;
  // Set before the state callback, so a callback that calls stopDownload takes effect before the
  // first bundle is picked.
  isDownloading = true;
  // Each start gives the bundles given up on another chance.
  givenUp_.clear();
  RaiseState(STATIC_DOWNLOAD_START);
  downloadStatic();
}

void AssetPacketManager::stopDownload() { stopStatic(); }

// Lowers the flag and reports the stop once; transfers already running are not aborted, and their
// completions are still handled.
void AssetPacketManager::stopStatic() {
  if (!isDownloading) return;
  isDownloading = false;
  RaiseState(STATIC_DOWNLOAD_STOP);
}

// Takes the next key from the end of the highest level. With a and b in level 0 and c in level 2,
// the order is c, b, a.
std::optional<std::string> AssetPacketManager::PickStatic() {
  auto busy = [&](const std::string& k) {
    return givenUp_.count(k) || Holds(dynamicDownloadingList, k) || Holds(staticDownloadingList, k);
  };
  while (!priorityList.empty()) {
    std::optional<std::string> key;
    auto& level = priorityList.back();
    if (!level.empty()) {
      key = std::move(level.back());
      level.pop_back();
    }
    if (priorityList.back().empty()) {
      // The level is reported when its last key is taken, before that bundle has been fetched. The
      // callback may change priorityList, which is why `key` is an own copy and the loop reads the
      // list afresh.
      const auto done = static_cast<int32_t>(priorityList.size() - 1);
      priorityList.pop_back();
      if (priorityLoadedCB) SafeCall("priority callback", [&] { priorityLoadedCB(done); });
    }
    // A queued key may be out of date: already fetched, given up on, or in the hands of the
    // dynamic queue. It is dropped here, and the search below can find it later if it is still
    // missing.
    if (key && missABDict.contains(*key) && !busy(*key)) return key;
  }
  // Once the levels are used up and no static download runs, any missing bundle that is free is
  // taken, such as one dropped above whose dynamic download then failed.
  if (!staticDownloadingList.empty()) return std::nullopt;
  for (const auto& [k, info] : missABDict)
    if (!busy(k)) return k;
  return std::nullopt;
}

void AssetPacketManager::downloadStatic() {
  static Pump pump;
  pump.Run([this] {
    while (true) {
      if (missABDict.empty()) return stopStatic();
      // max() matters because a negative limit cast to size_t would be huge; as 0 it starts
      // nothing.
      if (staticDownloadingList.size() >= static_cast<size_t>(std::max(staticListLimit, 0))) return;
      if (!isDownloading) return;
      // Tested before each pick, so a change of network stops the queue between two bundles.
      // Listeners get NETWORK_CHANGE_STOP first, then STATIC_DOWNLOAD_STOP.
      if (onlyDownloadWithWifi && !IsWifi()) {
        RaiseState(NETWORK_CHANGE_STOP);
        return stopStatic();
      }
      std::optional<std::string> key = PickStatic();
      if (!key) {
        // Only bundles given up on (or fetched dynamically) are left: the queue rests until the
        // next start instead of fetching them again and again.
        if (staticDownloadingList.empty() &&
            std::none_of(dynamicDownloadingList.begin(), dynamicDownloadingList.end(),
                         [&](const std::string& k) { return missABDict.contains(k) && !givenUp_.count(k); }))
          stopStatic();
        return;
      }
      Debug::Log("[packet] downloadStatic: " + *key);
      // Entered before the attempt, because the completion may arrive inside startAttempt and has
      // to find the key to remove it.
      staticDownloadingList.push_back(*key);
      startAttempt(*key, true);
    }
  });
}

void AssetPacketManager::startAttempt(const std::string& key, bool isStatic) {
  const int32_t gen = Generation();
  doDownload(key, [this, gen, isStatic](bool ok, const std::string& path, const std::string& err) {
    if (gen == Generation()) onQueueDownloaded(isStatic, ok, path, err);
  }, isStatic && enableLimitDownload);
}

// Both queues: success, a retry at once while retries remain, else the cancellation report.
void AssetPacketManager::onQueueDownloaded(bool isStatic, bool isSuccess, const std::string& abPath, const std::string& err) {
  std::vector<std::string>& running = isStatic ? staticDownloadingList : dynamicDownloadingList;
  if (isSuccess) {
    EraseValue(running, abPath);
    onDownloadSuccess(abPath);
  } else {
    // Reported for each failed attempt; the cancellation below comes once, when the retries are
    // used up.
    onDownloadFail(abPath, err);
    int32_t& used = retryTimesDict[abPath];
    // With a limit of 2 and a count of 0 there are three attempts in all. The key stays in
    // `running` meanwhile, so it keeps its slot and neither queue starts it a second time.
    if (used < (isStatic ? staticRetryTimes : dynamicRetryTimes)) {
      ++used;
      startAttempt(abPath, isStatic);
      return;
    }
    EraseValue(running, abPath);
    if (isStatic) {
      // The front of a level is picked last. givenUp_ still holds the bundle back until the next
      // startDownload or a downloadAB call for it.
      if (mustDownloadAll && !priorityList.empty()) priorityList.back().insert(priorityList.back().begin(), abPath);
      givenUp_.insert(abPath);
    }
    onDownloadCancel(abPath);
  }
  if (!isStatic) downloadDynamic();
  // A static queue that waited for a bundle the dynamic queue was fetching goes on too.
  if (isStatic || (isDownloading && staticDownloadingList.empty())) downloadStatic();
}

// --- dynamic queue -----------------------------------------------------------------------------

void AssetPacketManager::downloadRes(const std::string& key, ActionBool onComplete) {
  Debug::Log("[packet] downloadRes key:" + PrintableKey(key));
  const std::vector<std::string> deps = DependentKeys(key);
  if (deps.empty()) {
    if (onComplete) SafeCall("downloadRes completion", [&] { onComplete(true); });
    return;
  }
  // One count serves all dependencies: answers true, false, true call onComplete(false) once,
  // after the third. It starts at the full number, so bundles that are already present and answer
  // at once cannot end it early.
  ActionBool shared;
  if (onComplete) {
    struct Count {
      size_t left;
      bool ok = true;
    };
    auto count = std::make_shared<Count>(Count{deps.size()});
    shared = ActionBool([count, onComplete](bool ok) {
      if (count->left == 0) return;
      count->ok = count->ok && ok;
      if (--count->left == 0) onComplete(count->ok);
    });
  }
  for (const std::string& dep : deps) downloadAB(dep, shared);
}

void AssetPacketManager::downloadAB(const std::string& abPath, ActionBool onComplete) {
  // Accepts a path with or without the folder: "Android/x.bundle" becomes "aa/Android/x.bundle",
  // the form of the keys in missABDict.
  const std::string key = abPath.find("aa/") == std::string::npos ? "aa/" + abPath : abPath;
  if (!missABDict.contains(key)) {
    if (onComplete) SafeCall("downloadAB completion", [&] { onComplete(true); });
    return;
  }
  // A direct request lifts the mark, so the static queue may take the bundle again as well.
  givenUp_.erase(key);
  if (onComplete) {
    auto& waiting = downloadCB[key];
    if (std::find(waiting.begin(), waiting.end(), onComplete) == waiting.end()) waiting.push_back(onComplete);
  }
  // Already waiting or under way in either queue: the completion registered above is answered by
  // that download, and no second one is started.
  if (Holds(dynamicList, key) || Holds(dynamicDownloadingList, key) || Holds(staticDownloadingList, key)) return;
  dynamicList.push_back(key);
  downloadDynamic();
}

void AssetPacketManager::downloadDynamic() {
  static Pump pump;
  pump.Run([this] {
    // Tests neither isDownloading nor Wi-Fi, so requested bundles are fetched even while the
    // static queue is stopped. They go in the order of the requests.
    while (dynamicDownloadingList.size() < static_cast<size_t>(std::max(dynamicListLimit, 0)) && !dynamicList.empty()) {
      const std::string key = dynamicList.front();
      dynamicList.erase(dynamicList.begin());
      Debug::Log("[packet] downloadDynamic: " + key);
      dynamicDownloadingList.push_back(key);
      RaiseState(DYNAMIC_DOWNLOAD_START, key);
      startAttempt(key, false);
    }
  });
}

// --- one download and its reports ---------------------------------------------------------------

void AssetPacketManager::doDownload(const std::string& key, AssetDownloadManager::DownloadCallback completion, bool isLimit) {
  if (!missABDict.contains(key)) {
    Debug::LogError("[packet] AssetPacketManager not is missABDict:" + key);
    // Success only for a bundle that is really there (downloaded, updated or shipped).
    const bool present = hasPacketDownloaded(key.substr(std::min<size_t>(3, key.size()))) ||
                         FileUtil::Exists(AssetSystem::FolderPath(AssetSystem::UPGRADE_FOLDER) + "/" + key) ||
                         FileUtil::Exists(engine::Application::streamingAssetsPath() + "/" + key);
    if (completion) completion(present, key, present ? std::string() : std::string("not in the missing list and not downloaded"));
    return;
  }
  RaiseState(SINGLE_DOWNLOAD_START);
  std::optional<std::string> md5;
  if (enableMD5Check) md5 = missABDict.find(key)->md5;
  const std::string url = updatePath + "/" + key;
  const int64_t listed = missABDict.find(key)->size;
  if (Downloader()) Downloader()(url, key, std::move(completion), md5, isLimit, curSpeed);
  else AssetDownloadManager::DownloadPacketListed(url, key, std::move(completion), md5, isLimit, curSpeed,
                                                  uint64_t(std::max<int64_t>(listed, 0)));
}

void AssetPacketManager::CallWaiting(const std::string& key, bool ok) {
  auto it = downloadCB.find(key);
  if (it == downloadCB.end()) return;
  // The list is moved out and its entry erased before any call, because a callback may ask for the
  // same key again and change downloadCB during the loop.
  std::vector<ActionBool> waiting = std::move(it->second);
  downloadCB.erase(it);
  for (auto& cb : waiting)
    if (cb) SafeCall("download completion", [&] { cb(ok); });
}

void AssetPacketManager::onDownloadSuccess(const std::string& key) {
  if (missABDict.empty()) return;
  ABInfo info;
  // Copied now, since the erase below removes the record that the final callback still needs.
  if (const ABInfo* found = missABDict.find(key)) info = *found;
  if (missABDict.erase(key)) {
    ++missVersion_;
    answerCache_.clear();
  }
  givenUp_.erase(key);
  // The key has left missABDict and the cached answers are gone, so a waiting callback that asks
  // hasResDownloaded sees the new state.
  CallWaiting(key, true);
  if (missABDict.empty()) {
    hasDownloadFinish = true;
    updateDownloadFinishRecord(true);
  }
  if (downloadCompleteCB) SafeCall("download callback", [&] { downloadCompleteCB(true, key, info, std::string()); });
}

void AssetPacketManager::onDownloadFail(const std::string& key, const std::string& err) {
  if (!downloadCompleteCB) return;
  ABInfo info;
  if (const ABInfo* found = missABDict.find(key)) info = *found;
  SafeCall("download callback", [&] { downloadCompleteCB(false, key, info, err); });
}

void AssetPacketManager::onDownloadCancel(const std::string& key) {
  // A later request for this bundle starts with its full number of retries.
  retryTimesDict[key] = 0;
  const ABInfo* info = missABDict.find(key);
  // Key and size are joined without a separator: "aa/x.bundle" of 2048 bytes is reported as
  // "aa/x.bundle2048".
  RaiseState(DOWNLOAD_CANCEL, key + std::to_string(info ? info->size : 0));
  CallWaiting(key, false);
}

void AssetPacketManager::updatePrioritySetting(const std::string& abName, int32_t priority) {
  ABInfo* info = missABDict.find(abName);
  priority = ClampLevel(priority);
  if (!info || info->level == priority) return;
  // PickStatic removes emptied lists from the end, so the list of the old level may no longer
  // exist.
  if (static_cast<size_t>(info->level) < priorityList.size()) EraseValue(priorityList[static_cast<size_t>(info->level)], abName);
  if (priorityList.size() <= static_cast<size_t>(priority)) priorityList.resize(static_cast<size_t>(priority) + 1);
  // Added at the end, which makes it the next pick within its new level.
  priorityList[static_cast<size_t>(priority)].push_back(abName);
  info->level = priority;
}

// --- the bundle-loaded callback ----------------------------------------------------------------

void AssetPacketManager::setABLoadBeforeInit() {
  // Built once and kept, so that Contains below and Remove in init can recognise the same
  // delegate; repeated calls then register it only once.
  if (!loadedHook_) loadedHook_ = [this](int32_t type, const std::string& path) { ABLoaded(type, path); };
  // A new catalog start may know other dependencies.
  Invalidate();
  if (!engine::AssetCatalog::abLoadCB.Contains(loadedHook_)) engine::AssetCatalog::abLoadCB.Add(loadedHook_);
}

void AssetPacketManager::ABLoaded(int32_t type, const std::string& abName) {
  if (type != 0) return;
  if (abLoadCB) SafeCall("bundle-loaded callback", [&] { abLoadCB(abName); });
  // Before init; a game that never gives a base address must not grow the list without end.
  if (updatePath.empty() && abLoadedBeforeInitList.size() < kMaxBeforeInitPaths) abLoadedBeforeInitList.push_back(abName);
}

}  // namespace Wexa::Brask
