#pragma once
// The framework's HTTP client over libcurl: a few worker threads, each owning a multi handle,
// run the requests (a new one goes to the least busy worker, so bodies and their digests are
// taken on more than one core); the main thread polls each transfer's done flag from a
// frame-stepped routine. Every libcurl handle of the framework is set up through ApplyCurlSafety.
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Wexa::Brask {

struct HttpRequest {
  std::string method = "GET";  // "GET", "POST" or "PUT"
  std::string url;
  std::string body;            // POST and PUT only
  std::string contentType;     // empty: libcurl's default for an upload
  int32_t timeoutSeconds = 0;  // whole transfer; 0 means none
  // When set, the body streams into this file (created or truncated) instead of memory, and
  // its MD5 is computed on the way; a failed transfer removes the file.
  std::string sinkFile;
  bool sinkMd5 = true;  // take the digest of the streamed body
  // A body that passes this many bytes (announced or received) fails the transfer; 0 means
  // kMaxHttpBodyBytes in memory and no limit into a file.
  uint64_t maxBodyBytes = 0;
};

// One request in flight. The result fields are written by the worker before `done` turns true
// and are read only after it did.
class HttpTransfer;
std::shared_ptr<HttpTransfer> StartHttpTransfer(HttpRequest request);

class HttpTransfer {
 public:
  bool done() const { return done_.load(std::memory_order_acquire); }
  bool ok() const { return ok_; }
  long status() const { return status_; }
  std::vector<uint8_t>& body() { return body_; }
  const std::string& error() const { return error_; }
  // The body's MD5 (lower-case hex) of a transfer into a file.
  const std::string& md5() const { return md5_; }
  // The caller no longer wants the result; the worker drops the transfer soon.
  void Cancel();

 private:
  friend class HttpWorker;
  friend std::shared_ptr<HttpTransfer> StartHttpTransfer(HttpRequest request);
  HttpRequest request_;
  std::atomic<bool> done_{false};
  std::atomic<bool> cancelled_{false};
  bool ok_ = false;
  long status_ = 0;
  std::vector<uint8_t> body_;
  std::string error_;
  std::string statusLine_;
  bool tooLarge_ = false;
  uint64_t received_ = 0;
  bool reserved_ = false;
  CURL* easy_ = nullptr;  // worker side
  std::FILE* sink_ = nullptr;
  void* md5Ctx_ = nullptr;
  std::string sinkError_, md5_;
};

// Starts a request on the worker (started on first use, joined at exit).
std::shared_ptr<HttpTransfer> StartHttpTransfer(HttpRequest request);

// In-memory response bodies stop here.
inline constexpr size_t kMaxHttpBodyBytes = size_t(512) << 20;

// The error text of a body that passed its limit.
std::string BodyTooLargeText(uint64_t limit);

// Transfers run on this many workers at most.
inline constexpr int kHttpWorkers = 4;

// Protocols http and https only (redirects too), at most 5 redirects, TLS peer and host
// verification on, no signals; the test CA file when one is set.
void ApplyCurlSafety(CURL* easy);
// Tests trust their own throw-away CA through this file; empty restores the system store.
void SetHttpCaFileForTesting(std::string path);

// The URL without its query string or fragment, for log lines.
std::string UrlForLog(std::string_view url);

// The error text of a finished easy transfer: libcurl's message, or the status line of a
// non-2xx answer. Empty when the transfer succeeded with a 2xx status.
std::string HttpFailureText(CURLcode code, const char* errorBuffer, long status, std::string_view statusLine);

// Keeps the last "HTTP/..." status line of a header callback's input.
void KeepStatusLine(std::string& statusLine, const char* data, size_t size);

}  // namespace Wexa::Brask
