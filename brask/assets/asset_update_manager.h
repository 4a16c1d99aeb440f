#pragma once
// Hot update and the start-up counter. Hot update fetches the server's integrity list, compares
// it with the local one, downloads changed files four at a time into "download" and installs
// them into "upgrade" (bundles first, catalog files and the list last, each by a rename), from
// where the catalog reads them at its next start. Progress reaches the scripts as event codes.
// An install keeps a journal of its files and the files they replace, so an install that did not
// finish is finished, or undone, before the catalog next starts.
// The counter counts launches that never got as far as the scripts clearing it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brask/assets/md5_list.h"
#include "engine/core/delegate.h"

namespace Wexa::Brask {

enum class UPDATE_COUNTER_TYPE : int32_t { NONE = 0, PLAY_ANIM = 1, PLATFORM_CONFIG = 2, PATCH = 3, UPDATE = 4, FINISH = 5 };
enum class VIDEO_POS : int32_t { DOWNLOAD = 1, STREAMING = 2 };

class AssetUpdateManager {
 public:
  static constexpr const char* md5FileName = "md5.bytes";

  static inline std::vector<std::string> updateKeys;
  static inline std::vector<std::string> downloadKeys;
  static inline uint32_t size = 0;
  static inline uint32_t downloadSize = 0;
  static inline int32_t downloadCount = 0;
  static inline int32_t downloadSuccessCount = 0;
  static inline uint32_t copySize = 0;
  static inline std::string errMessage;
  static inline std::shared_ptr<MD5Message> md5Info;
  static inline std::optional<std::string> updatePath;
  static inline int32_t downloadThread = 4;
  static inline bool checkMD5 = true;
  static inline bool downloadFail = false;
  static inline engine::Delegate<void(int32_t)> eventCallback;
  static inline int32_t REPLACE_RETRY_TIMES = 1;
  static inline int32_t downloadIndex = 0;
  static inline int32_t updateCounter = 0;
  static inline bool hasSubCounterWhenPause = false;
  static inline bool isCounting = false;
  static inline UPDATE_COUNTER_TYPE counterType = UPDATE_COUNTER_TYPE::NONE;

  // Hot update.
  static void CheckUpdate(const std::string& remotePath);
  static void StartUpdate();
  static void StartDownload();
  static void DownloadCallback(bool success, const std::string& filePath, const std::string& err);
  static void DownloadSuccess(const std::string& filePath);
  static void RetryDownload();
  static void DownloadEnd();
  static bool ReplaceResource(const std::string& filePath);
  static std::shared_ptr<MD5Message> GetLocalMd5();
  static void init();
  static VIDEO_POS CheckVideoPos(const std::string& path);

  // The comparison of CheckUpdate over parsed lists (also what the benchmark measures).
  // `installList` is the install package's list when `local` came from "upgrade", else null.
  static void Compare(const MD5Message& remote, const std::vector<std::string>& order, const MD5Message& local,
                      const MD5Message* installList);

  // An install that did not finish (a kill, a failed move) is finished from the verified files
  // kept for it, or, when that cannot be done, undone: the files it replaced go back. Runs before
  // every catalog start and every check. Answers false when an install was undone.
  static bool FinishPendingInstall();

  // The largest integrity list read, local or remote.
  static constexpr uint64_t kMaxListBytes = uint64_t(64) << 20;

  // Start-up counter.
  static bool InitCounter();
  static void ClearCounter(bool stop);
  static void UpdateCounter(int32_t deltaCount);
  static int32_t GetCounter() { return updateCounter; }
  static void UpdateCounterType(UPDATE_COUNTER_TYPE type) { counterType = type; }
  static void UpdateCounterWhenPause(bool) {}
  static void TestFunc();

  // How the repair dialog is shown (the launcher points it at the native SDK).
  static inline std::function<void()> showRepairDialog;

  // The byte counts behind size, downloadSize and copySize.
  static uint64_t totalBytes() { return size64_; }
  static uint64_t downloadedBytes() { return downloadSize64_; }
  static uint64_t copiedBytes() { return copySize64_; }

 private:
  static void Raise(int32_t code);
  static bool InstallJournal(bool verify);
  static void UndoJournal();
  static void SyncSizes();
  static inline uint64_t size64_ = 0, downloadSize64_ = 0, copySize64_ = 0;
  // Where the local list was read from: true for "upgrade".
  static inline bool localFromUpgrade_ = false;
  // Keys of the current update whose download is running.
  static inline std::vector<std::string> running_;
};

}  // namespace Wexa::Brask
