// A small game server for local play and tests. It speaks the client's frame format: every
// message is answered with an echo of its id, client sequence number and body, carrying the
// server's own sequence numbers. With a key table (--keys) it switches the client's scrambling
// on with a 10101 frame after the first message and descrambles what it receives.
//
// It takes client frames up to the client's own send limit (8 MiB); an echo that would exceed
// what the client reads (1 MiB frames) goes back without its body. What it queues for a client
// that does not read is bounded: past 8 MiB it stops reading from that client until half of
// the queue has gone out.
//
//   brask_sample_server [--port N] [--keys FILE]
//
// --port 0 (the default) picks a free port; the port in use is printed as "listening on PORT".
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <utility>  // before Asio: its coroutine support uses std::exchange without it

#include <boost/asio.hpp>

#include "app/command_line.h"
#include "brask/net/frame_reader.h"
#include "brask/net/proto_writer.h"
#include "brask/net/protoxs.h"
#include "brask/net/tcp_session.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace Wexa::Brask;

namespace {

constexpr uint32_t kScrambleSwitchProto = 10101;
// The largest frame a client sends: its send queue's default limit.
constexpr uint32_t kMaxClientFrame = uint32_t(TcpSession::kDefaultSendQueueLimit);
// Bytes queued for one client before the server stops reading from it.
constexpr size_t kMaxQueuedBytes = size_t(8) << 20;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket s, const ProtoxsTable* keys) : sock_(std::move(s)), keys_(keys) {}
  void Start() { Read(); }

 private:
  void Read() {
    auto self = shared_from_this();
    sock_.async_read_some(asio::buffer(chunk_), [this, self](boost::system::error_code ec, size_t n) {
      if (ec) return;
      pending_.insert(pending_.end(), chunk_, chunk_ + n);
      if (!ParseAll()) return;
      // A client that does not read its answers gets no more until they have gone out.
      if (queuedBytes_ > kMaxQueuedBytes) {
        readPaused_ = true;
        return;
      }
      Read();
    });
  }

  // Answers every whole frame; false when the stream is invalid (the connection is dropped).
  bool ParseAll() {
    size_t pos = 0;
    for (;;) {
      FrameParse p = ParseFrame(std::span<const uint8_t>(pending_).subspan(pos), kMaxClientFrame);
      if (p.status == FrameStatus::Invalid) {
        std::cerr << "invalid frame length " << int32_t(p.length) << ", closing\n";
        boost::system::error_code ignored;
        sock_.close(ignored);
        return false;
      }
      if (p.status == FrameStatus::NeedMore) break;
      Answer(p.frame);
      pos += p.length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(pos));
    return true;
  }

  void Answer(const FrameView& f) {
    std::vector<uint8_t> body(f.body.begin(), f.body.end());
    if (keys_ && !DescrambleBody(*keys_, body, f.cseq, f.flag))
      std::cerr << "message " << f.proto << ": flag 0x" << std::hex << f.flag << std::dec << " names no known key\n";
    if (body.size() > kMaxFrameLength - ProtoHeader::HeaderLength) {
      std::cerr << "message " << f.proto << ": body of " << body.size() << " bytes is echoed without it\n";
      body.clear();
    }
    Queue(writer_.write(f.proto, 0, f.cseq, ++sseq_, 0, body));
    if (keys_ && !scrambleSent_) {
      scrambleSent_ = true;
      Queue(writer_.write(kScrambleSwitchProto, 0, 0, ++sseq_, kScrambledFlag));
    }
  }

  void Queue(std::vector<uint8_t> frame) {
    queuedBytes_ += frame.size();
    out_.push_back(std::move(frame));
    if (out_.size() == 1) Write();
  }

  void Write() {
    auto self = shared_from_this();
    asio::async_write(sock_, asio::buffer(out_.front()), [this, self](boost::system::error_code ec, size_t) {
      if (ec) return;
      queuedBytes_ -= out_.front().size();
      out_.pop_front();
      if (!out_.empty()) Write();
      if (readPaused_ && queuedBytes_ <= kMaxQueuedBytes / 2) {
        readPaused_ = false;
        Read();
      }
    });
  }

  tcp::socket sock_;
  const ProtoxsTable* keys_;
  ProtoWriter writer_;
  uint8_t chunk_[65536];
  std::vector<uint8_t> pending_;
  std::deque<std::vector<uint8_t>> out_;
  size_t queuedBytes_ = 0;
  bool readPaused_ = false;
  uint32_t sseq_ = 0;
  bool scrambleSent_ = false;
};

void Accept(tcp::acceptor& acceptor, const ProtoxsTable* keys) {
  acceptor.async_accept([&acceptor, keys](boost::system::error_code ec, tcp::socket s) {
    if (!ec) {
      s.set_option(tcp::no_delay(true));
      std::make_shared<Session>(std::move(s), keys)->Start();
    }
    Accept(acceptor, keys);
  });
}

const char* const kHelp =
    "usage: brask_sample_server [--port N] [--keys FILE]\n"
    "\n"
    "A small game server on 127.0.0.1 that speaks the client's frame format and answers every\n"
    "message with an echo of its id, client sequence number and body.\n"
    "\n"
    "options:\n"
    "  --port N      the port to listen on; 0 (the default) picks a free one; the port in use\n"
    "                is printed as \"listening on PORT\"\n"
    "  --keys FILE   a scramble key table: scrambling is switched on after the first message\n"
    "  -h, --help    this text\n"
    "      --version the version of brask\n"
    "An option's value may also follow an equals sign: --port=3000. SIGINT or SIGTERM stops it.\n";

}  // namespace

int main(int argc, char** argv) {
  const char* const program = "brask_sample_server";
  int port = 0;
  std::string keysPath;
  std::vector<brask_cli::Arg> args;
  if (auto status = brask_cli::ParseProgramArgs(argc, argv, program, {{"--port", true}, {"--keys", true}}, kHelp, args))
    return *status;
  for (const brask_cli::Arg& a : args) {
    int status = 0;
    if (a.name == "--port") {
      if (!brask_cli::PortValue(program, a, port, status)) return status;
    } else if (a.name == "--keys") {
      keysPath = a.value;
    } else {
      return brask_cli::UsageError(program, "unexpected argument '" + a.value + "'");
    }
  }

  std::unique_ptr<ProtoxsTable> keys;
  if (!keysPath.empty()) {
    std::ifstream in(keysPath, std::ios::binary);
    if (!in) {
      std::cerr << "cannot read " << keysPath << "\n";
      return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      keys = std::make_unique<ProtoxsTable>(ParseProtoxs(bytes));
    } catch (const std::exception& e) {
      std::cerr << keysPath << ": " << e.what() << "\n";
      return 1;
    }
  }

  try {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
    std::cout << "listening on " << acceptor.local_endpoint().port() << std::endl;
    Accept(acceptor, keys.get());
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](boost::system::error_code, int) { io.stop(); });
    io.run();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
