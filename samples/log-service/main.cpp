// A small real-time log service for watching a device live. It accepts a device's WebSocket
// connection (one at a time), matches it at once, and prints every log line it streams. Each
// line typed on standard input is sent to the device as a command (a JSON array, for example
// ["caches.game","sync"] or ["caches.game","read","storage.json"] or ["setting","","","3"]);
// --sync sends the "sync" command right after the match.
//
//   brask_log_service [--port N] [--sync]
//
// --port 0 picks a free port; the port in use is printed as "listening on PORT". Point a device
// at it with RealTimeLog.RELEASE_HOST = "ws://127.0.0.1:PORT/ssr".
#include <rapidjson/document.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <utility>  // before Asio: its coroutine support uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// What a device sends, printed readably: log lines as they are, the rest as JSON.
void Print(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (!doc.HasParseError() && doc.IsObject() && doc.HasMember("type") && doc["type"].IsString() &&
      doc.HasMember("msg") && doc["msg"].IsString()) {
    const std::string type = doc["type"].GetString();
    std::string msg = doc["msg"].GetString();
    if (type.rfind("console.", 0) == 0) {
      if (!msg.empty() && msg.back() == '\n') msg.pop_back();
      std::cout << msg << std::endl;
      return;
    }
  }
  std::cout << text << std::endl;
}

class Device : public std::enable_shared_from_this<Device> {
 public:
  Device(tcp::socket socket, bool sync) : _ws(std::move(socket)), _sync(sync) {}
  void Start() {
    auto self = shared_from_this();
    _ws.read_message_max(1 << 20);
    _ws.async_accept([self](beast::error_code ec) {
      if (ec) return;
      std::cout << "device connected" << std::endl;
      self->Send(R"(["match","match"])");
      if (self->_sync) self->Send(R"(["caches.game","sync"])");
      self->Read();
    });
  }
  void Send(std::string text) {
    _out.push_back(std::move(text));
    if (_out.size() == 1) Write();
  }

 private:
  void Read() {
    auto self = shared_from_this();
    _ws.async_read(_buffer, [self](beast::error_code ec, size_t) {
      if (ec) {
        std::cout << "device gone: " << ec.message() << std::endl;
        return;
      }
      Print(beast::buffers_to_string(self->_buffer.data()));
      self->_buffer.consume(self->_buffer.size());
      self->Read();
    });
  }
  void Write() {
    auto self = shared_from_this();
    _ws.text(true);
    _ws.async_write(asio::buffer(_out.front()), [self](beast::error_code ec, size_t) {
      if (ec) return;
      self->_out.pop_front();
      if (!self->_out.empty()) self->Write();
    });
  }

  websocket::stream<beast::tcp_stream> _ws;
  beast::flat_buffer _buffer;
  std::deque<std::string> _out;
  bool _sync;
};

}  // namespace

int main(int argc, char** argv) {
  unsigned short port = 0;
  bool sync = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = static_cast<unsigned short>(std::atoi(argv[++i]));
    } else if (arg == "--sync") {
      sync = true;
    } else {
      std::cerr << "usage: brask_log_service [--port N] [--sync]" << std::endl;
      return 2;
    }
  }
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  std::cout << "listening on " << acceptor.local_endpoint().port() << std::endl;
  std::weak_ptr<Device> current;
  std::function<void()> accept = [&] {
    acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto device = std::make_shared<Device>(std::move(socket), sync);
      current = device;
      device->Start();
      accept();
    });
  };
  accept();
  // Commands from standard input go to the newest device.
  std::thread input([&] {
    for (std::string line; std::getline(std::cin, line);) {
      if (line.empty()) continue;
      asio::post(io, [&, line] {
        if (auto d = current.lock()) d->Send(line);
      });
    }
  });
  input.detach();
  io.run();
  return 0;
}
