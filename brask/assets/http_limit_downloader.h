#pragma once
// A throttled download of one file: a worker thread streams the body through libcurl into a
// temporary file of its own beside the target, taking its digest on the way and pausing after
// every read (of up to the buffer's length), and renames it into place when the whole body
// arrived. The completion runs on the main thread in a later frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/delegate.h"

namespace Wexa::Brask {

class HttpLimitDownloader : public std::enable_shared_from_this<HttpLimitDownloader> {
 public:
  struct Result {
    std::optional<std::string> error;
    bool isHttpError() const { return error && !error->empty(); }
  };
  // (result, isCancel); subscribed and raised on the main thread only.
  using Completed = engine::Delegate<void(std::shared_ptr<Result>, bool)>;

  static inline int32_t DEFAULT_SLEEP_TIME = 1;         // milliseconds
  static inline int32_t DEFAULT_DOWNLOAD_SPEED = 40960;
  static inline int32_t DEFAULT_DOWNLOAD_TIMEOUT = 40;  // seconds without a byte

  static std::shared_ptr<HttpLimitDownloader> Create();
  ~HttpLimitDownloader();

  std::vector<uint8_t> DEFAULT_BUFFER;
  float Progress = 0;
  std::atomic<uint64_t> DownloadedBytes{0};
  bool IsDone = true;
  std::string m_File;
  std::string m_Url;
  int32_t m_SleepTime = 0;
  Result m_Result;

  engine::MulticastDelegate<void(std::shared_ptr<Result>, bool)> completed;

  bool StartDownload(const std::string& url, const std::string& file, int32_t speed);
  void Download();
  // Asks the worker to stop; the worker closes its own handles and the completion reports a
  // cancellation. Nothing to do between jobs.
  void Dispose();
  void Close() { Dispose(); }

  // ceil(max(DEFAULT_DOWNLOAD_SPEED / speed, 1) * DEFAULT_SLEEP_TIME); a speed below 1 counts as 1.
  static int32_t SleepTimeFor(int32_t speed);

  // Set by the framework before a job: a body that passes this many bytes fails (0: no limit);
  // with keepTemporary the verified-to-be bytes stay in tempFile() for the caller to publish.
  uint64_t maxBytes = 0;
  bool keepTemporary = false;
  // Of the last finished job: its temporary file and the MD5 of the body written there.
  const std::string& tempFile() const { return tempFile_; }
  const std::string& bodyMd5() const { return bodyMd5_; }

  // Test seam: the pause after each read. It answers false when cancelled meanwhile.
  using Sleeper = std::function<bool(int32_t ms, const std::atomic<bool>& cancelled)>;
  static void SetSleeperForTesting(Sleeper sleeper);

 private:
  struct Job;
  HttpLimitDownloader() = default;
  static void Work(const std::shared_ptr<Job>& job);
  void Finish(const std::shared_ptr<Job>& job);

  std::shared_ptr<Job> job_;
  std::thread worker_;
  std::string tempFile_, bodyMd5_;
};

}  // namespace Wexa::Brask
