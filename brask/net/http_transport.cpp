/*
 * Runs HTTP transfers on a small set of libcurl worker threads and publishes each result through
 * an atomic flag. StartHttpTransfer queues a transfer on the least loaded worker and wakes it;
 * that thread's loop adds it to its multi handle and drives it, while the write callback counts,
 * limits and stores the body. Finish settles the error text, the sink file and the digest before
 * Done sets the flag. Until then the result fields belong to the worker, so callers wait for
 * done().
 */
#include "brask/net/http_transport.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brask/core/text_codec.h"

namespace Wexa::Brask {

namespace {

std::mutex& CaMutex() {
  static std::mutex mu;
  return mu;
}

std::string& CaFile() {
  static std::string path;
  return path;
}

// curl_global_init has to come before other libcurl use, so the first worker built runs it, once
// per process.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void SetHttpCaFileForTesting(std::string path) {
  std::lock_guard<std::mutex> lock(CaMutex());
  CaFile() = std::move(path);
}

void ApplyCurlSafety(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The lock spans the setopt call because libcurl copies the string during it; afterwards the
  // path may change freely.
  std::lock_guard<std::mutex> lock(CaMutex());
  if (!CaFile().empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, CaFile().c_str());
}

std::string UrlForLog(std::string_view url) {
  const size_t cut = url.find_first_of("?#");
  return std::string(url.substr(0, cut));
}

std::string HttpFailureText(CURLcode code, const char* errorBuffer, long status, std::string_view statusLine) {
  // A libcurl failure outranks the status: a 200 whose body broke off is still an error. The
  // buffer can be empty, hence the fallback.
  if (code != CURLE_OK) return errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code);
  if (status >= 200 && status < 300) return {};
  if (!statusLine.empty()) return std::string(statusLine);
  return "HTTP status " + std::to_string(status);
}

void KeepStatusLine(std::string& statusLine, const char* data, size_t size) {
  std::string_view line(data, size);
  // Each response of a redirect chain has its own status line, and a later one overwrites the
  // earlier: after a 302 and then a 404, the 404 line stays.
  if (line.substr(0, 5) != "HTTP/") return;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  statusLine.assign(line);
}

std::string BodyTooLargeText(uint64_t limit) { return "response body too large (over " + std::to_string(limit) + " bytes)"; }

// Only sets a flag, which the worker notices in DropCancelled; a transfer that finishes first
// keeps its normal result.
void HttpTransfer::Cancel() { cancelled_.store(true, std::memory_order_release); }

// One worker thread and its multi handle.
class HttpWorker {
 public:
  HttpWorker() {
    GlobalInitOnce();
    multi_ = curl_multi_init();
  }

  // Transfers submitted and not yet finished.
  int load() const { return load_.load(std::memory_order_relaxed); }

  void Submit(std::shared_ptr<HttpTransfer> t) {
    load_.fetch_add(1, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mu_);
      pending_.push_back(std::move(t));
      // Started under the lock, so two submitters cannot both start the thread.
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    curl_multi_wakeup(multi_);
  }

  ~HttpWorker() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    curl_multi_wakeup(multi_);
    // After the join no worker thread uses active_ or the multi handle, so they are taken down
    // without the lock. Easy handles are removed before they are freed, and the multi handle goes
    // last.
    if (thread_.joinable()) thread_.join();
    for (auto& [easy, a] : active_) {
      curl_multi_remove_handle(multi_, easy);
      FinishSink(*a->t, false);
      Release(a);
    }
    curl_multi_cleanup(multi_);
  }

 private:
  // What libcurl points into while a transfer runs. It sits on the heap so errorBuffer keeps its
  // address when the map changes, and `t` keeps the transfer alive for the callbacks' raw pointer.
  struct Active {
    std::shared_ptr<HttpTransfer> t;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  // The body's limit: the request's, or the in-memory cap; 0 for none.
  static uint64_t Limit(const HttpTransfer& t) {
    if (t.request_.maxBodyBytes) return t.request_.maxBodyBytes;
    return t.sink_ ? 0 : kMaxHttpBodyBytes;
  }

  // Returning anything but n makes libcurl abort with a write error; tooLarge_ or sinkError_ then
  // tells Finish the real cause. The unnamed size argument is always 1, so n counts bytes.
  static size_t OnBody(char* data, size_t, size_t n, void* user) {
    HttpTransfer& t = *static_cast<HttpTransfer*>(user);
    const uint64_t limit = Limit(t);
    if (limit) {
      curl_off_t announced = -1;
      // The announced size is checked on the first chunk, so an oversized body fails before any of
      // it is stored. When it is unknown the running count decides: with a limit of 100 and 90
      // received, 10 more pass and 11 fail.
      if (t.received_ == 0 && curl_easy_getinfo(t.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
          announced > 0 && uint64_t(announced) > limit) {
        t.tooLarge_ = true;
        return 0;
      }
      if (t.received_ + n > limit) {
        t.tooLarge_ = true;
        return 0;
      }
    }
    t.received_ += n;
    if (t.sink_) {
      if (std::fwrite(data, 1, n, t.sink_) != n) {
        t.sinkError_ = "write " + t.request_.sinkFile + " failed: " + std::strerror(errno);
        return 0;
      }
      if (t.md5Ctx_) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(t.md5Ctx_), data, n);
      return n;
    }
    if (!t.reserved_) {
      // One allocation for a body of announced size (within the cap).
      t.reserved_ = true;
      curl_off_t announced = -1;
      if (curl_easy_getinfo(t.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0)
        t.body_.reserve(static_cast<size_t>(std::min<curl_off_t>(announced, curl_off_t(kMaxHttpBodyBytes))));
    }
    t.body_.insert(t.body_.end(), reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + n);
    return n;
  }

  static size_t OnHeader(char* data, size_t, size_t n, void* user) {
    KeepStatusLine(static_cast<HttpTransfer*>(user)->statusLine_, data, n);
    return n;
  }

  // Closes the sink file (flushed to disk when kept) and takes its digest; a failed transfer
  // removes the file. False when closing failed.
  static bool FinishSink(HttpTransfer& t, bool keep) {
    auto* ctx = static_cast<EVP_MD_CTX*>(t.md5Ctx_);
    bool ok = true;
    if (t.sink_) {
      ok = std::fflush(t.sink_) == 0 && (!keep || ::fsync(fileno(t.sink_)) == 0);
      // fclose stands first in the condition so the file is closed even after a failed flush.
      ok = std::fclose(t.sink_) == 0 && ok;
      t.sink_ = nullptr;
      if (!ok) t.sinkError_ = "write " + t.request_.sinkFile + " failed: " + std::strerror(errno);
      if (!keep || !ok) std::remove(t.request_.sinkFile.c_str());
    }
    // Handled apart from the file, since a failed open leaves a context without one. Both pointers
    // end up null, so a second call does nothing.
    if (ctx) {
      unsigned char md[EVP_MAX_MD_SIZE];
      unsigned int n = 0;
      if (EVP_DigestFinal_ex(ctx, md, &n) == 1) t.md5_ = ToLowerHex(md, n);
      EVP_MD_CTX_free(ctx);
      t.md5Ctx_ = nullptr;
    }
    return ok;
  }

  static void Release(std::unique_ptr<Active>& a) {
    curl_easy_cleanup(a->easy);
    curl_slist_free_all(a->headers);
  }

  void Add(std::shared_ptr<HttpTransfer> t) {
    auto a = std::make_unique<Active>();
    a->easy = curl_easy_init();
    CURL* e = a->easy;
    t->easy_ = e;
    const HttpRequest& r = t->request_;
    ApplyCurlSafety(e);
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, a->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(r.timeoutSeconds));
    if (r.method != "GET") {
      // POSTFIELDS makes this a POST and CUSTOMREQUEST replaces the verb, which is how PUT works
      // too. libcurl does not copy the body, so request_ must stay unchanged until the transfer
      // ends.
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
      if (!r.contentType.empty()) a->headers = curl_slist_append(a->headers, ("Content-Type: " + r.contentType).c_str());
    }
    // No "Expect: 100-continue" round trip for small uploads.
    a->headers = curl_slist_append(a->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, a->headers);
    if (!r.sinkFile.empty()) {
      t->sink_ = std::fopen(r.sinkFile.c_str(), "wb");
      if (!t->sink_) {
        const int why = errno;
        t->sinkError_ = "open " + r.sinkFile + " failed: " + std::strerror(why);
      }
      if (r.sinkMd5) {
        t->md5Ctx_ = EVP_MD_CTX_new();
        EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(t->md5Ctx_), EVP_md5(), nullptr);
      }
    }
    a->t = std::move(t);
    // This transfer never joins the multi handle, so no completion message would come for it.
    if (!a->t->sinkError_.empty()) {
      // Nothing to write into: finish at once with the open error.
      FinishSink(*a->t, false);
      a->t->error_ = a->t->sinkError_;
      Release(a);
      Done(*a->t);
      return;
    }
    curl_multi_add_handle(multi_, e);
    active_.emplace(e, std::move(a));
  }

  // `code` comes by value because the message holding it does not survive
  // curl_multi_remove_handle.
  void Finish(CURL* easy, CURLcode code) {
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    std::unique_ptr<Active> a = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    HttpTransfer& t = *a->t;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.status_);
    // The worker's own causes come first: libcurl reports an aborted callback as a generic write
    // error, which would hide them.
    if (!t.sinkError_.empty()) t.error_ = t.sinkError_;
    else if (t.tooLarge_) t.error_ = BodyTooLargeText(Limit(t));
    else t.error_ = HttpFailureText(code, a->errorBuffer, t.status_, t.statusLine_);
    if (!FinishSink(t, t.error_.empty()) && t.error_.empty()) t.error_ = t.sinkError_;
    t.ok_ = t.error_.empty();
    // The body of an error answer, such as a 404 page, is not passed on.
    if (!t.ok_) t.body_.clear();
    Release(a);
    Done(t);
  }

  void Done(HttpTransfer& t) {
    load_.fetch_sub(1, std::memory_order_relaxed);
    // Set last and with release order, so a thread that sees done() true also sees the results
    // written before it.
    t.done_.store(true, std::memory_order_release);
  }

  // Runs after completions are handled, so a transfer finished in the same round keeps its result.
  void DropCancelled() {
    for (auto it = active_.begin(); it != active_.end();) {
      if (!it->second->t->cancelled_.load(std::memory_order_acquire)) {
        ++it;
        continue;
      }
      curl_multi_remove_handle(multi_, it->first);
      FinishSink(*it->second->t, false);
      it->second->t->error_ = "cancelled";
      Done(*it->second->t);
      Release(it->second);
      it = active_.erase(it);
    }
  }

  void Run() {
    for (;;) {
      std::vector<std::shared_ptr<HttpTransfer>> fresh;
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop_) return;
        // Swapped out under the lock so Submit does not wait while handles are set up and files
        // opened.
        fresh.swap(pending_);
      }
      for (auto& t : fresh) Add(std::move(t));
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &left))
        if (m->msg == CURLMSG_DONE) Finish(m->easy_handle, m->data.result);
      DropCancelled();
      // Cancellation is seen within this wait at the latest.
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mu_;
  std::vector<std::shared_ptr<HttpTransfer>> pending_;
  // Used by the worker thread alone until the destructor has joined it.
  std::unordered_map<CURL*, std::unique_ptr<Active>> active_;
  std::thread thread_;
  bool stop_ = false;
  std::atomic<int> load_{0};
};

namespace {

// The workers, each started on its first transfer and joined at exit.
std::array<HttpWorker, kHttpWorkers>& Workers() {
  static std::array<HttpWorker, kHttpWorkers> workers;
  return workers;
}

}  // namespace

std::shared_ptr<HttpTransfer> StartHttpTransfer(HttpRequest request) {
  auto t = std::make_shared<HttpTransfer>();
  t->request_ = std::move(request);
  auto& workers = Workers();
  HttpWorker* least = &workers[0];
  // Strictly less, so a tie goes to the earlier worker: loads 1, 0, 2, 0 pick the second. A count
  // that changes meanwhile only affects how evenly work spreads.
  for (auto& w : workers)
    if (w.load() < least->load()) least = &w;
  least->Submit(t);
  return t;
}

}  // namespace Wexa::Brask
