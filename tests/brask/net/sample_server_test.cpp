// The sample game server (samples/server), run as its own process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <utility>  // before Asio: its coroutine support uses std::exchange without it

#include <boost/asio.hpp>

#include "net_test_util.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace nettest;

namespace {

// Starts the server on a free port; stops it when done.
class SampleServer {
 public:
  SampleServer() {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      execl(BRASK_SAMPLE_SERVER, BRASK_SAMPLE_SERVER, "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    unsigned port = 0;
    if (f && std::fscanf(f, "listening on %u", &port) == 1) port_ = uint16_t(port);
    if (f) std::fclose(f);
  }
  ~SampleServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

std::vector<uint8_t> ReadFrame(tcp::socket& s) {
  std::vector<uint8_t> f(28);
  asio::read(s, asio::buffer(f));
  f.resize(Wexa::Brask::wire::ReadU32(f.data()));
  asio::read(s, asio::buffer(f.data() + 28, f.size() - 28));
  return f;
}

}  // namespace

// A client frame over 1 MiB (the client sends up to its send limit) is taken; its echo comes
// back without the body, which the client could not read.
TEST(NetSampleServer, TakesFramesUpToTheClientsSendLimit) {
  SampleServer server;
  ASSERT_NE(server.port(), 0);
  asio::io_context io;
  tcp::socket s(io);
  s.connect({asio::ip::address_v4::loopback(), server.port()});
  asio::write(s, asio::buffer(MakeFrame(77, 5, 0, 0, std::vector<uint8_t>(3 << 20, 1))));
  asio::write(s, asio::buffer(MakeFrame(78, 6, 0, 0, {1, 2})));
  const auto big = ParseAll(ReadFrame(s));
  const auto small = ParseAll(ReadFrame(s));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].proto, 77u);
  EXPECT_EQ(big[0].cseq, 5u);
  EXPECT_TRUE(big[0].body.empty());
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].body, (std::vector<uint8_t>{1, 2}));
}

// A client that sends and never reads the echoes: the server stops taking its frames once its
// queue for that client is full, instead of growing; everything it took is echoed, in order.
TEST(NetSampleServer, BoundsWhatItQueuesForAClientThatDoesNotRead) {
  SampleServer server;
  ASSERT_NE(server.port(), 0);
  asio::io_context io;
  tcp::socket s(io);
  s.connect({asio::ip::address_v4::loopback(), server.port()});
  s.non_blocking(true);
  const auto frame = [](uint32_t i) { return MakeFrame(1000, i, 0, 0, std::vector<uint8_t>(64 * 1024 - 28, uint8_t(i))); };
  constexpr size_t kFrame = 64 * 1024;
  size_t written = 0;
  uint32_t frames = 0;
  std::vector<uint8_t> cur = frame(0);
  size_t off = 0;
  // Write until the server has taken nothing for a while, or 96 MiB went out.
  for (int idle = 0; idle < 200 && written < (size_t(96) << 20);) {
    boost::system::error_code ec;
    const size_t n = s.write_some(asio::buffer(cur.data() + off, cur.size() - off), ec);
    if (ec == asio::error::would_block) {
      ++idle;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    ASSERT_FALSE(ec) << ec.message();
    idle = 0;
    written += n;
    off += n;
    if (off == cur.size()) {
      cur = frame(++frames);
      off = 0;
    }
  }
  // Kernel buffers both ways and the server's 8 MiB queue: far below what was offered.
  EXPECT_LT(written, size_t(48) << 20);
  // Now read: every whole frame sent is echoed, in order.
  s.non_blocking(false);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto got = ParseAll(ReadFrame(s));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].cseq, i);
    ASSERT_EQ(got[0].body.size(), kFrame - 28);
  }
}
