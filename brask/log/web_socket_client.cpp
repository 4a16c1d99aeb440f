#include "brask/log/web_socket_client.h"

#include "brask/log/write_batching_stream.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <atomic>
#include <utility>
#include <variant>

namespace Wexa::Brask {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::optional<WebSocketUrl> WebSocketUrl::Parse(const std::string& text) {
  WebSocketUrl url;
  std::string rest;
  if (text.rfind("ws://", 0) == 0) {
    rest = text.substr(5);
  } else if (text.rfind("wss://", 0) == 0) {
    url.secure = true;
    rest = text.substr(6);
  } else {
    return std::nullopt;
  }
  const size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  url.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (url.target[0] == '?') url.target = "/" + url.target;
  if (authority.find('@') != std::string::npos) return std::nullopt;
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && authority.find(']') == std::string::npos) {
    url.port = authority.substr(colon + 1);
    authority.resize(colon);
    if (url.port.empty() || url.port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  } else {
    url.port = url.secure ? "443" : "80";
  }
  if (authority.empty()) return std::nullopt;
  url.host = authority;
  return url;
}

// The writer holds the batching layer over a batch of messages: each stays its own WebSocket
// message, and the batch reaches the socket in few writes.
using PlainStream = websocket::stream<WriteBatchingStream<beast::tcp_stream>>;
using TlsStream = websocket::stream<WriteBatchingStream<beast::ssl_stream<beast::tcp_stream>>>;

struct WebSocketClient::Impl {
  Impl(asio::io_context& io, WebSocketUrl u, const std::string& caFile)
      : url(std::move(u)), resolver(io), tlsContext(asio::ssl::context::tls_client) {
    if (url.secure) {
      tlsContext.set_verify_mode(asio::ssl::verify_peer);
      if (caFile.empty()) tlsContext.set_default_verify_paths();
      else tlsContext.load_verify_file(caFile);
      stream.emplace<TlsStream>(io, tlsContext);
    } else {
      stream.emplace<PlainStream>(io);
    }
  }
  template <class F>
  void With(F&& f) {
    std::visit([&](auto& s) {
      if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) f(s);
    }, stream);
  }

  WebSocketUrl url;
  tcp::resolver resolver;
  asio::ssl::context tlsContext;
  std::variant<std::monostate, PlainStream, TlsStream> stream;
  beast::flat_buffer readBuffer;
  Handlers handlers;

  mutable std::mutex mu;  // guards the send queue, the byte counts, `writing`, `kicked`, `closing` and writes to `open`
  std::deque<std::string> sendQueue;
  // The messages being written, taken out of the queue in one swap (I/O thread only). They still
  // count against the queue's bound until the whole batch is written.
  std::deque<std::string> batch;
  // Bytes of the queue and of the batch, each message with its bookkeeping.
  size_t queuedBytes = 0;
  size_t batchBytes = 0;
  bool writing = false;
  bool kicked = false;  // a WriteNext is posted already
  std::atomic<bool> open{false};  // read without the lock between the messages of a batch
  bool closing = false;
};

std::shared_ptr<WebSocketClient> WebSocketClient::Make(asio::io_context& io, WebSocketUrl url, std::string caFile) {
  return std::shared_ptr<WebSocketClient>(new WebSocketClient(std::make_unique<Impl>(io, std::move(url), caFile)));
}

WebSocketClient::WebSocketClient(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
WebSocketClient::~WebSocketClient() = default;

namespace {
WebSocketClient::ConnectResult Failed(const beast::error_code& ec) {
  using F = WebSocketClient::Failure;
  return {ec == beast::error::timeout ? F::Timeout : F::WebSocket, ec.message()};
}
}  // namespace

void WebSocketClient::Connect(std::chrono::milliseconds timeout, std::function<void(ConnectResult)> done) {
  auto self = shared_from_this();
  auto finish = std::make_shared<std::function<void(ConnectResult)>>(std::move(done));
  Impl& impl = *_impl;
  impl.With([&](auto& ws) { beast::get_lowest_layer(ws).expires_after(timeout); });
  impl.resolver.async_resolve(
      impl.url.host, impl.url.port, [this, self, finish](beast::error_code ec, tcp::resolver::results_type results) {
        if (ec) return (*finish)(Failed(ec));
        _impl->With([&](auto& ws) {
          using S = std::decay_t<decltype(ws)>;
          beast::get_lowest_layer(ws).async_connect(
              results, [this, self, finish, &ws](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return (*finish)(Failed(ec));
                // Writes are gathered here already: the kernel holding them back only adds delay.
                beast::error_code ignored;
                beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
                auto handshake = [this, self, finish, &ws] {
                  ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
                    req.set(beast::http::field::user_agent, "brask");
                  }));
                  ws.read_message_max(kMaxMessage);
                  ws.async_handshake(_impl->url.host, _impl->url.target, [this, self, finish, &ws](beast::error_code ec) {
                    if (ec) return (*finish)(Failed(ec));
                    // The time-out covered the connect only; the open channel has none.
                    beast::get_lowest_layer(ws).expires_never();
                    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
                    {
                      std::lock_guard lk(_impl->mu);
                      _impl->open = !_impl->closing;
                    }
                    (*finish)({});
                    WriteNext();
                  });
                };
                if constexpr (std::is_same_v<S, TlsStream>) {
                  auto& tls = ws.next_layer().next_layer();
                  if (!SSL_set_tlsext_host_name(tls.native_handle(), _impl->url.host.c_str())) {
                    return (*finish)({Failure::WebSocket, "cannot set the TLS server name"});
                  }
                  tls.set_verify_callback(asio::ssl::host_name_verification(_impl->url.host));
                  tls.async_handshake(asio::ssl::stream_base::client, [finish, handshake](beast::error_code ec) {
                    if (ec) return (*finish)(Failed(ec));
                    handshake();
                  });
                } else {
                  handshake();
                }
              });
        });
      });
}

void WebSocketClient::StartReceive(Handlers handlers) {
  auto self = shared_from_this();
  _impl->handlers = std::move(handlers);
  asio::post(_impl->resolver.get_executor(), [this, self] { ReadNext(); });
}

void WebSocketClient::ReadNext() {
  auto self = shared_from_this();
  _impl->With([&](auto& ws) {
    ws.async_read(_impl->readBuffer, [this, self, &ws](beast::error_code ec, size_t) {
      if (ec) {
        bool closing;
        {
          std::lock_guard lk(_impl->mu);
          closing = _impl->closing;
          _impl->open = false;
        }
        if (closing || ec == asio::error::operation_aborted) return;
        if (_impl->handlers.onReceiveError) _impl->handlers.onReceiveError(ec.message());
        // A message past the limit leaves the stream unusable: close it.
        if (ec == websocket::error::message_too_big) Close();
        return;
      }
      const bool text = ws.got_text();
      std::string message = beast::buffers_to_string(_impl->readBuffer.data());
      _impl->readBuffer.consume(_impl->readBuffer.size());
      if (text && _impl->handlers.onMessage) _impl->handlers.onMessage(std::move(message));
      ReadNext();
    });
  });
}

namespace {
// What a queued message costs beyond its bytes: many tiny ones are bounded too.
constexpr size_t kPerMessage = 64;
size_t Cost(size_t bytes) { return bytes + kPerMessage; }
}  // namespace

bool WebSocketClient::HasRoomFor(size_t bytes) const {
  std::lock_guard lk(_impl->mu);
  return bytes <= kMaxMessage && _impl->queuedBytes + _impl->batchBytes + Cost(bytes) <= kMaxQueuedBytes;
}

bool WebSocketClient::Send(std::string text) {
  bool kick;
  {
    std::lock_guard lk(_impl->mu);
    if (_impl->closing || text.size() > kMaxMessage) return false;
    if (_impl->queuedBytes + _impl->batchBytes + Cost(text.size()) > kMaxQueuedBytes) return false;
    _impl->queuedBytes += Cost(text.size());
    _impl->sendQueue.push_back(std::move(text));
    // A write in flight takes the next messages itself when it ends: no wake-up needed then.
    kick = !_impl->writing && !_impl->kicked;
    if (kick) _impl->kicked = true;
  }
  if (kick) asio::post(_impl->resolver.get_executor(), [this, self = shared_from_this()] { WriteNext(); });
  return true;
}

bool WebSocketClient::TakeBatch() {
  Impl& impl = *_impl;
  std::lock_guard lk(impl.mu);
  impl.kicked = false;
  impl.batch.clear();
  impl.batchBytes = 0;
  if (!impl.open || impl.sendQueue.empty()) {
    impl.writing = false;
    return false;
  }
  // The whole queue in one swap: other threads keep queueing into the emptied one meanwhile.
  impl.writing = true;
  impl.batch.swap(impl.sendQueue);
  impl.batchBytes = std::exchange(impl.queuedBytes, 0);
  return true;
}

void WebSocketClient::WriteNext() {
  {
    std::lock_guard lk(_impl->mu);
    if (_impl->writing) {
      _impl->kicked = false;
      return;
    }
  }
  if (!TakeBatch()) return;
  _impl->With([](auto& ws) { ws.next_layer().Hold(); });
  WriteBatch();
}

void WebSocketClient::WriteBatch() {
  auto self = shared_from_this();
  _impl->With([&](auto& ws) {
    ws.text(true);
    ws.async_write(asio::buffer(_impl->batch.front()), [this, self](beast::error_code ec, size_t) {
      Impl& impl = *_impl;
      if (ec) {
        _impl->With([](auto& ws) { ws.next_layer().Release(); });
        std::string failed = std::move(impl.batch.front());
        {
          std::lock_guard lk(impl.mu);
          impl.writing = false;
          impl.batch.clear();
          impl.sendQueue.clear();
          impl.queuedBytes = impl.batchBytes = 0;
          impl.open = false;
        }
        if (ec != asio::error::operation_aborted && impl.handlers.onSendError)
          impl.handlers.onSendError(ec.message(), failed);
        return;
      }
      impl.batch.pop_front();
      // The next message of the batch goes out from here, without a trip through the queue.
      if (!impl.batch.empty() && impl.open.load()) return WriteBatch();
      if (TakeBatch()) return WriteBatch();
      _impl->With([](auto& ws) { ws.next_layer().Release(); });
    });
  });
}

void WebSocketClient::Close() {
  auto self = shared_from_this();
  {
    std::lock_guard lk(_impl->mu);
    if (_impl->closing) return;
    _impl->closing = true;
  }
  asio::post(_impl->resolver.get_executor(), [this, self] {
    _impl->resolver.cancel();
    bool wasOpen;
    {
      std::lock_guard lk(_impl->mu);
      wasOpen = _impl->open;
      _impl->open = false;
    }
    _impl->With([&](auto& ws) {
      if (!wasOpen) {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        return;
      }
      // Nothing waits for the close; a peer that never answers it is cut off by the stream's
      // handshake time-out. The close frame must not wait in a held batch: its answer would
      // never come. Nothing holds again once the stream is no longer open.
      ws.next_layer().Release();
      ws.async_close(websocket::close_reason(websocket::close_code::normal, "Closing the connection."),
                     [self](beast::error_code) {});
    });
  });
}

}  // namespace Wexa::Brask
