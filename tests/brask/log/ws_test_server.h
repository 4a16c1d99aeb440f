/*
 * Accepts connections on a loopback port and takes each through an optional TLS handshake, its
 * HTTP upgrade request and the WebSocket accept, then keeps reading messages until an error. The
 * handlers run on the one I/O thread, and a text to send is posted there, so a connection's own
 * state needs no lock. What the test thread reads back is held under a mutex or in atomics. The
 * listener is open when the constructor returns, so a client can use the port at once.
 */
#pragma once
// A scripted WebSocket service on 127.0.0.1 (plain or TLS) for the real-time log tests: it
// records the opening request's target and every text message, and sends what the test asks to
// the newest connection. Runs on its own I/O thread.
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tests/support/http_test_server.h"

namespace logtest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class WsTestServer {
 public:
  explicit WsTestServer(bool tls = false) : _tls(tls), _ssl(asio::ssl::context::tls_server), _acceptor(_io) {
    if (tls) {
      _certs = brask_test::TestCertificates::Make("127.0.0.1");
      _ssl.use_certificate_chain(asio::buffer(_certs.serverCert));
      _ssl.use_private_key(asio::buffer(_certs.serverKey), asio::ssl::context::pem);
    }
    // Port 0 lets the system choose a free port, which port() then reports.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    _acceptor.open(ep.protocol());
    _acceptor.set_option(asio::socket_base::reuse_address(true));
    _acceptor.bind(ep);
    _acceptor.listen();
    // The first accept has to be pending before the thread starts, because run() returns as soon
    // as there is no work.
    Accept();
    _thread = std::thread([this] { _io.run(); });
  }
  ~WsTestServer() {
    asio::post(_io, [this] {
      beast::error_code ec;
      _acceptor.close(ec);
      for (auto& c : _conns) c->Stop();
    });
    _io.stop();
    // The thread uses the members, so it must have ended before they are destroyed.
    _thread.join();
  }

  uint16_t port() const { return _acceptor.local_endpoint().port(); }
  const std::string& caPem() const { return _certs.caCert; }
  // Counts finished WebSocket accepts, not TCP connections: a client that fails the TLS handshake
  // or the upgrade is not included.
  int connections() const { return _connections.load(); }
  // Counts accepted connections whose read ended with any error, whether a proper close or a
  // dropped socket.
  int closes() const { return _closes.load(); }
  std::vector<std::string> targets() const {
    std::lock_guard lk(_mu);
    return _targets;
  }
  std::vector<std::string> received() const {
    std::lock_guard lk(_mu);
    return _received;
  }
  size_t receivedCount() const {
    std::lock_guard lk(_mu);
    return _received.size();
  }
  void ClearReceived() {
    std::lock_guard lk(_mu);
    _received.clear();
  }
  // Sends one text message to the newest connection.
  void Send(std::string text) {
    asio::post(_io, [this, text = std::move(text)]() mutable {
      // With no connection yet the text is dropped. If the newest one is still in its handshake,
      // the text waits in that connection's queue.
      if (!_conns.empty()) _conns.back()->Send(std::move(text));
    });
  }

 private:
  // One client connection. Each pending operation holds `self`, which keeps the stream, the buffer
  // and the queue alive until its handler has run; the captured `w` refers into `ws` and is valid
  // for the same time.
  struct Conn : std::enable_shared_from_this<Conn> {
    using Plain = websocket::stream<beast::tcp_stream>;
    using Tls = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    WsTestServer& server;
    // Starts as monostate because the constructor body picks the stream type; With() skips that
    // state.
    std::variant<std::monostate, Plain, Tls> ws;
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> request;
    std::deque<std::string> out;
    bool writing = false;
    bool accepted = false;  // writes wait for the accept: its own write may still be finishing

    Conn(WsTestServer& s, tcp::socket socket) : server(s) {
      if (s._tls) ws.emplace<Tls>(std::move(socket), s._ssl);
      else ws.emplace<Plain>(std::move(socket));
    }
    template <class F>
    void With(F&& f) {
      std::visit([&](auto& w) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(w)>, std::monostate>) f(w);
      }, ws);
    }
    void Start() {
      auto self = shared_from_this();
      With([&](auto& w) {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, Tls>) {
          w.next_layer().async_handshake(asio::ssl::stream_base::server, [self, &w](beast::error_code ec) {
            if (!ec) self->ReadRequest(w);
          });
        } else {
          ReadRequest(w);
        }
      });
    }
    template <class W>
    void ReadRequest(W& w) {
      auto self = shared_from_this();
      // The request is read here rather than by the WebSocket layer, so that its target can be
      // recorded before it is passed to async_accept.
      beast::http::async_read(w.next_layer(), buffer, request, [self, &w](beast::error_code ec, size_t) {
        if (ec) return;
        {
          std::lock_guard lk(self->server._mu);
          self->server._targets.push_back(std::string(self->request.target()));
        }
        // 8 MiB, or 8388608 bytes. A longer message fails the read and so counts as a close.
        w.read_message_max(8 << 20);
        w.async_accept(self->request, [self, &w](beast::error_code ec) {
          if (ec) return;
          ++self->server._connections;
          self->accepted = true;
          // Sends what was queued while the handshake was still running.
          self->WriteNext();
          self->Read(w);
        });
      });
    }
    template <class W>
    void Read(W& w) {
      auto self = shared_from_this();
      // async_read appends to the buffer, so without this each recorded text would begin with the
      // ones before it.
      buffer.consume(buffer.size());
      w.async_read(buffer, [self, &w](beast::error_code ec, size_t) {
        if (ec) {
          ++self->server._closes;
          return;
        }
        {
          std::lock_guard lk(self->server._mu);
          self->server._received.push_back(beast::buffers_to_string(self->buffer.data()));
        }
        self->Read(w);
      });
    }
    void Send(std::string text) {
      out.push_back(std::move(text));
      WriteNext();
    }
    void WriteNext() {
      // A WebSocket stream allows one write at a time. Later texts wait in `out`, and the
      // completion handler starts the next.
      if (!accepted || writing || out.empty()) return;
      writing = true;
      auto self = shared_from_this();
      With([&](auto& w) {
        w.text(true);
        // The write refers to the string in place, so it is popped only after completion. Adding
        // to the back of a deque does not move it.
        w.async_write(asio::buffer(out.front()), [self](beast::error_code ec, size_t) {
          self->writing = false;
          if (ec) return;
          self->out.pop_front();
          self->WriteNext();
        });
      });
    }
    void Stop() {
      With([](auto& w) {
        beast::error_code ec;
        // Closes the TCP socket without a WebSocket close handshake; pending operations then
        // finish with an error.
        beast::get_lowest_layer(w).socket().close(ec);
      });
    }
  };

  void Accept() {
    _acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto c = std::make_shared<Conn>(*this, std::move(socket));
      // Appending keeps the newest connection at the back, where Send() looks for it.
      _conns.push_back(c);
      c->Start();
      Accept();
    });
  }

  bool _tls;
  brask_test::TestCertificates _certs;
  // Declared before the acceptor that is built on it. Members are destroyed in reverse order, so
  // it also outlives the acceptor and the connections.
  asio::io_context _io;
  asio::ssl::context _ssl;
  tcp::acceptor _acceptor;
  std::vector<std::shared_ptr<Conn>> _conns;
  std::thread _thread;
  // Guards `_targets` and `_received`, which the I/O thread fills and the test thread copies.
  mutable std::mutex _mu;
  std::vector<std::string> _targets;
  std::vector<std::string> _received;
  std::atomic<int> _connections{0};
  std::atomic<int> _closes{0};
};

}  // namespace logtest
