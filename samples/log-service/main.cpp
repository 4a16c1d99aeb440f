// A small real-time log service for watching a device live. It accepts a device's WebSocket
// connection (one at a time), matches it at once, and prints every log line it streams. Each
// line typed on standard input is sent to the device as a command (a JSON array, for example
// ["caches.game","sync"] or ["caches.game","read","storage.json"] or ["setting","","","3"]);
// --sync sends the "sync" command right after the match. It needs no terminal: run in the
// background, it takes no commands.
//
//   brask_log_service [--port N] [--sync]
//
// --port 0 picks a free port; the port in use is printed as "listening on PORT". Point a device
// at it with RealTimeLog.RELEASE_HOST = "ws://127.0.0.1:PORT/ssr".
#include <rapidjson/document.h>

#include <csignal>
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

#include "app/command_line.h"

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

const char* const kHelp =
    "usage: brask_log_service [--port N] [--sync]\n"
    "\n"
    "A real-time log service on 127.0.0.1: it matches the device that connects and prints its\n"
    "log lines. Each line typed on standard input is sent to the device as a command (a JSON\n"
    "array, such as [\"caches.game\",\"read\",\"storage.json\"]); run in the background it needs\n"
    "no terminal and takes no commands.\n"
    "\n"
    "options:\n"
    "  --port N      the port to listen on; 0 (the default) picks a free one; the port in use\n"
    "                is printed as \"listening on PORT\"\n"
    "  --sync        send [\"caches.game\",\"sync\"] right after the match\n"
    "  -h, --help    this text\n"
    "      --version the version of brask\n"
    "An option's value may also follow an equals sign: --port=3010. SIGINT or SIGTERM stops it.\n";

int main(int argc, char** argv) {
  const char* const program = "brask_log_service";
  int port = 0;
  bool sync = false;
  std::vector<brask_cli::Arg> args;
  if (auto status = brask_cli::ParseProgramArgs(argc, argv, program, {{"--port", true}, {"--sync", false}}, kHelp, args))
    return *status;
  for (const brask_cli::Arg& a : args) {
    int status = 0;
    if (a.name == "--port") {
      if (!brask_cli::PortValue(program, a, port, status)) return status;
    } else if (a.name == "--sync") {
      sync = true;
    } else {
      return brask_cli::UsageError(program, "unexpected argument '" + a.value + "'");
    }
  }
  // A background job of an interactive shell that reads its terminal is stopped (SIGTTIN): with
  // the signal ignored the read fails instead, and the service goes on without commands.
  std::signal(SIGTTIN, SIG_IGN);
  asio::io_context io;
  tcp::acceptor acceptor(io);
  try {
    acceptor = tcp::acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  } catch (const std::exception& e) {
    std::cerr << program << ": cannot listen on port " << port << ": " << e.what() << std::endl;
    return 1;
  }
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
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](beast::error_code, int) { io.stop(); });
  // Commands from standard input go to the newest device; none when it cannot be read.
  std::thread input([&io, &current] {
    for (std::string line; std::getline(std::cin, line);) {
      if (line.empty()) continue;
      asio::post(io, [&current, line] {
        if (auto d = current.lock()) d->Send(line);
      });
    }
  });
  input.detach();
  io.run();
  return 0;
}
