#pragma once
// An in-process scripted TCP server on 127.0.0.1 for the networking tests. It accepts every
// connection, records what each one receives, and sends, echoes or closes on request. All
// socket work runs on its own thread; the test thread only posts requests and reads copies.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <utility>  // before Asio: its coroutine support uses std::exchange without it

#include <boost/asio.hpp>

#include "engine/core/engine.h"

namespace nettest {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class LoopbackServer {
 public:
  struct Options {
    bool echo = false;                       // write back every byte received
    std::vector<uint8_t> greeting;           // sent to every new connection
    int backlog = asio::socket_base::max_listen_connections;
    bool accept = true;                      // false: leave connections in the backlog
    bool read = true;                        // false: read nothing until StartReading

    Options& Echo() { return echo = true, *this; }
    Options& NeverRead() { return read = false, *this; }
    Options& Greet(std::vector<uint8_t> g) { return greeting = std::move(g), *this; }
    Options& NeverAccept(int b) { return backlog = b, accept = false, *this; }
  };
  static Options With() { return Options{}; }

  LoopbackServer() : LoopbackServer(Options{}) {}
  explicit LoopbackServer(Options o) : opts_(std::move(o)), acceptor_(io_) {
    tcp::endpoint ep(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(ep.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(ep);
    acceptor_.listen(opts_.backlog);
    port_ = acceptor_.local_endpoint().port();
    if (opts_.accept) DoAccept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LoopbackServer() {
    work_.reset();
    io_.stop();
    thread_.join();
  }

  uint16_t port() const { return port_; }
  int connections() const {
    std::lock_guard lk(mu_);
    return int(conns_.size());
  }

  // Sends to connection `index` (-1: the latest).
  void Send(std::vector<uint8_t> bytes, int index = -1) {
    asio::post(io_, [this, b = std::move(bytes), index]() mutable {
      if (auto c = Pick(index)) Queue(c, std::move(b));
    });
  }
  // Sends `count` chunks to connection `index`, one after the other; `fill(i, buf)` writes chunk
  // i into one buffer that is reused, so a long stream costs no memory of its own.
  void Stream(size_t count, std::function<void(size_t, std::vector<uint8_t>&)> fill, int index = -1) {
    asio::post(io_, [this, count, fill = std::move(fill), index]() mutable {
      auto st = std::make_shared<StreamState>();
      st->conn = Pick(index);
      st->count = count;
      st->fill = std::move(fill);
      if (st->conn) StreamNext(st);
    });
  }
  // Closes connection `index` once everything sent to it so far has gone out.
  void Close(int index = -1) {
    asio::post(io_, [this, index] {
      if (auto c = Pick(index)) {
        c->closeAfterWrite = true;
        if (c->out.empty()) Shut(c);
      }
    });
  }
  // Starts reading on every connection (after NeverRead).
  void StartReading() {
    asio::post(io_, [this] {
      opts_.read = true;
      std::vector<std::shared_ptr<Conn>> all;
      {
        std::lock_guard lk(mu_);
        all = conns_;
      }
      for (auto& c : all) Read(c);
    });
  }
  std::vector<uint8_t> Received(int index = -1) const {
    std::lock_guard lk(mu_);
    auto c = PickLocked(index);
    return c ? c->received : std::vector<uint8_t>{};
  }
  size_t ReceivedSize(int index = -1) const {
    std::lock_guard lk(mu_);
    auto c = PickLocked(index);
    return c ? c->received.size() : 0;
  }
  bool PeerClosed(int index = -1) const {
    std::lock_guard lk(mu_);
    auto c = PickLocked(index);
    return c && c->peerClosed;
  }

 private:
  struct Conn {
    explicit Conn(tcp::socket s) : sock(std::move(s)) {}
    tcp::socket sock;
    uint8_t chunk[65536];
    std::vector<uint8_t> received;  // guarded by mu_
    bool peerClosed = false;        // guarded by mu_
    std::deque<std::vector<uint8_t>> out;
    bool closeAfterWrite = false;
  };

  struct StreamState {
    std::shared_ptr<Conn> conn;
    size_t count = 0, next = 0;
    std::function<void(size_t, std::vector<uint8_t>&)> fill;
    std::vector<uint8_t> buf;
  };
  void StreamNext(const std::shared_ptr<StreamState>& st) {
    if (st->next == st->count) return;
    st->fill(st->next++, st->buf);
    asio::async_write(st->conn->sock, asio::buffer(st->buf), [this, st](boost::system::error_code ec, size_t) {
      if (!ec) StreamNext(st);
    });
  }

  std::shared_ptr<Conn> PickLocked(int index) const {
    if (conns_.empty()) return nullptr;
    if (index < 0) return conns_.back();
    return index < int(conns_.size()) ? conns_[size_t(index)] : nullptr;
  }
  std::shared_ptr<Conn> Pick(int index) {
    std::lock_guard lk(mu_);
    return PickLocked(index);
  }

  void DoAccept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
      if (ec) return;
      auto c = std::make_shared<Conn>(std::move(s));
      {
        std::lock_guard lk(mu_);
        conns_.push_back(c);
      }
      if (!opts_.greeting.empty()) Queue(c, opts_.greeting);
      if (opts_.read) Read(c);
      DoAccept();
    });
  }
  void Read(const std::shared_ptr<Conn>& c) {
    c->sock.async_read_some(asio::buffer(c->chunk), [this, c](boost::system::error_code ec, size_t n) {
      if (ec) {
        std::lock_guard lk(mu_);
        c->peerClosed = true;
        return;
      }
      {
        std::lock_guard lk(mu_);
        c->received.insert(c->received.end(), c->chunk, c->chunk + n);
      }
      if (opts_.echo) Queue(c, std::vector<uint8_t>(c->chunk, c->chunk + n));
      Read(c);
    });
  }
  void Queue(const std::shared_ptr<Conn>& c, std::vector<uint8_t> b) {
    c->out.push_back(std::move(b));
    if (c->out.size() == 1) Write(c);
  }
  void Write(const std::shared_ptr<Conn>& c) {
    asio::async_write(c->sock, asio::buffer(c->out.front()), [this, c](boost::system::error_code ec, size_t) {
      if (ec) return;
      c->out.pop_front();
      if (!c->out.empty()) return Write(c);
      if (c->closeAfterWrite) Shut(c);
    });
  }
  void Shut(const std::shared_ptr<Conn>& c) {
    boost::system::error_code ignored;
    c->sock.shutdown(tcp::socket::shutdown_both, ignored);
    c->sock.close(ignored);
  }

  Options opts_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Conn>> conns_;
  std::thread thread_;
};

// Steps engine frames (running `perFrame` after each) until `done` holds or a generous real-time
// cap passes. Answers whether `done` held.
inline bool StepUntil(engine::Engine& e, const std::function<bool()>& done, const std::function<void()>& perFrame = {},
                      std::chrono::seconds cap = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + cap;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    e.Step(0.016f);
    if (perFrame) perFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Waits in real time, without engine frames.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds cap = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + cap;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A client's connect can complete before the server has accepted it, and what the server sends
// or closes before its accept goes nowhere: wait for the accept after a connect.
inline bool WaitForAccept(const LoopbackServer& server, int connectionsBefore) {
  return WaitUntil([&] { return server.connections() > connectionsBefore; });
}

}  // namespace nettest
