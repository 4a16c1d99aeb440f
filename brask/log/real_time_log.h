#pragma once
// The real-time log channel: a WebSocket client to the remote log service. It connects for the
// devices and users the stored settings select; once the service has matched the device it
// streams the engine's log lines, UI window events and what scripts send, and answers the
// service's commands for the settings files. Every message is one JSON text message.
//
// Threads: the connection runs on one I/O thread of its own; connect results and the service's
// messages are handled on the main thread. The log handler may run on any thread: the client
// handle and the match/setting state it reads are guarded.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brask/core/delegates.h"
#include "engine/core/delegate.h"
#include "engine/core/log.h"

namespace boost::asio {
class io_context;
}
namespace engine {
class MainThreadDispatcher;
}

namespace Wexa::Brask {

class WebSocketClient;

// The scripts' dispatcher of the service's messages: type, msg, data, param.
using CustomDispatcher =
    engine::Delegate<void(const std::string&, const std::string&, const std::string&, const std::string&)>;

enum class ConsoleLogType : int32_t { Log = 1, UI = 2, Proto = 4, Caches = 8 };

// The result of a connect, completed on the main thread.
class ConnectTask {
 public:
  bool IsCompleted() const { return _completed; }
  bool Result() const { return _result; }
  // Runs `then(result)` once the connect ended (at once when it has).
  void ContinueWith(ActionBool then);
  void Complete(bool result);

 private:
  bool _completed = false;
  bool _result = false;
  std::vector<ActionBool> _continuations;
};

// The channel's engine log handler: every line goes to the channel, then to the handler that was
// in place before it.
class CustomLogHandler : public engine::ILogHandler {
 public:
  explicit CustomLogHandler(std::shared_ptr<engine::ILogHandler> previous) : defaultLogHandler(std::move(previous)) {}
  void LogFormat(engine::LogType type, const engine::Object* context, const std::string& message) override;
  void LogException(const std::string& message, const std::string& stackTrace, const engine::Object* context) override;
  const std::shared_ptr<engine::ILogHandler> defaultLogHandler;
};

class RealTimeLog {
 public:
  using Text = std::optional<std::string>;
  static constexpr int kConnectTimeoutMs = 10000;
  // Room a thread's message buffer keeps between messages.
  static constexpr size_t kKeptBuffer = 64 * 1024;

  static RealTimeLog* instance();
  ~RealTimeLog();

  static bool tryConnect(const std::optional<std::vector<std::string>>& online, bool save);
  static bool DebugConnect();
  std::shared_ptr<ConnectTask> Connect(const Text& token, const Text& userName, int32_t setting);
  static void Close();
  void Disconnect();
  static bool isConnecting();
  static void HookDebugLog();
  bool sendEnabled(int32_t flag) const;
  void sendLog(const Text& logType, const Text& logStr, const Text& data, const Text& param);
  void send(const Text& content);
  static void OnComponentShow(const std::string& packageName, const std::string& componentName);
  static void OnComponentClose(const std::string& packageName, const std::string& componentName);

  // The line sent for an engine log line: "{time} [{type}] {message}\n".
  static std::string FormatLine(engine::LogType type, const std::string& message);
  // The opening address for a host, token, setting and param text, every value percent-encoded.
  static std::string Address(const std::string& host, const Text& token, int32_t setting, const std::string& param);
  // The param text of the opening address.
  static std::string ParamText(const Text& token, const Text& userName, int32_t setting, const std::string& server);
  // Handles one message of the service (main thread).
  void OnMessageReceived(const std::string& text);

  bool match() const { return _match.load(); }
  int32_t setting() const { return _setting.load(); }

  static inline std::string DEBUG_HOST = "ws://127.0.0.1:3010";
  static std::string RELEASE_HOST;
  static inline bool s_hookFinish = false;
  static inline CustomDispatcher s_customDispatcher;
  static std::shared_ptr<engine::ILogHandler> s_oldHandler;

  // Certificates to trust instead of the system's (tests).
  static void SetCaFileForTesting(std::string path);
  // Forgets the instance, the handler and the dispatcher (tests; a host that starts over).
  static void ResetState();

 private:
  RealTimeLog();
  void DropClient(const std::shared_ptr<WebSocketClient>& which);
  std::shared_ptr<WebSocketClient> client() const;
  // Sends a message built here, without a copy.
  void SendText(std::string&& content);
  static void SendUiEvent(const std::string& packageName, const std::string& componentName, const char* param);
  void ReportReceiveError(const std::string& message);
  void Reply(const std::string& msg, const std::string& data, const std::string& param);
  // The "read" reply of a file inside the write folder, within what a message carries.
  void ReplyWithFile(const std::filesystem::path& file, const std::string& name);
  // Runs `fn` on the main thread while `which` is still the current client.
  void PostIfCurrent(const std::shared_ptr<WebSocketClient>& which, std::function<void()> fn);
  void OnConnected(const std::shared_ptr<WebSocketClient>& which, const std::shared_ptr<ConnectTask>& task,
                   const Text& token, const std::string& userName, int32_t setting);
  boost::asio::io_context& Io();

  // Under _mu.
  void SetClient(std::shared_ptr<WebSocketClient> c);

  mutable std::mutex _mu;  // guards _client
  std::shared_ptr<WebSocketClient> _client;
  std::atomic<bool> _hasClient{false};  // _client is set; read without the lock by the log handler
  std::atomic<bool> _match{false};
  std::atomic<int32_t> _setting{1};

  engine::MainThreadDispatcher* _dispatcher = nullptr;  // guarded by _mu
  std::shared_ptr<ConnectTask> _pendingConnect;          // main thread
  struct IoThread;
  std::unique_ptr<IoThread> _io;
};

}  // namespace Wexa::Brask
