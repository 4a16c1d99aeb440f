/*
 * Brings the update folder to the server's version. A check parses the remote list, compares it
 * with the local one and sorts the differing keys into files to fetch and files already waiting in
 * "download". Transfers then carry keys from the first queue to the second, and when the done
 * count meets the expected count the install begins. The install writes a journal and renames the
 * files into "upgrade" one by one, so a later check or start can complete or reverse it. The steps
 * share static state and report by code: 1 after a comparison, 2 per file, 3 and 4 around the
 * install, 101 to 104 for failures.
 */
#include "brask/assets/asset_update_manager.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <unordered_set>

#include "brask/assets/asset_download_manager.h"
#include "brask/assets/asset_system.h"
#include "brask/assets/transfer_file.h"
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
// Beside the keys in "download" (every key begins with "aa/"): the journal of the install under
// way, and the installed files it replaced, kept until it has finished.
constexpr const char* kJournal = "install.bytes";
constexpr const char* kReplaced = "replaced";

// The same key names a file in either folder, so installing a file changes its folder and nothing
// else.
std::string Under(const char* folder, const std::string& key) { return AssetSystem::FolderPath(folder) + "/" + key; }
std::string JournalPath() { return Under(AssetSystem::DOWNLOAD_FOLDER, kJournal); }
std::string ReplacedPath(const std::string& key) { return Under(AssetSystem::DOWNLOAD_FOLDER, std::string(kReplaced) + "/" + key); }

// Catalog files sit at the top of the catalog folder ("aa/settings.json", "aa/catalog.json");
// bundles lie deeper. Bundles are installed first, so a new catalog never lacks its bundles.
bool IsCatalogFile(const std::string& key) { return key.find('/', 3) == std::string::npos; }

// Each key once: bundles, then catalog files, then the list.
std::vector<std::string> InstallOrder(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& k : keys)
    if (seen.insert(k).second) out.push_back(k);
  // Two stable passes make three groups: this one brings the bundles to the front, the next pushes
  // the list behind the catalog files. The keys "aa/md5.bytes", "aa/catalog.json", "aa/b/x" become
  // "aa/b/x", "aa/md5.bytes", "aa/catalog.json" and then "aa/b/x", "aa/catalog.json",
  // "aa/md5.bytes".
  std::stable_partition(out.begin(), out.end(), [](const std::string& k) { return k != kListKey && !IsCatalogFile(k); });
  std::stable_partition(out.begin(), out.end(), [](const std::string& k) { return k != kListKey; });
  return out;
}

std::string DigestOf(const std::string& path) {
  try {
    return FileUtil::GetFileMd5(path);
  } catch (const std::exception& e) {
    Debug::LogWarning(std::string("AssetUpdateManager: ") + e.what());
    return {};
  }
}

// A list file's bytes, refused above the list limit.
std::optional<std::string> ReadListBytes(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The size is checked before the read, so an oversized file is not loaded into memory. A failed
  // size query is let through, and the read below decides.
  if (!ec && size > AssetUpdateManager::kMaxListBytes) {
    *error = "md5 list " + path + " is larger than " + std::to_string(AssetUpdateManager::kMaxListBytes >> 20) + " MiB";
    return std::nullopt;
  }
  return FileUtil::ReadAllBytes(path, error);
}

// Null stands for a missing list as well as an unusable one. A missing file is not logged, even
// with `logRefusal`, because a caller may ask for a list that need not exist.
std::shared_ptr<MD5Message> ReadList(const std::string& path, bool logRefusal) {
  std::string error;
  auto bytes = ReadListBytes(path, &error);
  if (!bytes) {
    if (logRefusal && FileUtil::Exists(path)) Debug::LogError("local md5 list " + path + ": " + error);
    return nullptr;
  }
  auto list = std::make_shared<MD5Message>();
  if (!ParseIntegrityList(*bytes, *list, nullptr, &error)) {
    if (logRefusal) Debug::LogError("local md5 list " + path + ": " + error);
    return nullptr;
  }
  return list;
}

std::string InstallListPath() { return engine::AssetCatalog::Get().runtimePath() + "/" + AssetUpdateManager::md5FileName; }

// Larger values stick at the 32-bit limit instead of wrapping: 5,000,000,000 bytes read as
// 4,294,967,295 and not as 705,032,704.
uint32_t Saturate(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max())); }

}  // namespace

// A std::exception thrown by the listener ends here, so the caller carries on with its own state
// changes. Without a listener the code is dropped.
void AssetUpdateManager::Raise(int32_t code) {
  if (!eventCallback) return;
  try {
    eventCallback(code);
  } catch (const std::exception& e) {
    Debug::LogException(std::string("AssetUpdateManager event ") + std::to_string(code) + ": " + e.what());
  }
}

// The public 32-bit fields are copies of the 64-bit sums, so this has to run after a change to
// those sums for the scripts to see it.
void AssetUpdateManager::SyncSizes() {
  size = Saturate(size64_);
  downloadSize = Saturate(downloadSize64_);
  copySize = Saturate(copySize64_);
}

void AssetUpdateManager::CheckUpdate(const std::string& remotePath) {
  // The comparison must see one version, never the half of an install.
  FinishPendingInstall();
  // Download URLs are built later from this base and a key, for example the base followed by
  // "/aa/catalog.json".
  updatePath = remotePath;
  const std::string url = remotePath + "/aa/" + md5FileName;
  HttpManager::GetLimited(
      url,
      [](bool ok, std::shared_ptr<HttpData> data, std::optional<std::string> err) {
        if (!ok || !data) {
          errMessage = err.value_or("");
          Raise(101);
          return;
        }
        // A view into the response, valid while `data` is held. These same bytes are written to
        // "download" below, so the list that gets installed is the server's own text and not a new
        // serialization.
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
        // Without a usable local list there is nothing to compare with: the check ends with 104
        // and the queues stay as they were.
        auto local = GetLocalMd5();
        if (!local) {
          Debug::Log("load local md5 error");
          Raise(104);
          return;
        }
        std::shared_ptr<MD5Message> installList;
        // The package's list is an optional help. If it cannot be read, Compare queues the keys
        // that are absent from "upgrade", even those the package already ships unchanged.
        if (localFromUpgrade_) installList = ReadList(InstallListPath(), false);
        md5Info = remote;
        Compare(*remote, order, *local, installList.get());
        // Stored under the list's own key, where DownloadEnd takes its digest and adds it to the
        // install.
        const std::string pending = Under(AssetSystem::DOWNLOAD_FOLDER, kListKey);
        FileUtil::EnsureFolder(pending);
        std::string writeError;
        FileUtil::WriteBytes(pending, bytes, &writeError);
        Raise(1);
      },
      0, -1, kMaxListBytes);
}

// Puts each remote key that is not satisfied locally into one of two queues: downloadKeys when a
// file with the right digest already waits in "download", updateKeys otherwise. Keys found only in
// the local list are ignored, so nothing is deleted from "upgrade". `order` may hold only keys of
// `remote`, because at() throws for others.
void AssetUpdateManager::Compare(const MD5Message& remote, const std::vector<std::string>& order, const MD5Message& local,
                                 const MD5Message* installList) {
  const auto& localMap = local.md5();
  // A second check of the same update queues nothing twice (a first one has nothing queued).
  std::unordered_set<std::string> known;
  // A key in transfer sits in neither queue, so without running_ a second check would fetch it
  // again.
  for (auto* list : {&updateKeys, &downloadKeys, &running_}) known.insert(list->begin(), list->end());
  const bool again = !known.empty();
  for (const std::string& key : order) {
    if (again && !known.insert(key).second) continue;
    const MD5Struct& r = remote.md5().at(key);
    if (auto it = localMap.find(key); it != localMap.end() && it->second.md5() == r.md5()) {
      // A file the upgrade list names counts only while it is there, or shipped unchanged.
      if (!localFromUpgrade_ || FileUtil::Exists(Under(AssetSystem::UPGRADE_FOLDER, key))) continue;
      // A bundle unchanged since the package is named in the upgrade list but was never copied to
      // "upgrade". Its absence there is normal, and the shipped copy serves it.
      if (installList) {
        auto shipped = installList->md5().find(key);
        if (shipped != installList->md5().end() && shipped->second.md5() == r.md5()) continue;
      }
    }
    const std::string downloaded = Under(AssetSystem::DOWNLOAD_FOLDER, key);
    if (FileUtil::Exists(downloaded)) {
      // A verified leftover of an earlier update is counted in the copy size, not the download
      // size, and is not fetched again. One with another digest is deleted and queued like a new
      // file.
      if (DigestOf(downloaded) == r.md5()) {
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
  // Files still queued, running and done (all of them are queued at a first check).
  downloadCount = static_cast<int32_t>(updateKeys.size() + running_.size()) + downloadSuccessCount;
  // A repeated check with 3 keys queued, 4 running and 5 done gives a count of 12, which keeps the
  // comparison with downloadSuccessCount in StartDownload valid. Files already waiting in
  // "download" are not part of it.
  SyncSizes();
  Debug::Log("need update count " + std::to_string(downloadCount));
}

void AssetUpdateManager::StartUpdate() { StartDownload(); }

void AssetUpdateManager::StartDownload() {
  // Equal counts mean that no transfer is outstanding. This also holds for 0 and 0, so an update
  // whose files are all in "download" already goes straight to the install.
  if (downloadCount == downloadSuccessCount) {
    Raise(3);
    DownloadEnd();
    return;
  }
  // Fills the free slots only. With 10 keys and downloadThread at 4, the first call starts 4
  // transfers, and each success frees a slot and comes back here to start another.
  while (downloadIndex < downloadThread && !updateKeys.empty()) {
    const std::string key = updateKeys.front();
    updateKeys.erase(updateKeys.begin());
    Debug::Log("[Update] start download " + key);
    std::optional<std::string> md5;
    std::optional<uint64_t> listedSize;
    if (md5Info) {
      auto it = md5Info->md5().find(key);
      if (it != md5Info->md5().end()) listedSize = it->second.sizeb();
      // With checking on, a key the list lacks gets an empty digest rather than none. No digest at
      // all is passed only when checking is off or there is no list.
      if (checkMD5) md5 = it != md5Info->md5().end() ? it->second.md5() : std::string();
    }
    running_.push_back(key);
    AssetDownloadManager::DownloadFileListed(updatePath.value_or("") + "/" + key, key, &AssetUpdateManager::DownloadCallback,
                                             md5, listedSize);
    ++downloadIndex;
  }
}

void AssetUpdateManager::DownloadCallback(bool success, const std::string& filePath, const std::string& err) {
  // The slot and the running entry are given back first, on success and failure alike, so a
  // listener that reacts to the event sees this transfer as ended.
  --downloadIndex;
  if (auto it = std::find(running_.begin(), running_.end(), filePath); it != running_.end()) running_.erase(it);
  if (success) {
    if (md5Info) {
      auto it = md5Info->md5().find(filePath);
      if (it != md5Info->md5().end()) downloadSize64_ += it->second.sizeb();
    }
    SyncSizes();
    // Counted before DownloadSuccess, because the StartDownload it calls recognises the last file
    // by this count.
    ++downloadSuccessCount;
    Raise(2);
    DownloadSuccess(filePath);
    return;
  }
  // A failed key goes to the back of the queue for RetryDownload. Only the first failure of a
  // round raises 102: if four transfers fail together, the listener hears one event and all four
  // keys are queued again.
  updateKeys.push_back(filePath);
  if (downloadFail) return;
  errMessage = err;
  downloadFail = true;
  Raise(102);
}

void AssetUpdateManager::DownloadSuccess(const std::string& filePath) {
  downloadKeys.push_back(filePath);
  // While a failure is unanswered, finished files are still collected but no new transfer starts.
  if (!downloadFail) StartDownload();
}

// This also repeats a failed install: once all files are there the counts are equal, so
// StartDownload goes on to DownloadEnd again.
void AssetUpdateManager::RetryDownload() {
  downloadFail = false;
  StartDownload();
}

void AssetUpdateManager::DownloadEnd() {
  // The journal goes first: from here on the install is finished or undone as a whole.
  if (!FileUtil::Exists(JournalPath())) {
    // A retry after event 103 skips this block and reuses the journal on disk, since some of its
    // files may already have left "download".
    std::vector<std::string> keys = downloadKeys;
    keys.push_back(kListKey);
    MD5Message journal;
    for (const std::string& key : InstallOrder(keys)) {
      // An entry whose digest stays empty is only checked for presence at a later start. That is
      // the case when checking is off or the list does not name the key.
      std::string digest;
      if (key == kListKey) {
        digest = DigestOf(Under(AssetSystem::DOWNLOAD_FOLDER, key));
      } else if (checkMD5 && md5Info) {
        auto it = md5Info->md5().find(key);
        if (it != md5Info->md5().end()) digest = it->second.md5();
      }
      (*journal.mutable_md5())[key].set_md5(digest);
    }
    std::string error;
    if (!FileUtil::WriteBytes(JournalPath(), journal.SerializeAsString(), &error)) {
      errMessage = error;
      Debug::LogError("ReplaceResource " + std::string(kJournal) + " error " + error);
      Raise(103);
      return;
    }
  }
  if (!InstallJournal(false)) return;
  // The journal is deleted before the kept files. If the process ends in between, no install is
  // pending; the other order could leave a journal with nothing to restore from.
  std::error_code ec;
  std::filesystem::remove(JournalPath(), ec);
  std::filesystem::remove_all(Under(AssetSystem::DOWNLOAD_FOLDER, kReplaced), ec);
  // Raised before init(), which drops eventCallback along with the queues and counters.
  Raise(4);
  init();
}

// Moves the journal's files that are still in "download" into "upgrade", each installed file
// they replace kept first. In the scripts' install (`atStart` false) a failed move is event 103
// and the journal stays. At a start every file is checked against the journal before anything
// moves, and nothing is raised.
bool AssetUpdateManager::InstallJournal(bool atStart) {
  auto fail = [&](const std::string& key, const std::string& error) {
    if (atStart) {
      Debug::LogWarning("AssetUpdateManager: install of " + PrintableKey(key) + " cannot finish: " + error);
    } else {
      errMessage = error;
      Debug::LogError("ReplaceResource " + key + " error " + error);
      Raise(103);
    }
    return false;
  };
  std::string error;
  auto bytes = FileUtil::ReadAllBytes(JournalPath(), &error);
  MD5Message journal;
  if (!bytes || !ParseIntegrityList(*bytes, journal, nullptr, &error)) return fail(kJournal, error);
  std::vector<std::string> keys;
  for (const auto& [key, entry] : journal.md5()) keys.push_back(key);
  // A protobuf map iterates in no defined order, so the install order has to be worked out again.
  keys = InstallOrder(keys);
  if (atStart) {
    for (const std::string& key : keys) {
      const std::string src = Under(AssetSystem::DOWNLOAD_FOLDER, key);
      // After an interruption a file may lie on either side of its move. A copy in "download" is
      // the one still to be installed; otherwise the copy in "upgrade" must pass the check.
      const std::string file = FileUtil::Exists(src) ? src : Under(AssetSystem::UPGRADE_FOLDER, key);
      const std::string& digest = journal.md5().at(key).md5();
      if (!FileUtil::Exists(file)) return fail(key, "the file is gone");
      if (!digest.empty() && DigestOf(file) != digest) return fail(key, "the file " + file + " does not match its digest");
    }
  }
  for (const std::string& key : keys) {
    const std::string src = Under(AssetSystem::DOWNLOAD_FOLDER, key);
    // A missing source with a present destination is taken as a finished move, which lets a
    // repeated run pass over the files the first one installed.
    if (!FileUtil::Exists(src)) {
      if (FileUtil::Exists(Under(AssetSystem::UPGRADE_FOLDER, key))) continue;  // installed already
      return fail(key, "Could not find file '" + src + "'.");
    }
    const std::string dest = Under(AssetSystem::UPGRADE_FOLDER, key);
    const std::string replaced = ReplacedPath(key);
    // A kept copy from an earlier attempt is the file from before the install, so it is not
    // overwritten: UndoJournal needs exactly that one.
    if (FileUtil::Exists(dest) && !FileUtil::Exists(replaced) &&
        !(MakeFolderOf(replaced, &error) && FileUtil::MoveOverwrite(dest, replaced, &error)))
      return fail(key, error);
    if (!atStart) {
      // ReplaceResource records the error and raises 103 itself, so going through `fail` here
      // would report the same failure twice.
      if (!ReplaceResource(key)) return false;
      continue;
    }
    const bool moved = MakeFolderOf(dest, &error) && FileUtil::MoveOverwrite(src, dest, &error);
    Debug::Log("ReplaceResource " + dest + " " + (moved ? std::string() : error));
    if (!moved) return fail(key, error);
  }
  return true;
}

// Puts back what the journal's install replaced; its new files return to "download", where
// the next check finds them verified. When even that fails, "upgrade" is emptied: the install
// package alone is one version too.
void AssetUpdateManager::UndoJournal() {
  std::string error;
  auto bytes = FileUtil::ReadAllBytes(JournalPath(), &error);
  MD5Message journal;
  bool ok = bytes && ParseIntegrityList(*bytes, journal, nullptr, &error);
  if (ok) {
    std::vector<std::string> keys;
    for (const auto& [key, entry] : journal.md5()) keys.push_back(key);
    keys = InstallOrder(keys);
    // The reverse order takes out the list and the catalog files before the bundles, so the new
    // catalog does not stand without its bundles during the undo either.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
      const std::string src = Under(AssetSystem::DOWNLOAD_FOLDER, *it);
      const std::string dest = Under(AssetSystem::UPGRADE_FOLDER, *it);
      const std::string replaced = ReplacedPath(*it);
      // The new file leaves "upgrade" before the kept one takes its place. If the source is still
      // in "download", the new file was never installed and only the kept file has to go back.
      if (!FileUtil::Exists(src) && FileUtil::Exists(dest))
        ok = MakeFolderOf(src, &error) && FileUtil::MoveOverwrite(dest, src, &error) && ok;
      // `ok` stands last in both expressions, so a move is still tried after an earlier one has
      // failed.
      if (FileUtil::Exists(replaced)) ok = FileUtil::MoveOverwrite(replaced, dest, &error) && ok;
    }
  }
  if (!ok) {
    Debug::LogError("AssetUpdateManager: undoing the install failed (" + error + "); the update folder is emptied");
    FileUtil::EmptyFolder(AssetSystem::FolderPath(AssetSystem::UPGRADE_FOLDER));
  }
  std::error_code ec;
  std::filesystem::remove(JournalPath(), ec);
  std::filesystem::remove_all(Under(AssetSystem::DOWNLOAD_FOLDER, kReplaced), ec);
}

bool AssetUpdateManager::FinishPendingInstall() {
  if (!FileUtil::Exists(JournalPath())) return true;
  Debug::LogWarning("AssetUpdateManager: an install did not finish; finishing it");
  if (InstallJournal(true)) {
    std::error_code ec;
    std::filesystem::remove(JournalPath(), ec);
    std::filesystem::remove_all(Under(AssetSystem::DOWNLOAD_FOLDER, kReplaced), ec);
    Debug::Log("AssetUpdateManager: the install finished");
    return true;
  }
  // InstallJournal may have stopped before its first move or midway. The undo copes with both,
  // since it judges each key by which files exist.
  UndoJournal();
  Debug::LogWarning("AssetUpdateManager: the install was undone");
  return false;
}

bool AssetUpdateManager::ReplaceResource(const std::string& filePath) {
  std::string error;
  // The key becomes part of two paths, and this public method can be called with a string that
  // never went through the list parser.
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

// The list in "upgrade" describes the installed files and wins over the package's. The call also
// sets localFromUpgrade_, which Compare reads, so it has to come first.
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

void AssetUpdateManager::init() {
  downloadIndex = 0;
  size64_ = downloadSize64_ = copySize64_ = 0;
  SyncSizes();
  downloadCount = 0;
  downloadSuccessCount = 0;
  updateKeys.clear();
  downloadKeys.clear();
  running_.clear();
  // The listener goes too, so it must be set again before the next update or its events are
  // dropped.
  eventCallback.reset();
}

VIDEO_POS AssetUpdateManager::CheckVideoPos(const std::string& path) {
  std::string error;
  // A path that ConfinePath refuses is answered like a missing file, with STREAMING; the error
  // text is not passed on.
  auto full = ConfinePath(AssetSystem::FolderPath(AssetSystem::UPGRADE_FOLDER), path, &error);
  return full && FileUtil::Exists(*full) ? VIDEO_POS::DOWNLOAD : VIDEO_POS::STREAMING;
}

bool AssetUpdateManager::InitCounter() {
  updateCounter = LocalStorage::ReadUpdateCounter();
  Debug::Log("AssetUpdateManager InitCounter " + std::to_string(updateCounter));
  bool result = false;
  // A stored 5 shows nothing and is saved as 6, so the next launch asks for the repair dialog
  // unless the counter was cleared. That launch resets it to 0, and the call below then saves 1.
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

void AssetUpdateManager::UpdateCounter(int32_t deltaCount) {
  // The sum is formed in 64 bits, where 2,147,483,647 plus 1 cannot overflow, and is then clamped
  // to the 32-bit range.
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
