#include "brask/log/real_time_log.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/core/text_codec.h"
#include "brask/log/web_socket_client.h"
#include "engine/core/dispatcher.h"
#include "engine/core/engine.h"
#include "engine/core/json_reader.h"
#include "engine/core/services.h"

#ifndef BRASK_REALTIME_LOG_HOST
// A build may define this macro itself. It only seeds RELEASE_HOST, which can still be changed at
// run time and is read again at each Connect.
#define BRASK_REALTIME_LOG_HOST "wss://log.brask.invalid/ssr"
#endif

namespace fs = std::filesystem;

namespace Wexa::Brask {

std::string RealTimeLog::RELEASE_HOST = BRASK_REALTIME_LOG_HOST;
// Taken at the first Connect, before our own handler is installed, and kept across reconnects
// until ResetState, so Disconnect has something to restore.
std::shared_ptr<engine::ILogHandler> RealTimeLog::s_oldHandler;

namespace {

// Stays null until instance() fills it. Callers such as Close, isConnecting and SendEngineLine
// test for null here, so asking about the channel does not create one.
std::unique_ptr<RealTimeLog>& Instance() {
  static std::unique_ptr<RealTimeLog> s;
  return s;
}
std::string& CaFile() {
  static std::string path;
  return path;
}

// Set while the channel logs about its own failures: such lines are not sent through it.
thread_local bool t_ownLine = false;
// Clearing the flag in the destructor ends the scope even when logging throws. It is cleared
// outright, not set back to its earlier value, so two of these must not nest on one thread.
struct OwnLine {
  OwnLine() { t_ownLine = true; }
  ~OwnLine() { t_ownLine = false; }
};
void OwnWarning(const std::string& text) {
  OwnLine own;
  engine::Debug::LogWarning(text);
}
void OwnError(const std::string& text) {
  OwnLine own;
  engine::Debug::LogError(text);
}

// A missing key and a stored empty text look the same to the caller; code that must tell them
// apart uses LocalStorage::GetValue directly.
std::string Setting(const char* key) { return LocalStorage::GetValue(key).value_or(""); }

// A missing text becomes JSON null while an empty one stays "", so the receiver can tell them
// apart. The explicit length keeps embedded zero bytes.
void PutText(rapidjson::Writer<rapidjson::StringBuffer>& w, const RealTimeLog::Text& t) {
  if (t) w.String(t->data(), static_cast<rapidjson::SizeType>(t->size()));
  else w.Null();
}

// Keeps letters, digits and - _ . ~ and writes any other byte as % and two hex digits: '{' is
// 0x7B, so hex[7] and hex[11] give %7B. The loop variable is unsigned so that bytes from 0x80 up
// index the table correctly.
std::string PercentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool EqualsIgnoreCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  // Both texts must end together; otherwise "tru" would pass as "true".
  return i == a.size() && !b[i];
}

// An element of a service message as text: strings as they are, anything else as its JSON.
std::string ElementText(const rapidjson::Value& v) {
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  // A bare 5 turns into the text 5, so a setting sent as a number or as a string reaches
  // ParseInt32 in the same form.
  v.Accept(w);
  return std::string(buf.GetString(), buf.GetSize());
}

const char* Level(engine::LogType type) {
  switch (type) {
    case engine::LogType::Log: return "console.log";
    case engine::LogType::Warning:
    case engine::LogType::Assert: return "console.warn";
    default: return "console.error";
  }
}

void SendEngineLine(engine::LogType type, const std::string& message) {
  // Breaks a loop: a send failure logs a warning, which comes back through the handler and would
  // be sent, and fail, again.
  if (t_ownLine) return;
  RealTimeLog* log = Instance().get();
  // Most lines go nowhere (no channel, or not matched yet): decided before any line is built.
  if (!log || !log->sendEnabled(0)) return;
  log->sendLog(std::string(Level(type)), RealTimeLog::FormatLine(type, message), std::string(), std::string());
}

}  // namespace

// Members are built in order, so the context and its work guard exist before the thread starts
// running them. The destructor joins, so it must not run on the I/O thread itself.
struct RealTimeLog::IoThread {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(io);
  std::thread thread{[this] { io.run(); }};
  ~IoThread() {
    // Without the guard run() would return as soon as the context had no work. Here it is
    // released, then stop() ends run() without waiting for outstanding operations, and the join
    // keeps the context alive until the thread has left it.
    work.reset();
    io.stop();
    thread.join();
  }
};

void ConnectTask::ContinueWith(ActionBool then) {
  if (!then) return;
  // A late caller gets the stored result immediately, inside this call, so code after ContinueWith
  // must not assume the callback is still to come.
  if (_completed) return then(_result);
  _continuations.push_back(std::move(then));
}

void ConnectTask::Complete(bool result) {
  // The first result stands: a task answered false because a newer Connect replaced it ignores a
  // later true.
  if (_completed) return;
  _completed = true;
  _result = result;
  // The list is moved out before the calls. A continuation that adds another finds _completed
  // already set and runs it at once, so the vector being walked does not change.
  auto continuations = std::move(_continuations);
  for (auto& c : continuations) c(result);
}

void CustomLogHandler::LogFormat(engine::LogType type, const engine::Object* context, const std::string& message) {
  SendEngineLine(type, message);
  if (defaultLogHandler) defaultLogHandler->LogFormat(type, context, message);
}

void CustomLogHandler::LogException(const std::string& message, const std::string& stackTrace,
                                    const engine::Object* context) {
  // The service gets message and stack trace as one text, joined by a line break; the previous
  // handler still receives them separately.
  SendEngineLine(engine::LogType::Exception, stackTrace.empty() ? message : message + "\n" + stackTrace);
  if (defaultLogHandler) defaultLogHandler->LogException(message, stackTrace, context);
}

RealTimeLog* RealTimeLog::instance() {
  auto& s = Instance();
  if (!s) s.reset(new RealTimeLog());
  return s.get();
}

RealTimeLog::RealTimeLog() = default;

RealTimeLog::~RealTimeLog() {
  if (auto c = client()) c->Close();
  _io.reset();  // joins the I/O thread once the close is under way
}

// The I/O thread starts with the first connection that needs it and then serves all later clients
// of this instance.
boost::asio::io_context& RealTimeLog::Io() {
  if (!_io) _io = std::make_unique<IoThread>();
  return _io->io;
}

// Hands out a shared copy, so a caller can go on using the client after the lock is released even
// if another thread drops it meanwhile.
std::shared_ptr<WebSocketClient> RealTimeLog::client() const {
  std::lock_guard lk(_mu);
  return _client;
}

void RealTimeLog::DropClient(const std::shared_ptr<WebSocketClient>& which) {
  std::lock_guard lk(_mu);
  // The comparison keeps a late failure of a replaced client from removing its successor. A null
  // argument, as from an expired weak pointer, changes nothing.
  if (which && _client == which) SetClient(nullptr);
}

// The caller holds _mu. _hasClient must change together with the pointer, because the log path
// reads only the flag.
void RealTimeLog::SetClient(std::shared_ptr<WebSocketClient> c) {
  _client = std::move(c);
  _hasClient = _client != nullptr;
}

// The check is made when posting, on the calling thread; a function already queued is not checked
// again here. Without a dispatcher, or with an expired client, the work is dropped.
void RealTimeLog::PostIfCurrent(const std::shared_ptr<WebSocketClient>& which, std::function<void()> fn) {
  std::lock_guard lk(_mu);
  if (which && _client == which && _dispatcher) _dispatcher->Post(std::move(fn));
}

std::string RealTimeLog::FormatLine(engine::LogType type, const std::string& message) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // The reentrant form is needed because log lines can be built on several threads at once.
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + " [" + engine::LogTypeName(type) + "] " + message + "\n";
}

std::string RealTimeLog::ParamText(const Text& token, const Text& userName, int32_t setting, const std::string& server) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("token");
  PutText(w, token);
  w.Key("name");
  // The name travels as Base64 inside the JSON, and the setting below goes as a text, not a
  // number. A missing token stays null, whereas an empty server becomes "unknown".
  PutText(w, Base64Encode(userName.value_or("un-login")));
  w.Key("setting");
  PutText(w, std::to_string(setting));
  w.Key("server");
  PutText(w, server.empty() ? std::string("unknown") : server);
  w.Key("device");
  PutText(w, std::string("unknown"));
  w.EndObject();
  return std::string(buf.GetString(), buf.GetSize());
}

// The token appears twice, as its own query value and inside param. Encoding keeps the JSON from
// breaking the query: token 42 and setting 1 give
// ?connectType=push&token=42&setting=1&param=%7B%22token%22...
std::string RealTimeLog::Address(const std::string& host, const Text& token, int32_t setting, const std::string& param) {
  return host + "?connectType=push&token=" + PercentEncode(token.value_or("")) +
         "&setting=" + PercentEncode(std::to_string(setting)) + "&param=" + PercentEncode(param);
}

// With save, the given list replaces the stored one and is the only one searched. Without it, the
// stored names and the given ones are searched together and storage is left alone.
bool RealTimeLog::tryConnect(const std::optional<std::vector<std::string>>& online, bool save) {
  std::vector<std::string> names;
  if (save) {
    std::string joined;
    if (online) {
      // The names 7 and bob are stored as 7|bob, which the other branch splits back, so a name
      // must not contain a bar itself.
      for (size_t i = 0; i < online->size(); ++i) joined += (i ? "|" : "") + (*online)[i];
    }
    LocalStorage::SetValue("connect_online_list", joined);
  } else if (auto stored = LocalStorage::GetValue("connect_online_list")) {
    size_t start = 0;
    while (true) {
      const size_t bar = stored->find('|', start);
      // For the last name bar is npos, and the oversized length simply makes substr take the rest.
      names.push_back(stored->substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  if (online) names.insert(names.end(), online->begin(), online->end());
  // Saving an empty list closes an open channel. A filled list without this user only returns
  // false further down and leaves the connection as it is.
  if (names.empty() && save) Close();
  const Text id = LocalStorage::GetValue("LAST_USER_ID");
  const Text name = LocalStorage::GetValue("LAST_USER_NAME");
  auto listed = [&](const Text& v) { return v && std::find(names.begin(), names.end(), *v) != names.end(); };
  if (names.empty() || (!listed(id) && !listed(name))) return false;
  // The id is passed as the token even when only the name was listed, so it may be null here.
  instance()->Connect(id, name, 1);
  return true;
}

bool RealTimeLog::DebugConnect() {
  LocalStorage::Read();
  const Text enabled = LocalStorage::GetValue("REALTIME_LOG_ENABLED");
  if (!enabled || !EqualsIgnoreCase(*enabled, "true")) return false;
  const std::string id = Setting("LAST_USER_ID");
  if (!id.empty()) {
    // The id is put in the list it is checked against, so the match succeeds and a connection is
    // started; save is false to leave the stored list as it was.
    tryConnect(std::vector<std::string>{id}, false);
    return true;
  }
  std::string name = Setting("LAST_USER_NAME");
  std::string token = Setting("DEBUG_RANDOM_TOKEN");
  engine::Debug::Log("RealTimeLog.DebugConnect:DEBUG_RANDOM_TOKEN GetValue =" + token);
  if (token.empty()) {
    // Shifting by 10000000 gives an eight-digit token: a draw of 5 becomes 10000005. It is stored
    // and saved so that later calls reuse the same one.
    token = std::to_string(engine::Random::Range(0, 89999999) + 10000000);
    LocalStorage::SetValue("DEBUG_RANDOM_TOKEN", token);
    engine::Debug::Log("DebugConnect:DEBUG_RANDOM_TOKEN SetValue=" + token);
    LocalStorage::Save();
  }
  if (name.empty()) name = "debug";
  engine::Debug::Log("RealTimeLog.DebugConnect:token=" + token + ",name=" + name);
  instance()->Connect(token, name, 1);
  return true;
}

std::shared_ptr<ConnectTask> RealTimeLog::Connect(const Text& token, const Text& userName, int32_t setting) {
  auto task = std::make_shared<ConnectTask>();
  const std::string name = userName.value_or("un-login");
  const std::string param = ParamText(token, name, setting, Setting("LAST_SELECT_SERVER_ID"));
  if (!s_oldHandler) s_oldHandler = engine::Debug::logHandler();

  // One connection at a time: the old one is closed, and its pending connect answers false.
  std::shared_ptr<WebSocketClient> old;
  {
    std::lock_guard lk(_mu);
    // The old client is taken out under the lock but closed after it, because client callbacks
    // take _mu themselves and the mutex is not recursive.
    old = _client;
    SetClient(nullptr);
    if (auto* e = engine::Engine::Current()) _dispatcher = &e->dispatcher;
  }
  if (old) old->Close();
  // The member is emptied before the task completes, so a continuation that calls Connect again
  // does not find the finished task still pending.
  if (_pendingConnect) std::exchange(_pendingConnect, nullptr)->Complete(false);
  // A new connection must be matched again before log lines go out. The setting argument goes only
  // into the address; the live mask starts at 1 until the service sends its own.
  _match = false;
  _setting = 1;

  const std::string address = Address(RELEASE_HOST, token, setting, param);
  auto url = WebSocketUrl::Parse(address);
  if (!url) {
    OwnWarning("[RealTimeLog.ConnectAsync] Exception: not a ws:// or wss:// address: " + RELEASE_HOST);
    task->Complete(false);
    return task;
  }
  auto c = WebSocketClient::Make(Io(), std::move(*url), CaFile());
  {
    std::lock_guard lk(_mu);
    // Installed before the connect starts, since PostIfCurrent would discard the result of a
    // client that is not yet the current one.
    SetClient(c);
  }
  _pendingConnect = task;
  // Work posted to the main thread holds the client weakly: a client outliving its I/O thread
  // in a queue would close a socket whose service is gone.
  std::weak_ptr<WebSocketClient> weak = c;
  c->Connect(std::chrono::milliseconds(kConnectTimeoutMs), [this, weak, task, token, name, setting](WebSocketClient::ConnectResult r) {
    PostIfCurrent(weak.lock(), [this, weak, task, token, name, setting, r] {
      // Locked a second time because the client may have been released while this work waited in
      // the queue.
      auto c = weak.lock();
      if (!c) return;
      // By now the pending task may belong to a newer Connect, and that one must stay.
      if (_pendingConnect == task) _pendingConnect.reset();
      if (r.failure == WebSocketClient::Failure::None) return OnConnected(c, task, token, name, setting);
      if (r.failure == WebSocketClient::Failure::Timeout) {
        OwnWarning("[RealTimeLog.ConnectAsync] TimeoutException: " + r.message);
      } else {
        std::cout << "WebSocket connection error: " << r.message << std::endl;
        OwnWarning("[RealTimeLog.ConnectAsync] WebSocketException: " + r.message);
      }
      // A failed connect keeps nothing: the channel reads as not connecting.
      DropClient(c);
      // The task is completed last, so its continuations already see isConnecting() as false.
      c->Close();
      task->Complete(false);
    });
  });
  return task;
}

// Handlers and the log hook are in place before the task completes, so a continuation finds a
// working channel, though sendLog stays silent until the match arrives.
void RealTimeLog::OnConnected(const std::shared_ptr<WebSocketClient>& c, const std::shared_ptr<ConnectTask>& task,
                              const Text& token, const std::string& userName, int32_t setting) {
  WebSocketClient::Handlers handlers;
  std::weak_ptr<WebSocketClient> weak = c;
  handlers.onMessage = [this, weak](std::string text) {
    PostIfCurrent(weak.lock(), [this, text = std::move(text)] { OnMessageReceived(text); });
  };
  handlers.onReceiveError = [this, weak](std::string error) {
    PostIfCurrent(weak.lock(), [this, error = std::move(error)] { ReportReceiveError(error); });
  };
  handlers.onSendError = [this, weak](std::string error, std::string content) {
    // Dropped directly, without a post to the main thread, so log lines stop going to the failed
    // socket at once. The hook stays installed and just passes lines on.
    DropClient(weak.lock());
    OwnWarning("[RealTimeLog.SendAsync] WebSocketException: " + error + ", content=" + content);
  };
  c->StartReceive(std::move(handlers));
  HookDebugLog();
  OwnWarning("[RealTimeLog.Connect] connect success: token=" + token.value_or("") + ", userName=" + userName +
             ", setting=" + std::to_string(setting));
  task->Complete(true);
}

void RealTimeLog::ReportReceiveError(const std::string& message) {
  // Logged as an own line so the hook skips it; the sendLog below then delivers the error once
  // instead of twice.
  OwnError("RealTimeLog.onError:" + message);
  sendLog(std::string("console.error"), message, std::string(), std::string());
}

void RealTimeLog::Close() {
  if (auto& s = Instance()) s->Disconnect();
}

void RealTimeLog::Disconnect() {
  std::shared_ptr<WebSocketClient> c;
  {
    std::lock_guard lk(_mu);
    c = _client;
    SetClient(nullptr);
  }
  // With no client nothing below runs, so a handler left hooked after a send error stays hooked
  // until the next connection or ResetState.
  if (!c) return;
  if (_pendingConnect) std::exchange(_pendingConnect, nullptr)->Complete(false);
  // Our handler is taken out only while it is the current one; another may have replaced it.
  if (s_oldHandler && dynamic_cast<CustomLogHandler*>(engine::Debug::logHandler().get()))
    engine::Debug::set_logHandler(s_oldHandler);
  // Lets the next successful connect hook the log again.
  s_hookFinish = false;
  c->Close();
  OwnWarning("[RealTimeLog.Disconnect] close complete!");
}

bool RealTimeLog::isConnecting() {
  auto& s = Instance();
  // True as soon as Connect has installed a client, so it covers the opening phase as well as an
  // established connection.
  return s && s->client() != nullptr;
}

void RealTimeLog::HookDebugLog() {
  // A Connect that replaces a live client does not unhook. Without this flag the new connection
  // would wrap our handler in a second one and send lines twice.
  if (s_hookFinish) return;
  s_hookFinish = true;
  engine::Debug::set_logHandler(std::make_shared<CustomLogHandler>(engine::Debug::logHandler()));
}

bool RealTimeLog::sendEnabled(int32_t flag) const {
  // A flag of 0 or less skips the mask. With setting 5, flag 4 passes (4 & 5 = 4) and flag 2 does
  // not (2 & 5 = 0).
  return _match.load() && _hasClient.load() && (flag <= 0 || (flag & _setting.load()) != 0);
}

void RealTimeLog::sendLog(const Text& logType, const Text& logStr, const Text& data, const Text& param) {
  // The setting mask is not consulted here; callers that want to respect it ask sendEnabled with
  // their flag first.
  if (!_match.load() || !_hasClient.load()) return;
  // Built into this thread's buffer, which keeps its room from line to line.
  thread_local rapidjson::StringBuffer buf;
  buf.Clear();
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("msg");
  PutText(w, logStr);
  w.Key("type");
  PutText(w, logType);
  w.Key("data");
  PutText(w, data);
  w.Key("param");
  PutText(w, param);
  w.EndObject();
  std::string message(buf.GetString(), buf.GetSize());
  // A rare huge reply (a whole file) does not stay behind in every thread that sent one.
  if (buf.GetSize() > kKeptBuffer) {
    // Cleared before shrinking, because ShrinkToFit cuts the room down to the bytes still held;
    // the message was copied out above.
    buf.Clear();
    buf.ShrinkToFit();
  }
  SendText(std::move(message));
}

void RealTimeLog::send(const Text& content) {
  // Goes out as it stands, without the match check of sendLog; null and empty contents are
  // skipped.
  if (content) SendText(std::string(*content));
}

void RealTimeLog::SendText(std::string&& content) {
  if (content.empty()) return;
  auto c = client();
  if (!c) return;
  // A text message must be UTF-8: a service closes the channel on anything else.
  MakeValidUtf8(content);
  if (content.size() > WebSocketClient::kMaxMessage) {
    constexpr size_t kShown = 200;
    OwnWarning("[RealTimeLog.SendAsync] Exception: a message of " + std::to_string(content.size()) +
               " bytes is larger than the service accepts (" + std::to_string(WebSocketClient::kMaxMessage) +
               "), not sent, content=" + content.substr(0, kShown) + "...");
    return;
  }
  c->Send(std::move(content));
}

void RealTimeLog::OnComponentShow(const std::string& packageName, const std::string& componentName) {
  SendUiEvent(packageName, componentName, "show");
}

void RealTimeLog::OnComponentClose(const std::string& packageName, const std::string& componentName) {
  SendUiEvent(packageName, componentName, "close");
}

void RealTimeLog::SendUiEvent(const std::string& packageName, const std::string& componentName, const char* param) {
  RealTimeLog* log = Instance().get();
  // UI is bit 2, so the starting mask of 1 sends no window events; a setting of 3 turns them on (2
  // & 3 = 2).
  if (!log || !log->sendEnabled(static_cast<int32_t>(ConsoleLogType::UI))) return;
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("msg");
  PutText(w, packageName + "." + componentName);
  w.Key("type");
  w.String("ui");
  w.Key("param");
  w.String(param);
  w.EndObject();
  log->SendText(std::string(buf.GetString(), buf.GetSize()));
}

void RealTimeLog::Reply(const std::string& msg, const std::string& data, const std::string& param) {
  // Uses the request's type and ignores the mask, but through sendLog it still needs a match, so a
  // sync or read before that gets no answer.
  sendLog(std::string("caches.game"), msg, data, param);
}

void RealTimeLog::ReplyWithFile(const fs::path& file, const std::string& name) {
  // A reply the service would refuse, or that finds no room in the queue, is not even read.
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  auto c = client();
  if (ec || !c) return;
  if (size > WebSocketClient::kMaxMessage) {
    OwnWarning("RealTimeLog: read " + name + ": " + std::to_string(size) + " bytes, more than a message carries (" +
               std::to_string(WebSocketClient::kMaxMessage) + "), not sent");
    return;
  }
  if (!c->HasRoomFor(static_cast<size_t>(size))) {
    OwnWarning("RealTimeLog: read " + name + ": the send queue is full, not sent");
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Reply("read", content, name);
}

void RealTimeLog::OnMessageReceived(const std::string& text) {
  // One bad message is reported; the loop goes on with the next.
  try {
    rapidjson::Document doc;
    // Depth-capped: ElementText writes nested elements back out recursively.
    if (!engine::ParseJson(doc, text) || !doc.IsArray()) return;
    std::string parts[4];
    for (rapidjson::SizeType i = 0; i < 4 && i < doc.Size(); ++i) parts[i] = ElementText(doc[i]);
    const std::string& type = parts[0];
    const std::string& msg = parts[1];
    const std::string& data = parts[2];
    const std::string& param = parts[3];
    if (type == "keepalive") return;
    if (type == "match") {
      _match = msg == "match";
      engine::Debug::LogWarning(std::string("RealTimeLog:Match:") + (_match ? "True" : "False"));
    } else if (type == "setting") {
      auto value = ParseInt32(param);
      if (!value) throw std::invalid_argument("setting: not a 32-bit integer: " + param);
      _setting = *value;
      engine::Debug::LogWarning("RealTimeLog:setting:" + param);
    } else if (type == "caches.game" && msg == "sync") {
      rapidjson::StringBuffer buf;
      rapidjson::Writer<rapidjson::StringBuffer> w(buf);
      w.StartArray();
      w.String("storage.json");
      std::error_code ec;
      const fs::path users = PlatformInterface::instance()->GetWritePath("user");
      for (fs::directory_iterator it(users, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string entry = "user/" + it->path().filename().string();
        w.String(entry.data(), static_cast<rapidjson::SizeType>(entry.size()));
      }
      w.EndArray();
      Reply("sync", std::string(buf.GetString(), buf.GetSize()), "");
    } else if (type == "caches.game" && msg == "read") {
      // Only a file that is really inside the write folder, links resolved, is served.
      std::error_code ec;
      const fs::path root = fs::weakly_canonical(PlatformInterface::instance()->GetWritePath(""), ec);
      const fs::path file = fs::weakly_canonical(PlatformInterface::instance()->GetWritePath(data), ec);
      const auto mismatch = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
      if (!ec && mismatch.first == root.end() && file != root && fs::is_regular_file(file, ec)) ReplyWithFile(file, data);
    }
    if (s_customDispatcher) s_customDispatcher(type, msg, data, param);
    if (!_match) engine::Debug::Log("[RealTimeLog.OnMessageReceived] UnMatch: type:" + type + ", msg:" + msg);
  } catch (const std::exception& e) {
    ReportReceiveError(e.what());
  }
}

void RealTimeLog::SetCaFileForTesting(std::string path) { CaFile() = std::move(path); }

void RealTimeLog::ResetState() {
  if (auto& s = Instance()) {
    s->Disconnect();
    // Destroying the instance joins its I/O thread, so no callback from there is still running
    // when the statics are cleared.
    s.reset();
  }
  // Needed besides Disconnect, which returns early without a client and then leaves our handler
  // installed.
  if (s_oldHandler && dynamic_cast<CustomLogHandler*>(engine::Debug::logHandler().get()))
    engine::Debug::set_logHandler(s_oldHandler);
  s_oldHandler.reset();
  s_hookFinish = false;
  s_customDispatcher.reset();
}

}  // namespace Wexa::Brask
