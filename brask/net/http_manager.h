#pragma once
// The static HTTP helper for scripts and the asset system. Every request is a frame-stepped
// routine on the routine host (the launcher); its callback runs on the main thread inside a
// frame, at most once per call. Failed requests are retried at once, up to the caller's count.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/delegate.h"
#include "engine/core/routine.h"

namespace Wexa::Brask {

enum class HttpType : int32_t { Get = 0, Post = 1, Put = 2 };

// A response body; Text is its UTF-8 reading, decoded on first read (again while empty).
class HttpData {
 public:
  HttpData() = default;
  explicit HttpData(std::vector<uint8_t> data) : Data(std::move(data)) {}
  std::vector<uint8_t> Data;
  const std::string& Text();

 private:
  std::string text_;
};

// (success, data or none, error text or none).
using ActionHttpData = engine::Delegate<void(bool, std::shared_ptr<HttpData>, std::optional<std::string>)>;

struct HttpPack {
  ::Wexa::Brask::HttpType HttpType = ::Wexa::Brask::HttpType::Get;
  std::string SendData;
  std::string Url;
  std::string ContentType;
  int32_t RetryTimes = 0;
  int32_t RetryCount = 0;
  int32_t Timeout = 0;  // whole seconds, 0 meaning none
  ActionHttpData Callback;
  // Downloads into a file (GetToFile): the body goes to SinkFile, FileCallback gets the result.
  std::string SinkFile;
  bool SinkMd5 = true;
  uint64_t MaxBytes = 0;  // the body's limit (HttpRequest::maxBodyBytes)
  std::function<void(bool success, const std::string& md5, const std::string& error)> FileCallback;
};

class HttpManager {
 public:
  static constexpr int32_t DefaultTimeoutMs = 3000;
  static constexpr const char* JsonContentType = "application/json";

  static void Get(const std::string& url, ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs);
  // A GET whose body fails the request once it passes `maxBytes` (announced or received).
  static void GetLimited(const std::string& url, ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs,
                         uint64_t maxBytes);
  static void Post(const std::string& url, const std::string& contentType, const std::string& postData,
                   ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs);
  static void PostJson(const std::string& url, const std::string& postData, ActionHttpData callback,
                       int32_t retryTimes, int32_t timeoutMs);
  static void Put(const std::string& url, const std::string& contentType, const std::string& putData,
                  ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs);
  static void PutJson(const std::string& url, const std::string& putData, ActionHttpData callback,
                      int32_t retryTimes, int32_t timeoutMs);

  // A GET whose body streams into `file` (created or truncated; removed when the request fails)
  // instead of memory, with the same retries and time-out rule; `done(success, md5 of the
  // body or empty without `withMd5`, error text)` runs on the main thread inside a frame. A body
  // that passes `maxBytes` (0: no limit) fails.
  static void GetToFile(const std::string& url, const std::string& file,
                        std::function<void(bool, const std::string&, const std::string&)> done, int32_t retryTimes,
                        int32_t timeoutMs, bool withMd5 = true, uint64_t maxBytes = 0);

  // Milliseconds to the whole seconds a request waits: negative gives 3, 0 none, 1 to 999 one
  // second (never "none" by rounding), larger values drop their remainder.
  static int32_t TimeoutSeconds(int32_t timeoutMs);

  // The behaviour whose routines carry the requests (the launcher sets itself). Without one, a
  // host object of its own is made and kept across scene loads.
  static void SetRoutineHost(engine::MonoBehaviour* host);
  // The host in use, made when missing; null without an engine.
  static engine::MonoBehaviour* RoutineHost();
};

// The request routines, one per method, shared by the first attempt and its retries.
class HttpImpl {
 public:
  static void Start(std::shared_ptr<HttpPack> pack);
  static engine::Routine GetTask(std::shared_ptr<HttpPack> pack);
  static engine::Routine PostTask(std::shared_ptr<HttpPack> pack);
  static engine::Routine PutTask(std::shared_ptr<HttpPack> pack);

 private:
  static engine::Routine Send(std::shared_ptr<HttpPack> pack, const char* method);
};

}  // namespace Wexa::Brask
