/*
 * Runs the hot update as a chain of static steps over one shared set of queues and counters, and
 * separately keeps a stored launch counter. CheckUpdate fetches the remote list and Compare sorts
 * out what to download; StartDownload fills the download slots, and each success leads back to it
 * until the success count reaches downloadCount. DownloadEnd then installs the files and resets
 * the state. Listeners follow through codes: 1 compared, 2 one file done, 3 all done, 4 installed,
 * 101 remote list failed, 102 download failed, 103 install failed, 104 no local list.
 */
#include "brask/assets/asset_update_manager.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>

#include "brask/assets/asset_download_manager.h"
#include "brask/assets/asset_system.h"
#include "brask/core/file_util.h"
#include "brask/core/local_storage.h"
#include "brask/core/path_guard.h"
#include "brask/log/lua_exception.h"
#include "brask/net/http_manager.h"
#include "engine/assets/asset_catalog.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

using engine::Debug;

constexpr const char* kListKey = "aa/md5.bytes";

std::string Under(const char* folder, const std::string& key) { return AssetSystem::FolderPath(folder) + "/" + key; }

// Catalog files sit at the top of the catalog folder ("aa/settings.json", "aa/catalog.json");
// bundles lie deeper. Bundles are installed first, so a new catalog never lacks its bundles.
bool IsCatalogFile(const std::string& key) { return key.find('/', 3) == std::string::npos; }

// Null stands for an unreadable file as well as for a refused list. Only a refusal is logged, and
// only on request, since CheckUpdate can do without the install list.
std::shared_ptr<MD5Message> ReadList(const std::string& path, bool logRefusal) {
  std::string error;
  auto bytes = FileUtil::ReadAllBytes(path, &error);
  if (!bytes) return nullptr;
  auto list = std::make_shared<MD5Message>();
  if (!ParseIntegrityList(*bytes, *list, nullptr, &error)) {
    if (logRefusal) Debug::LogError("local md5 list " + path + ": " + error);
    return nullptr;
  }
  return list;
}

std::string InstallListPath() { return engine::AssetCatalog::Get().runtimePath() + "/" + AssetUpdateManager::md5FileName; }

// The public size fields have 32 bits: 5,000,000,000 bytes show as 4,294,967,295 instead of
// wrapping to 705,032,704.
uint32_t Saturate(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max())); }

}  // namespace

// A standard exception thrown by a listener is logged and ends here, so the step that raised the
// event carries on.
void AssetUpdateManager::Raise(int32_t code) {
  if (!eventCallback) return;
  try {
    eventCallback(code);
  } catch (const std::exception& e) {
    Debug::LogException(std::string("AssetUpdateManager event ") + std::to_string(code) + ": " + e.what());
  }
}

void AssetUpdateManager::SyncSizes() {
  size = Saturate(size64_);
  downloadSize = Saturate(downloadSize64_);
  copySize = Saturate(copySize64_);
}

void AssetUpdateManager::CheckUpdate(const std::string& remotePath) {
  updatePath = remotePath;
  const std::string url = remotePath + "/aa/" + md5FileName;
  HttpManager::Get(
      url,
      [](bool ok, std::shared_ptr<HttpData> data, std::optional<std::string> err) {
        if (!ok || !data) {
          errMessage = err.value_or("");
          Raise(101);
          return;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(data->Data.data()), data->Data.size());
        auto remote = std::make_shared<MD5Message>();
        std::vector<std::string> order;
        std::string error;
        if (!ParseIntegrityList(bytes, *remote, &order, &error)) {
          errMessage = "remote md5 list: " + error;
          Debug::LogError(errMessage);
          Raise(101);
          return;
        }
        // This call also sets localFromUpgrade_, which the lines below and Compare read, so it has
        // to come first.
        auto local = GetLocalMd5();
        if (!local) {
          Debug::Log("load local md5 error");
          Raise(104);
          return;
        }
        std::shared_ptr<MD5Message> installList;
        if (localFromUpgrade_) installList = ReadList(InstallListPath(), false);
        md5Info = remote;
        Compare(*remote, order, *local, installList.get());
        // The received bytes are stored unchanged for DownloadEnd to install last. This happens
        // before event 1, because a listener may start the update from inside that event.
        const std::string pending = Under(AssetSystem::DOWNLOAD_FOLDER, kListKey);
        FileUtil::EnsureFolder(pending);
        std::string writeError;
        FileUtil::WriteBytes(pending, bytes, &writeError);
        Raise(1);
      },
      0, -1);
}

// Adds to the queues and byte sums without clearing them; init does that. `order` may name only
// keys of `remote`, since at() throws for others.
void AssetUpdateManager::Compare(const MD5Message& remote, const std::vector<std::string>& order, const MD5Message& local,
                                 const MD5Message* installList) {
  const auto& localMap = local.md5();
  for (const std::string& key : order) {
    const MD5Struct& r = remote.md5().at(key);
    if (auto it = localMap.find(key); it != localMap.end() && it->second.md5() == r.md5()) {
      // A file the upgrade list names counts only while it is there, or shipped unchanged.
      if (!localFromUpgrade_ || FileUtil::Exists(Under(AssetSystem::UPGRADE_FOLDER, key))) continue;
      if (installList) {
        auto shipped = installList->md5().find(key);
        if (shipped != installList->md5().end() && shipped->second.md5() == r.md5()) continue;
      }
    }
    const std::string downloaded = Under(AssetSystem::DOWNLOAD_FOLDER, key);
    if (FileUtil::Exists(downloaded)) {
      std::string digest;
      try {
        digest = FileUtil::GetFileMd5(downloaded);
      } catch (const std::exception& e) {
        Debug::LogWarning(std::string("AssetUpdateManager: ") + e.what());
      }
      // A file left by an earlier run is reused when its digest matches: it is queued for
      // installation without a download, and its bytes count in copySize instead of size.
      if (digest == r.md5()) {
        downloadKeys.push_back(key);
        copySize64_ += r.sizeb();
        continue;
      }
      std::error_code ec;
      std::filesystem::remove(downloaded, ec);
    }
    updateKeys.push_back(key);
    size64_ += r.sizeb();
  }
  // Taken once, because updateKeys shrinks as downloads start. Reused files are left out: ten
  // changed files with three already downloaded give 7.
  downloadCount = static_cast<int32_t>(updateKeys.size());
  SyncSizes();
  Debug::Log("need update count " + std::to_string(downloadCount));
}

void AssetUpdateManager::StartUpdate() { StartDownload(); }

// Tops up the running downloads to downloadThread. With 4 slots and 10 keys, four start at once
// and each success starts another; once the queue is empty, calls do nothing until the last
// success makes the counts equal. With nothing to download, 0 == 0 leads straight to the
// installation.
void AssetUpdateManager::StartDownload() {
  if (downloadCount == downloadSuccessCount) {
    Raise(3);
    DownloadEnd();
    return;
  }
  while (downloadIndex < downloadThread && !updateKeys.empty()) {
    const std::string key = updateKeys.front();
    updateKeys.erase(updateKeys.begin());
    Debug::Log("[Update] start download " + key);
    std::optional<std::string> md5;
    if (checkMD5 && md5Info) {
      auto it = md5Info->md5().find(key);
      md5 = it != md5Info->md5().end() ? it->second.md5() : std::string();
    }
    AssetDownloadManager::DownloadFile(updatePath.value_or("") + "/" + key, key, &AssetUpdateManager::DownloadCallback, md5);
    ++downloadIndex;
  }
}

// Frees the slot first, so that StartDownload can refill it. Event 2 is raised before
// DownloadSuccess, which puts the last file's event ahead of event 3.
void AssetUpdateManager::DownloadCallback(bool success, const std::string& filePath, const std::string& err) {
  --downloadIndex;
  if (success) {
    if (md5Info) {
      auto it = md5Info->md5().find(filePath);
      if (it != md5Info->md5().end()) downloadSize64_ += it->second.sizeb();
    }
    SyncSizes();
    ++downloadSuccessCount;
    Raise(2);
    DownloadSuccess(filePath);
    return;
  }
  // The failed key returns to the back of the queue for RetryDownload. Only the first failure
  // raises 102; downloads still running finish, but while downloadFail is set their successes
  // start no new ones.
  updateKeys.push_back(filePath);
  if (downloadFail) return;
  errMessage = err;
  downloadFail = true;
  Raise(102);
}

void AssetUpdateManager::DownloadSuccess(const std::string& filePath) {
  downloadKeys.push_back(filePath);
  if (!downloadFail) StartDownload();
}

void AssetUpdateManager::RetryDownload() {
  downloadFail = false;
  StartDownload();
}

void AssetUpdateManager::DownloadEnd() {
  std::vector<std::string> keys = downloadKeys;
  // "aa/catalog.json" followed by "aa/android/x.bundle" is installed in the opposite order; within
  // each group the order stays. The sorting works on a copy, so downloadKeys itself is untouched.
  std::stable_partition(keys.begin(), keys.end(), [](const std::string& k) { return !IsCatalogFile(k); });
  // A failed move stops everything before the list is installed, so a list already in "upgrade"
  // stays in force and the next check compares against it.
  for (const std::string& key : keys)
    if (!ReplaceResource(key)) return;
  if (ReplaceResource(kListKey)) {
    // Event 4 must precede init, which drops the listener.
    Raise(4);
    init();
  }
}

// Scripts can call this with a string of their own, so the key is checked before it is joined to a
// folder. A refused key and a failed move both end in errMessage, event 103 and false.
bool AssetUpdateManager::ReplaceResource(const std::string& filePath) {
  std::string error;
  if (!IsIntegrityListKey(filePath, &error)) {
    errMessage = error;
    Debug::LogError("ReplaceResource " + filePath + " error " + error);
    Raise(103);
    return false;
  }
  const std::string src = Under(AssetSystem::DOWNLOAD_FOLDER, filePath);
  const std::string dest = Under(AssetSystem::UPGRADE_FOLDER, filePath);
  FileUtil::EnsureFolder(dest);
  const bool moved = FileUtil::MoveOverwrite(src, dest, &error);
  Debug::Log("ReplaceResource " + dest + " " + error);
  if (moved) return true;
  errMessage = error;
  Debug::LogError("ReplaceResource " + filePath + " error " + error);
  Raise(103);
  return false;
}

std::shared_ptr<MD5Message> AssetUpdateManager::GetLocalMd5() {
  const std::string upgrade = Under(AssetSystem::UPGRADE_FOLDER, kListKey);
  Debug::Log("check update path " + upgrade);
  if (FileUtil::Exists(upgrade)) {
    // A damaged installed list is no list: falling back to the package's would pair its
    // digests with the files already in "upgrade".
    localFromUpgrade_ = true;
    return ReadList(upgrade, true);
  }
  localFromUpgrade_ = false;
  const std::string shipped = InstallListPath();
  Debug::Log("check Local path " + shipped);
  Debug::Log("load md5 android");
  return ReadList(shipped, true);
}

// Drops the listener too, so a caller has to subscribe again before the next check. md5Info,
// updatePath, errMessage and downloadFail keep their values.
void AssetUpdateManager::init() {
  downloadIndex = 0;
  size64_ = downloadSize64_ = copySize64_ = 0;
  SyncSizes();
  downloadCount = 0;
  downloadSuccessCount = 0;
  updateKeys.clear();
  downloadKeys.clear();
  eventCallback.reset();
}

// A path that ConfinePath gives no result for is answered like a missing file, with STREAMING.
VIDEO_POS AssetUpdateManager::CheckVideoPos(const std::string& path) {
  std::string error;
  auto full = ConfinePath(AssetSystem::FolderPath(AssetSystem::UPGRADE_FOLDER), path, &error);
  return full && FileUtil::Exists(*full) ? VIDEO_POS::DOWNLOAD : VIDEO_POS::STREAMING;
}

// Counts this launch and returns true when the repair hook was due. Six launches without a clear
// store 6; the seventh reads it, calls TestFunc, starts again from 0 and stores 1.
bool AssetUpdateManager::InitCounter() {
  updateCounter = LocalStorage::ReadUpdateCounter();
  Debug::Log("AssetUpdateManager InitCounter " + std::to_string(updateCounter));
  bool result = false;
  if (updateCounter >= 6) {
    LuaException::ReportExcetionHost("UpdateCounter:clearUpgradeFolder", "", "");
    TestFunc();
    ClearCounter(false);
    result = true;
  }
  UpdateCounter(1);
  isCounting = true;
  return result;
}

void AssetUpdateManager::ClearCounter(bool stop) {
  updateCounter = 0;
  LocalStorage::SaveUpdateCounter(updateCounter);
  if (stop) isCounting = false;
}

// Adds in 64 bits and clamps, since signed overflow is undefined: 2,147,483,647 plus 1 stays at
// 2,147,483,647.
void AssetUpdateManager::UpdateCounter(int32_t deltaCount) {
  const int64_t next = int64_t(updateCounter) + deltaCount;
  updateCounter = static_cast<int32_t>(std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(),
                                                           std::numeric_limits<int32_t>::max()));
  LocalStorage::SaveUpdateCounter(updateCounter);
}

void AssetUpdateManager::TestFunc() {
  if (showRepairDialog) showRepairDialog();
  else Debug::LogWarning("AssetUpdateManager: no native SDK to show the repair dialog");
}

}  // namespace Wexa::Brask
