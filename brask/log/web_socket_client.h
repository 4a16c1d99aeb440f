#pragma once
// One WebSocket connection (ws:// or wss://) over Boost.Beast, run on an I/O context owned by
// the caller. Whole text messages up to kMaxMessage bytes are delivered; a larger one fails the
// connection. Sends may start on any thread; they go out one at a time in the order they were
// started. Every callback runs on the I/O thread. TLS always verifies the peer and its host name.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>

namespace Wexa::Brask {

// The parts of a ws:// or wss:// address.
struct WebSocketUrl {
  bool secure = false;
  std::string host;
  std::string port;
  std::string target;  // path and query, at least "/"
  // Nothing when the text is not a ws:// or wss:// address with a host.
  static std::optional<WebSocketUrl> Parse(const std::string& text);
};

class WebSocketClient : public std::enable_shared_from_this<WebSocketClient> {
 public:
  // The largest message either way: what a service is expected to accept too.
  static constexpr size_t kMaxMessage = 1 << 20;
  // Bytes of messages waiting to be written; past this a new one is dropped (a peer that
  // stopped reading must not grow the client's memory).
  static constexpr size_t kMaxQueuedBytes = size_t(8) << 20;

  enum class Failure { None, Timeout, WebSocket };
  struct ConnectResult {
    Failure failure = Failure::None;
    std::string message;
  };
  struct Handlers {
    std::function<void(std::string text)> onMessage;
    std::function<void(std::string error)> onReceiveError;
    std::function<void(std::string error, std::string content)> onSendError;
  };

  // `caFile` empty: the system's trusted certificates.
  static std::shared_ptr<WebSocketClient> Make(boost::asio::io_context& io, WebSocketUrl url, std::string caFile);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Resolves, connects, shakes hands; `timeout` bounds all of it. `done` runs once.
  void Connect(std::chrono::milliseconds timeout, std::function<void(ConnectResult)> done);
  // Starts reading messages after a successful connect.
  void StartReceive(Handlers handlers);
  // Queues one text message (any thread); false when it was dropped: larger than kMaxMessage,
  // no room left in the queue, or the connection closing.
  bool Send(std::string text);
  // A message of `bytes` would find room in the queue now (any thread).
  bool HasRoomFor(size_t bytes) const;
  // Starts the normal closure (status 1000) without waiting for it (any thread).
  void Close();

 private:
  struct Impl;
  explicit WebSocketClient(std::unique_ptr<Impl> impl);
  void WriteNext();
  // Under the lock: the queue becomes the batch; false (and not writing) when there is none.
  bool TakeBatch();
  void WriteBatch();
  void ReadNext();
  std::unique_ptr<Impl> _impl;
};

}  // namespace Wexa::Brask
