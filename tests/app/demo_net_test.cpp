// The demo against the sample game server, end to end: `brask run` of the staged demo with
// BRASK_DEMO_SERVER pointing at a running brask_sample_server, and at a port nobody serves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/app/brask_process.h"

namespace fs = std::filesystem;
using namespace brask_test;

namespace {

// The sample server as a child process on a free port; stopped (SIGTERM, then reaped) at the end.
class SampleServer {
 public:
  SampleServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl(BRASK_SERVER_BIN, BRASK_SERVER_BIN, "--port", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
    char line[128];
    if (out_ && std::fgets(line, sizeof line, out_)) std::sscanf(line, "listening on %d", &port_);
  }
  ~SampleServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_) std::fclose(out_);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int port_ = 0;
};

// A loopback port that was free a moment ago.
int UnusedPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

class DemoNet : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunBrask({"pack", BRASK_DEMO_DIR, game.string()}).exitCode, 0); }
  // In real time: the demo quits by itself once its exchange is over.
  RunResult Play(const std::string& server) {
    return RunBrask({"run", game.string(), "--data", (tmp.path() / "data").string()}, {{"BRASK_DEMO_SERVER", server}});
  }
  static size_t At(const std::string& text, const std::string& part) { return text.find(part); }

  TempDir tmp;
  fs::path game = tmp.path() / "game";
};

}  // namespace

TEST_F(DemoNet, TheDemoLogsInAndPrintsTheServersEchoes) {
  SampleServer server;
  ASSERT_GT(server.port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  RunResult r = Play(address);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> inOrder = {
      "net: connected to " + address,
      "net: echo of message 1001 (cseq 1, sseq 1): player=demo",
      "net: logged in",
      "net: echo of message 2001 (cseq 2, sseq 2): hello, server",
      "net: echo of message 2001 (cseq 3, sseq 3): how are you?",
      "net: echo of message 2001 (cseq 4, sseq 4): bye for now",
      "net: all echoes received; disconnected",
      "quitting after",
  };
  size_t pos = 0;
  for (const auto& line : inOrder) {
    const size_t at = r.out.find(line, pos);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << r.out;
    pos = at + line.size();
  }
  EXPECT_EQ(LinesWith(r.err, "[Exception]").size(), 0u) << r.err;
  EXPECT_EQ(LinesWith(r.err, "[Error]").size(), 0u) << r.err;
}

TEST_F(DemoNet, WithoutAServerTheDemoSaysSoAndPlaysOn) {
  const std::string address = "127.0.0.1:" + std::to_string(UnusedPort());
  RunResult r = Play(address);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(At(r.out, "net: no game server at " + address + " (ConnectError); playing offline"), std::string::npos) << r.out;
  EXPECT_NE(At(r.out, "quitting after 90 frames"), std::string::npos) << r.out;
  EXPECT_EQ(LinesWith(r.out, "net: echo").size(), 0u) << r.out;
}
