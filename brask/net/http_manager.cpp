/*
 * Turns a script's or asset's HTTP call into a shared pack, runs it as a coroutine and reports the
 * outcome to its callback. The public calls fill an HttpPack and hand it to HttpImpl::Start, which
 * picks a routine by method; Send then starts a transfer and waits frame by frame until a worker
 * has finished it. HandleResponse either starts the same pack again or calls back. The pack
 * outlives a single attempt: it carries the retry count and its own copies of the request data.
 */
#include "brask/net/http_manager.h"

#include <utility>

#include "brask/core/text_codec.h"
#include "brask/net/http_transport.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

engine::Handle<engine::MonoBehaviour>& HostSlot() {
  static engine::Handle<engine::MonoBehaviour> host;
  return host;
}

}  // namespace

engine::MonoBehaviour* HttpManager::RoutineHost() {
  auto& slot = HostSlot();
  // A handle that no longer resolves falls through, so the next request makes a new host.
  if (engine::MonoBehaviour* h = slot.get()) return h;
  if (!engine::Engine::Current()) return nullptr;
  auto go = engine::GameObject::Create("HttpManager");
  go->MarkDontDestroyOnLoad();
  slot = engine::Handle<engine::MonoBehaviour>(go->AddComponent<engine::MonoBehaviour>());
  return slot.get();
}

namespace {

// The transfer goes with the routine: a routine dropped with its host cancels its request.
struct TransferGuard {
  std::shared_ptr<HttpTransfer> t;
  ~TransferGuard() {
    // After a normal end done() is already true, so only a transfer still running is cancelled.
    if (t && !t->done()) t->Cancel();
  }
};

void HandleResponse(const std::shared_ptr<HttpPack>& pack, HttpTransfer& t) {
  // RetryTimes counts extra attempts: with 2, a failing request runs three times while RetryCount
  // goes 0, 1, 2, and only the third failure reaches the callback. Zero or a negative value gives
  // a single attempt.
  if (!t.ok() && pack->RetryCount < pack->RetryTimes) {
    ++pack->RetryCount;
    HttpImpl::Start(pack);
    return;
  }
  // GetToFile sets FileCallback and Begin sets Callback, so a pack has one of them at most; with
  // neither, the result is dropped.
  if (pack->FileCallback) {
    pack->FileCallback(t.ok(), t.ok() ? t.md5() : std::string(), t.ok() ? std::string() : t.error());
  } else if (pack->Callback) {
    if (t.ok()) pack->Callback(true, std::make_shared<HttpData>(std::move(t.body())), std::nullopt);
    else pack->Callback(false, nullptr, t.error());
  }
}

void Begin(HttpType type, const std::string& url, const std::string& contentType, const std::string& body,
           ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs, uint64_t maxBytes = 0) {
  auto pack = std::make_shared<HttpPack>();
  pack->HttpType = type;
  pack->Url = url;
  pack->ContentType = contentType;
  pack->SendData = body;
  pack->Callback = std::move(callback);
  pack->RetryTimes = retryTimes;
  pack->Timeout = HttpManager::TimeoutSeconds(timeoutMs);
  pack->MaxBytes = maxBytes;
  HttpImpl::Start(std::move(pack));
}

}  // namespace

const std::string& HttpData::Text() {
  // The decoded text is kept, so a change to Data after the first non-empty read does not show
  // here.
  if (text_.empty()) text_ = DecodeUtf8Text(std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
  return text_;
}

int32_t HttpManager::TimeoutSeconds(int32_t timeoutMs) {
  if (timeoutMs < 0) return DefaultTimeoutMs / 1000;
  if (timeoutMs > 0 && timeoutMs < 1000) return 1;
  return timeoutMs / 1000;
}

void HttpManager::SetRoutineHost(engine::MonoBehaviour* host) { HostSlot() = engine::Handle<engine::MonoBehaviour>(host); }

void HttpManager::GetToFile(const std::string& url, const std::string& file,
                            std::function<void(bool, const std::string&, const std::string&)> done, int32_t retryTimes,
                            int32_t timeoutMs, bool withMd5, uint64_t maxBytes) {
  auto pack = std::make_shared<HttpPack>();
  pack->Url = url;
  pack->SinkFile = file;
  pack->SinkMd5 = withMd5;
  pack->MaxBytes = maxBytes;
  pack->FileCallback = std::move(done);
  pack->RetryTimes = retryTimes;
  pack->Timeout = TimeoutSeconds(timeoutMs);
  HttpImpl::Start(std::move(pack));
}

void HttpManager::Get(const std::string& url, ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs) {
  Begin(HttpType::Get, url, "", "", std::move(callback), retryTimes, timeoutMs);
}

void HttpManager::GetLimited(const std::string& url, ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs,
                             uint64_t maxBytes) {
  Begin(HttpType::Get, url, "", "", std::move(callback), retryTimes, timeoutMs, maxBytes);
}

void HttpManager::Post(const std::string& url, const std::string& contentType, const std::string& postData,
                       ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs) {
  Begin(HttpType::Post, url, contentType, postData, std::move(callback), retryTimes, timeoutMs);
}

void HttpManager::PostJson(const std::string& url, const std::string& postData, ActionHttpData callback,
                           int32_t retryTimes, int32_t timeoutMs) {
  Post(url, JsonContentType, postData, std::move(callback), retryTimes, timeoutMs);
}

void HttpManager::Put(const std::string& url, const std::string& contentType, const std::string& putData,
                      ActionHttpData callback, int32_t retryTimes, int32_t timeoutMs) {
  Begin(HttpType::Put, url, contentType, putData, std::move(callback), retryTimes, timeoutMs);
}

void HttpManager::PutJson(const std::string& url, const std::string& putData, ActionHttpData callback,
                          int32_t retryTimes, int32_t timeoutMs) {
  Put(url, JsonContentType, putData, std::move(callback), retryTimes, timeoutMs);
}

// Runs one attempt, the first or a retry. Without a host the request ends here: it is logged and
// its callback does not run.
void HttpImpl::Start(std::shared_ptr<HttpPack> pack) {
  engine::MonoBehaviour* host = HttpManager::RoutineHost();
  if (!host) {
    engine::Debug::LogError("HttpManager: no engine to run " + UrlForLog(pack->Url));
    return;
  }
  switch (pack->HttpType) {
    case HttpType::Post: host->StartCoroutine(PostTask(std::move(pack))); break;
    case HttpType::Put: host->StartCoroutine(PutTask(std::move(pack))); break;
    default: host->StartCoroutine(GetTask(std::move(pack))); break;
  }
}

engine::Routine HttpImpl::GetTask(std::shared_ptr<HttpPack> pack) { return Send(std::move(pack), "GET"); }
engine::Routine HttpImpl::PostTask(std::shared_ptr<HttpPack> pack) { return Send(std::move(pack), "POST"); }
engine::Routine HttpImpl::PutTask(std::shared_ptr<HttpPack> pack) { return Send(std::move(pack), "PUT"); }

// The pack is taken by value so the coroutine frame owns it across suspensions. `method` is a bare
// pointer and must outlive the frame too, which the string literals passed above do.
engine::Routine HttpImpl::Send(std::shared_ptr<HttpPack> pack, const char* method) {
  HttpRequest request;
  request.method = method;
  // The fields are copied, not moved, because a retry builds its request from the same pack.
  request.url = pack->Url;
  request.timeoutSeconds = pack->Timeout;
  request.sinkFile = pack->SinkFile;
  request.sinkMd5 = pack->SinkMd5;
  request.maxBodyBytes = pack->MaxBytes;
  if (request.method != "GET") {
    request.body = pack->SendData;
    request.contentType = pack->ContentType;
  }
  TransferGuard guard{StartHttpTransfer(std::move(request))};
  // The result is taken on a later frame, never inside the call that started the request.
  do {
    co_await engine::NextFrame{};
  } while (!guard.t->done());
  // A retry started in here is a routine of its own; this one then ends with its transfer done.
  HandleResponse(pack, *guard.t);
}

}  // namespace Wexa::Brask
