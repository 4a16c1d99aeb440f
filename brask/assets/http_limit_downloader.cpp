/*
 * Downloads one file per downloader at a throttled rate. StartDownload hands a job to a worker
 * thread, which streams the body through libcurl into a temporary file, hashes it, pauses after
 * each piece and finally renames the file unless the temporary is to be kept. A coroutine waits
 * for the job's `done` flag, then Finish publishes the outcome and calls `completed`. The worker
 * stores `done` with release order after its results, and the coroutine loads it with acquire
 * order before they are read. Cancelling only sets a flag that the worker polls.
 */
#include "brask/assets/http_limit_downloader.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "brask/assets/transfer_file.h"
#include "brask/core/file_util.h"
#include "brask/core/text_codec.h"
#include "brask/net/http_manager.h"
#include "brask/net/http_transport.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

// Sleeps in slices of at most 10 ms, so a cancellation need not wait for the whole pause: 25 ms
// are asked for as 10, 10 and 5. True means the pause ran to its end, false that it was cancelled.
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

// Returns a copy made under the lock, so a job keeps the sleeper it began with when another one is
// set.
HttpLimitDownloader::Sleeper CurrentSleeper() {
  std::lock_guard<std::mutex> lock(SleeperMutex());
  return SleeperSlot() ? SleeperSlot() : HttpLimitDownloader::Sleeper(&SleepUnlessCancelled);
}

}  // namespace

// What the worker owns: the request, its handles and its outcome.
struct HttpLimitDownloader::Job {
  std::string url, file, temp;
  int32_t sleepMs = 0;
  size_t bufferSize = 0;
  long timeoutSeconds = 0;
  uint64_t maxBytes = 0;
  bool keepTemporary = false;
  Sleeper sleeper;
  // Points into the downloader, which therefore has to outlive the worker; the join in the
  // destructor ensures that.
  std::atomic<uint64_t>* downloaded = nullptr;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  std::string error, md5;  // written by the worker before `done`

  // Worker-side state.
  CURL* easy = nullptr;
  FILE* out = nullptr;
  EVP_MD_CTX* digest = nullptr;
  uint64_t received = 0;
  bool statusChecked = false, badStatus = false, writeFailed = false, readTimedOut = false, tooLarge = false;
  std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
  std::string statusLine, writeError;

  // One read: count it, write it, digest it, pause. False stops the transfer.
  bool Take(const char* data, size_t n) {
    // A limit of 0 means none. The test comes before the write, so the file does not grow past the
    // limit: with 90 of 100 bytes received, a piece of 20 is refused whole.
    if (maxBytes && received + n > maxBytes) {
      tooLarge = true;
      return false;
    }
    received += n;
    downloaded->fetch_add(n, std::memory_order_relaxed);
    if (std::fwrite(data, 1, n, out) != n) {
      writeFailed = true;
      writeError = "write " + temp + " failed: " + std::strerror(errno);
      return false;
    }
    EVP_DigestUpdate(digest, data, n);
    if (!sleeper(sleepMs, cancelled)) return false;
    lastByte = std::chrono::steady_clock::now();  // our own pause is no silence of the server
    return true;
  }
};

std::shared_ptr<HttpLimitDownloader> HttpLimitDownloader::Create() {
  std::shared_ptr<HttpLimitDownloader> d(new HttpLimitDownloader());
  // 698,368 bytes with the defaults; never empty, so every read can make progress.
  const int64_t bytes = int64_t(DEFAULT_DOWNLOAD_SPEED / 60) * 1024;
  // The integer division gives 0 for a speed below 60, which the lower bound turns into 1024
  // bytes. The upper bound is 64 MiB.
  d->DEFAULT_BUFFER.resize(static_cast<size_t>(std::clamp<int64_t>(bytes, 1024, int64_t(64) << 20)));
  return d;
}

HttpLimitDownloader::~HttpLimitDownloader() {
  // Cancelled before the join, which would otherwise wait for the rest of the transfer.
  if (job_) job_->cancelled.store(true, std::memory_order_release);
  if (worker_.joinable()) worker_.join();
}

void HttpLimitDownloader::SetSleeperForTesting(Sleeper sleeper) {
  std::lock_guard<std::mutex> lock(SleeperMutex());
  SleeperSlot() = std::move(sleeper);
}

// The pause grows as the speed falls: half the default speed doubles it. At or above the default
// the ratio stays at 1, so DEFAULT_SLEEP_TIME is the shortest pause. Speeds below 1 count as 1,
// which avoids a division by zero.
int32_t HttpLimitDownloader::SleepTimeFor(int32_t speed) {
  const double perRead = std::max(double(DEFAULT_DOWNLOAD_SPEED) / double(std::max(speed, 1)), 1.0);
  return static_cast<int32_t>(std::ceil(perRead * DEFAULT_SLEEP_TIME));
}

bool HttpLimitDownloader::StartDownload(const std::string& url, const std::string& file, int32_t speed) {
  // Finish sets IsDone back, so a cancelled transfer also occupies the downloader until its
  // completion has run.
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
  // The worker gets copies of the settings, so changing the downloader's fields does not affect a
  // running transfer.
  auto job = std::make_shared<Job>();
  job->url = m_Url;
  job->file = m_File;
  job->sleepMs = m_SleepTime;
  job->bufferSize = DEFAULT_BUFFER.size();
  job->timeoutSeconds = std::max(DEFAULT_DOWNLOAD_TIMEOUT, 1);
  job->sleeper = CurrentSleeper();
  job->downloaded = &DownloadedBytes;
  job->temp = TransferTempPath(m_File);
  job->maxBytes = maxBytes;
  job->keepTemporary = keepTemporary;
  job_ = job;
  m_Result.error.reset();
  // Reset before the thread starts, because the worker adds to this counter from its first piece
  // on.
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
  // The downloader and the job are passed as arguments because a coroutine keeps its parameters in
  // its frame, while captures would be gone with the temporary lambda.
  host->StartCoroutine([](std::shared_ptr<HttpLimitDownloader> d, std::shared_ptr<Job> j) -> engine::Routine {
    // At least one frame passes before the first look at `done`, so `completed` does not run
    // inside StartDownload, even for a job that fails at once.
    do {
      co_await engine::NextFrame{};
    } while (!j->done.load(std::memory_order_acquire));
    d->Finish(j);
  }(self, job));
}

void HttpLimitDownloader::Dispose() {
  // The worker notices the flag at its next check, and the completion still arrives through
  // Finish, marked as cancelled.
  if (job_) job_->cancelled.store(true, std::memory_order_release);
}

void HttpLimitDownloader::Work(const std::shared_ptr<Job>& job) {
  Job& j = *job;
  j.out = std::fopen(j.temp.c_str(), "wb");
  if (!j.out) {
    // Saved at once, since building the message could change errno.
    const int why = errno;
    j.error = "open " + j.temp + " failed: " + std::strerror(why);
    j.done.store(true, std::memory_order_release);
    return;
  }
  // The file's buffer is the downloader's buffer.
  std::setvbuf(j.out, nullptr, _IOFBF, j.bufferSize);
  j.digest = EVP_MD_CTX_new();
  EVP_DigestInit_ex(j.digest, EVP_md5(), nullptr);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  j.easy = curl_easy_init();
  CURL* e = j.easy;
  ApplyCurlSafety(e);
  curl_easy_setopt(e, CURLOPT_URL, j.url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, j.timeoutSeconds);
  // A read brings up to the buffer's length (libcurl caps its own buffer lower).
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(std::min<size_t>(j.bufferSize, CURL_MAX_READ_SIZE)));
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &j);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION,
                   +[](void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                     // libcurl calls this even while no data arrives, so cancellation and the read
                     // time-out also work on a silent connection. A non-zero answer aborts the
                     // transfer.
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
    if (!j.statusChecked) {
      // Judged once, at the first piece of the body, when the headers are complete. This keeps an
      // error page out of the file and refuses an announced length above the limit before anything
      // is written. Without an announced length, Take enforces the limit.
      j.statusChecked = true;
      long status = 0;
      curl_easy_getinfo(j.easy, CURLINFO_RESPONSE_CODE, &status);
      j.badStatus = status < 200 || status >= 300;
      curl_off_t announced = -1;
      if (!j.badStatus && j.maxBytes &&
          curl_easy_getinfo(j.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0 &&
          uint64_t(announced) > j.maxBytes)
        j.tooLarge = true;
    }
    // Taking fewer bytes than offered makes libcurl stop with a write error. The flags keep the
    // real cause for the message chosen after the transfer.
    if (j.badStatus || j.tooLarge || j.cancelled.load(std::memory_order_acquire)) return 0;
    j.lastByte = std::chrono::steady_clock::now();
    // A piece longer than the buffer is split so that the pauses keep their rhythm: 16,384 bytes
    // with a buffer of 10,000 are taken as 10,000 and 6,384.
    for (size_t taken = 0; taken < n;) {
      const size_t step = std::min(n - taken, j.bufferSize);
      if (!j.Take(data + taken, step)) return 0;
      taken += step;
    }
    return n;
  });
  const CURLcode code = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  std::string error;
  // The job's own flags come before libcurl's code, which after such a stop would only name an
  // aborted callback or a failed write.
  if (j.writeFailed) error = j.writeError;
  else if (j.tooLarge) error = BodyTooLargeText(j.maxBytes);
  else if (j.readTimedOut) error = "read timed out: no data for " + std::to_string(j.timeoutSeconds) + " s from " + UrlForLog(j.url);
  else if (j.badStatus) error = HttpFailureText(CURLE_OK, nullptr, status, j.statusLine);
  else error = HttpFailureText(code, errorBuffer, status, j.statusLine);
  // A cancellation that arrives after the last byte still fails the job here, so the file is not
  // put in place.
  if (error.empty() && j.cancelled.load(std::memory_order_acquire)) error = "download canceled";
  // Only the worker closes its handles.
  curl_easy_cleanup(e);
  j.easy = nullptr;
  // Flushed and synced before the rename, so the contents are handed to the disk before the final
  // name appears. The fclose below runs even when this failed.
  const bool synced = std::fflush(j.out) == 0 && ::fsync(fileno(j.out)) == 0;
  if (std::fclose(j.out) != 0 || !synced) {
    if (error.empty()) error = "write " + j.temp + " failed: " + std::strerror(errno);
  }
  j.out = nullptr;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLength = 0;
  if (EVP_DigestFinal_ex(j.digest, md, &mdLength) == 1) j.md5 = ToLowerHex(md, mdLength);
  EVP_MD_CTX_free(j.digest);
  j.digest = nullptr;
  if (error.empty() && !j.keepTemporary && std::rename(j.temp.c_str(), j.file.c_str()) != 0)
    error = "rename " + j.temp + " failed: " + std::strerror(errno);
  // Covers a failed rename too, so a failed job does not leave its partial file behind.
  if (!error.empty()) std::remove(j.temp.c_str());
  j.error = std::move(error);
  j.done.store(true, std::memory_order_release);
}

void HttpLimitDownloader::Finish(const std::shared_ptr<Job>& job) {
  // Set before `completed` is called, so the listener can start the next download on this same
  // downloader.
  IsDone = true;
  tempFile_ = job->error.empty() && job->keepTemporary ? job->temp : std::string();
  bodyMd5_ = job->md5;
  // Read apart from the error: a cancellation that comes after the worker has finished gives a
  // cancelled completion with an empty error.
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
