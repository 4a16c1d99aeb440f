/*
 * Downloads one file at a time on a worker thread and limits the speed by pausing after each full
 * buffer. StartDownload fixes the settings, and Download puts them into a Job shared by the worker
 * and a main-thread coroutine. The worker writes to a ".part" file, renames it on success and sets
 * `done`; the coroutine polls that flag once per frame and then runs Finish, which raises
 * `completed`. In the other direction, cancellation reaches the worker through the job's atomic
 * `cancelled` flag.
 */
#include "brask/assets/http_limit_downloader.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "brask/core/file_util.h"
#include "brask/net/http_manager.h"
#include "brask/net/http_transport.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

// Sleeps in slices of at most 10 ms, so a cancellation is noticed about that soon. True means the
// full pause has passed, false that the job was cancelled.
bool SleepUnlessCancelled(int32_t ms, const std::atomic<bool>& cancelled) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cancelled.load(std::memory_order_acquire)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
  }
  return false;
}

std::mutex& SleeperMutex() {
  static std::mutex mu;
  return mu;
}

HttpLimitDownloader::Sleeper& SleeperSlot() {
  static HttpLimitDownloader::Sleeper s;
  return s;
}

// Returns a copy taken under the lock, so a running job keeps the sleeper it started with even if
// another is set meanwhile.
HttpLimitDownloader::Sleeper CurrentSleeper() {
  std::lock_guard<std::mutex> lock(SleeperMutex());
  return SleeperSlot() ? SleeperSlot() : HttpLimitDownloader::Sleeper(&SleepUnlessCancelled);
}

}  // namespace

// What the worker owns: the request, its handles and its outcome.
struct HttpLimitDownloader::Job {
  std::string url, file;
  int32_t sleepMs = 0;
  size_t bufferSize = 0;
  long timeoutSeconds = 0;
  Sleeper sleeper;
  // Points into the downloader, which stays valid for the worker because the destructor joins the
  // thread first.
  std::atomic<uint64_t>* downloaded = nullptr;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  std::string error;  // written by the worker before `done`

  // Worker-side state.
  CURL* easy = nullptr;
  FILE* out = nullptr;
  std::vector<char> buffer;
  size_t filled = 0;
  bool statusChecked = false, badStatus = false, writeFailed = false, readTimedOut = false;
  // Starts with the job, so the time-out also covers the wait for the first byte.
  std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
  std::string statusLine, writeError;

  // Bytes count as downloaded only once fwrite has taken them. A short write keeps its own
  // message, because curl would report just a failed write callback.
  bool Flush() {
    if (filled == 0) return true;
    if (std::fwrite(buffer.data(), 1, filled, out) != filled) {
      writeFailed = true;
      writeError = "write " + file + " failed: " + std::strerror(errno);
      return false;
    }
    downloaded->fetch_add(filled, std::memory_order_relaxed);
    filled = 0;
    return true;
  }
};

std::shared_ptr<HttpLimitDownloader> HttpLimitDownloader::Create() {
  std::shared_ptr<HttpLimitDownloader> d(new HttpLimitDownloader());
  // 698,368 bytes with the defaults; never empty, so every read can make progress.
  const int64_t bytes = int64_t(DEFAULT_DOWNLOAD_SPEED / 60) * 1024;
  // The division drops its remainder before the scaling: 682 * 1024 = 698,368. The result is held
  // between 1 KiB and 64 MiB.
  d->DEFAULT_BUFFER.resize(static_cast<size_t>(std::clamp<int64_t>(bytes, 1024, int64_t(64) << 20)));
  return d;
}

// Cancels before joining, so the wait is cut short. Without the join, destroying a running
// std::thread would terminate the program.
HttpLimitDownloader::~HttpLimitDownloader() {
  if (job_) job_->cancelled.store(true, std::memory_order_release);
  if (worker_.joinable()) worker_.join();
}

void HttpLimitDownloader::SetSleeperForTesting(Sleeper sleeper) {
  std::lock_guard<std::mutex> lock(SleeperMutex());
  SleeperSlot() = std::move(sleeper);
}

// The pause grows as the wanted speed falls: a quarter of the default speed pauses four times as
// long. Higher speeds still get the full default pause, and zero or a negative speed counts as 1.
int32_t HttpLimitDownloader::SleepTimeFor(int32_t speed) {
  const double perRead = std::max(double(DEFAULT_DOWNLOAD_SPEED) / double(std::max(speed, 1)), 1.0);
  return static_cast<int32_t>(std::ceil(perRead * DEFAULT_SLEEP_TIME));
}

bool HttpLimitDownloader::StartDownload(const std::string& url, const std::string& file, int32_t speed) {
  if (!IsDone) {
    engine::Debug::LogError("[packet] HttpLimitDownloader is Downloading");
    return false;
  }
  FileUtil::EnsureFolder(file);
  m_File = file;
  m_Url = url;
  m_SleepTime = SleepTimeFor(speed);
  Download();
  return true;
}

void HttpLimitDownloader::Download() {
  engine::Debug::Log("[packet] HttpLimitDownloader StartDownload:" + m_File);
  if (worker_.joinable()) worker_.join();  // the previous job has finished
  auto job = std::make_shared<Job>();
  job->url = m_Url;
  job->file = m_File;
  job->sleepMs = m_SleepTime;
  job->bufferSize = DEFAULT_BUFFER.size();
  job->timeoutSeconds = std::max(DEFAULT_DOWNLOAD_TIMEOUT, 1);
  job->sleeper = CurrentSleeper();
  job->downloaded = &DownloadedBytes;
  job_ = job;
  // Reset before the thread starts, because the worker adds to DownloadedBytes from then on.
  m_Result.error.reset();
  DownloadedBytes = 0;
  IsDone = false;
  worker_ = std::thread([job] { Work(job); });
  engine::MonoBehaviour* host = HttpManager::RoutineHost();
  if (!host) {
    engine::Debug::LogError("[packet] HttpLimitDownloader: no engine to complete " + m_File);
    return;
  }
  // Completion on the main thread: the routine holds the downloader until its job is done.
  auto self = shared_from_this();
  // Downloader and job are passed as parameters, not captured: parameters are copied into the
  // coroutine's frame, while the lambda object is gone by the first resume.
  host->StartCoroutine([](std::shared_ptr<HttpLimitDownloader> d, std::shared_ptr<Job> j) -> engine::Routine {
    // Waits at least one frame, so `completed` does not run inside StartDownload even if the
    // worker is already done.
    do {
      co_await engine::NextFrame{};
    } while (!j->done.load(std::memory_order_acquire));
    d->Finish(j);
  }(self, job));
}

// Only asks the worker to stop and does not wait; Finish still follows, with the cancel flag set.
void HttpLimitDownloader::Dispose() {
  if (job_) job_->cancelled.store(true, std::memory_order_release);
}

void HttpLimitDownloader::Work(const std::shared_ptr<Job>& job) {
  Job& j = *job;
  // The final name appears only once the content is complete.
  const std::string part = j.file + ".part";
  j.out = std::fopen(part.c_str(), "wb");
  if (!j.out) {
    j.error = "open " + part + " failed: " + std::strerror(errno);
    j.done.store(true, std::memory_order_release);
    return;
  }
  j.buffer.resize(j.bufferSize);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  j.easy = curl_easy_init();
  CURL* e = j.easy;
  ApplyCurlSafety(e);
  curl_easy_setopt(e, CURLOPT_URL, j.url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, j.timeoutSeconds);
  // curl calls the progress function only when NOPROGRESS is off. It also runs while no data
  // arrives, which lets it notice silence and cancellation; returning 1 aborts the transfer.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &j);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION,
                   +[](void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                     Job& j = *static_cast<Job*>(p);
                     if (j.cancelled.load(std::memory_order_acquire)) return 1;
                     // A read that brings nothing for the time-out fails the job.
                     if (std::chrono::steady_clock::now() - j.lastByte > std::chrono::seconds(j.timeoutSeconds)) {
                       j.readTimedOut = true;
                       return 1;
                     }
                     return 0;
                   });
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &j);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, +[](char* data, size_t, size_t n, void* p) -> size_t {
    KeepStatusLine(static_cast<Job*>(p)->statusLine, data, n);
    return n;
  });
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &j);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* p) -> size_t {
    Job& j = *static_cast<Job*>(p);
    // Checked at the first body bytes, so the page of an error response does not end up in the
    // file. Returning less than n makes curl abort.
    if (!j.statusChecked) {
      j.statusChecked = true;
      long status = 0;
      curl_easy_getinfo(j.easy, CURLINFO_RESPONSE_CODE, &status);
      j.badStatus = status < 200 || status >= 300;
    }
    if (j.badStatus || j.cancelled.load(std::memory_order_acquire)) return 0;
    j.lastByte = std::chrono::steady_clock::now();
    // One chunk may straddle two buffers. With 16,384-byte chunks and a 698,368-byte buffer, the
    // 43rd chunk gives 10,240 bytes to fill it; after the flush and the pause, the other 6,144
    // open the next one.
    for (size_t taken = 0; taken < n;) {
      const size_t step = std::min(n - taken, j.buffer.size() - j.filled);
      std::memcpy(j.buffer.data() + j.filled, data + taken, step);
      j.filled += step;
      taken += step;
      if (j.filled < j.buffer.size()) break;
      if (!j.Flush() || !j.sleeper(j.sleepMs, j.cancelled)) return 0;
      j.lastByte = std::chrono::steady_clock::now();  // our own pause is no silence of the server
    }
    return n;
  });
  const CURLcode code = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  std::string error;
  // The job's own flags come first, because in these cases curl's code would only say that a
  // callback stopped the transfer.
  if (j.writeFailed) error = j.writeError;
  else if (j.readTimedOut) error = "read timed out: no data for " + std::to_string(j.timeoutSeconds) + " s from " + UrlForLog(j.url);
  else if (j.badStatus) error = HttpFailureText(CURLE_OK, nullptr, status, j.statusLine);
  else error = HttpFailureText(code, errorBuffer, status, j.statusLine);
  // A cancellation that came too late to stop the transfer still makes the job fail.
  if (error.empty() && j.cancelled.load(std::memory_order_acquire)) error = "download canceled";
  // Writes the last, partly filled buffer, with no pause after it.
  if (error.empty()) j.Flush();
  if (error.empty() && j.writeFailed) error = j.writeError;
  // Only the worker closes its handles.
  curl_easy_cleanup(e);
  j.easy = nullptr;
  // The data is forced to disk before the rename, so that the final name does not come to stand
  // for content still in memory.
  const bool synced = std::fflush(j.out) == 0 && ::fsync(fileno(j.out)) == 0;
  if (std::fclose(j.out) != 0 || !synced) {
    if (error.empty()) error = "write " + part + " failed: " + std::strerror(errno);
  }
  j.out = nullptr;
  if (error.empty() && std::rename(part.c_str(), j.file.c_str()) != 0)
    error = "rename " + part + " failed: " + std::strerror(errno);
  // No partial file is kept after a failure; the next attempt starts from the beginning.
  if (!error.empty()) std::remove(part.c_str());
  j.error = std::move(error);
  // Must be the worker's last step: the release store makes `error` visible to the coroutine that
  // reads `done` with acquire.
  j.done.store(true, std::memory_order_release);
}

void HttpLimitDownloader::Finish(const std::shared_ptr<Job>& job) {
  // Set before `completed` runs, so a listener can start the next download from its callback. The
  // listener gets its own copy of the result, because such a start resets m_Result.
  IsDone = true;
  const bool isCancel = job->cancelled.load(std::memory_order_acquire);
  m_Result.error = job->error;
  if (isCancel) engine::Debug::LogError("[packet] HttpLimitDownloader IsCancellationRequested:" + m_File);
  else engine::Debug::Log("[packet] HttpLimitDownloader cb:" + m_File);
  try {
    completed(std::make_shared<Result>(m_Result), isCancel);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("[packet] HttpLimitDownloader error:") + e.what() + m_File);
  }
}

}  // namespace Wexa::Brask
