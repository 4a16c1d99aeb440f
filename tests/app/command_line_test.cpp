// The command lines of `brask` and the sample servers: help, version, usage errors, both forms
// of an option's value.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include <boost/asio.hpp>

#include "tests/app/brask_process.h"

namespace fs = std::filesystem;
using namespace brask_test;

namespace {

// One row of the table: a command line and what it must answer. An empty `out` is found in any
// output and so checks nothing, while an empty `err` demands that standard error be empty.
struct CommandCase {
  std::vector<std::string> argv;  // argv[0] is the program's path; "GAME" and "FILE" are replaced
  int exitCode;
  std::string out;  // a part of standard output
  std::string err;  // all of standard error, or its start when it ends in "..."
};

// Named in test listings by its command line, not by its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << fs::path(c.argv[0]).filename().string();
  for (size_t i = 1; i < c.argv.size(); ++i) *os << ' ' << c.argv[i];
}

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// The two lines every usage error ends with: Try("brask run", "missing GAME_DIR") gives "brask
// run: missing GAME_DIR", then "Try 'brask run --help'.", each with its newline.
std::string Try(const std::string& program, const std::string& problem) {
  return program + ": " + problem + "\nTry '" + program + " --help'.\n";
}

// Each case gets its own folder with a tiny game and a plain file, puts their paths in place of
// the placeholders, runs the program and compares status, output and errors.
TEST_P(CommandLine, AnswersAsGnuProgramsDo) {
  TempDir tmp;
  const fs::path game = tmp.path() / "game", file = tmp.path() / "file";
  fs::create_directories(game);
  // The script asks to quit in update(), and the cases that really run a game also give a frame
  // count or expect a failure before it starts.
  WriteFile(game / "main.lua", "function update() CS.Engine.Application.Quit() end");
  WriteFile(file, "not a folder");
  // A copy, since the parameter is const and the paths differ from run to run.
  std::vector<std::string> argv = GetParam().argv;
  for (std::string& a : argv) {
    if (a == "GAME") a = game.string();
    if (a == "FILE") a = file.string();
    // Covers the joined form: "--data=GAME" keeps "--data=" and only its last four characters
    // become the path. "FILE" is replaced only as a whole argument.
    if (a.ends_with("=GAME")) a.replace(a.size() - 4, 4, game.string());
  }
  std::string expectedErr = GetParam().err;
  // The programs print the path they were given, so the expected text needs it too. GAME is left
  // alone here, as it is also part of "GAME_DIR"; rows whose message holds the game's path end in
  // "..." before it.
  for (size_t at; (at = expectedErr.find("FILE")) != std::string::npos;) expectedErr.replace(at, 4, file.string());
  RunResult r = RunCommand(argv);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  EXPECT_NE(r.out.find(GetParam().out), std::string::npos) << r.out;
  // The three dots are cut off and the rest must be the start of standard error. A bare "..."
  // leaves an empty start, which accepts whatever was printed.
  if (expectedErr.ends_with("...")) EXPECT_TRUE(r.err.starts_with(expectedErr.substr(0, expectedErr.size() - 3))) << r.err;
  else EXPECT_EQ(r.err, expectedErr);
}

// Paths of the built programs, set by the build.
const std::string kBrask = BRASK_BIN, kServer = BRASK_SERVER_BIN, kUpdater = BRASK_UPDATE_SERVER_BIN,
                  kLogService = BRASK_LOG_SERVICE_BIN;

// The statuses follow one rule: 0 for help, version and a run that worked, 2 for a command line
// that is wrong in itself, 1 for a well-formed one whose folder or script cannot be used. A new
// row should go at the end of its group with that in mind; the index in test names shifts for the
// rows after it.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        // Help on standard output, status 0, for every command and program.
        CommandCase{{kBrask, "--help"}, 0, "usage: brask <command>", ""},
        CommandCase{{kBrask, "help"}, 0, "usage: brask <command>", ""},
        CommandCase{{kBrask, "run", "--help"}, 0, "usage: brask run GAME_DIR", ""},
        CommandCase{{kBrask, "help", "run"}, 0, "usage: brask run GAME_DIR", ""},
        CommandCase{{kBrask, "pack", "--help"}, 0, "usage: brask pack SRC OUT", ""},
        CommandCase{{kBrask, "help", "pack"}, 0, "usage: brask pack SRC OUT", ""},
        CommandCase{{kServer, "--help"}, 0, "--keys FILE", ""},
        CommandCase{{kUpdater, "-h"}, 0, "--list-only", ""},
        CommandCase{{kLogService, "--help"}, 0, "needs\nno terminal", ""},
        // The version.
        CommandCase{{kBrask, "--version"}, 0, "brask 0.1.0\n", ""},
        CommandCase{{kBrask, "run", "--version"}, 0, "brask 0.1.0\n", ""},
        CommandCase{{kServer, "--version"}, 0, "brask_sample_server 0.1.0\n", ""},
        CommandCase{{kUpdater, "--version"}, 0, "brask_update_server 0.1.0\n", ""},
        CommandCase{{kLogService, "--version"}, 0, "brask_log_service 0.1.0\n", ""},
        // A usage error: one line naming the problem, then where help is.
        CommandCase{{kBrask}, 2, "", Try("brask", "missing command (run or pack)")},
        CommandCase{{kBrask, "play"}, 2, "", Try("brask", "unknown command 'play' (run or pack)")},
        CommandCase{{kBrask, "help", "play"}, 2, "", Try("brask", "no command 'play' (run or pack)")},
        CommandCase{{kBrask, "run"}, 2, "", Try("brask run", "missing GAME_DIR")},
        CommandCase{{kBrask, "run", "GAME", "--frames"}, 2, "", Try("brask run", "option '--frames' needs a value")},
        CommandCase{{kBrask, "run", "GAME", "--frames", "ten"}, 2, "",
                    Try("brask run", "--frames needs a whole number of 0 or more, not 'ten'")},
        CommandCase{{kBrask, "run", "GAME", "--frames=-1"}, 2, "",
                    Try("brask run", "--frames needs a whole number of 0 or more, not '-1'")},
        CommandCase{{kBrask, "run", "GAME", "--dt", "0"}, 2, "",
                    Try("brask run", "--dt needs a number of seconds above 0, not '0'")},
        CommandCase{{kBrask, "run", "GAME", "--platform", "windows"}, 2, "",
                    Try("brask run", "--platform must be android, ios, editor or standalone, not 'windows'")},
        CommandCase{{kBrask, "run", "GAME", "--bogus"}, 2, "", Try("brask run", "unknown option '--bogus'")},
        CommandCase{{kBrask, "run", "GAME", "--bogus=1"}, 2, "", Try("brask run", "unknown option '--bogus'")},
        CommandCase{{kBrask, "run", "GAME", "--start", "editor"}, 2, "",
                    Try("brask run", "--start must be game or story-editor, not 'editor'")},
        CommandCase{{kBrask, "run", "GAME", "--start"}, 2, "", Try("brask run", "option '--start' needs a value")},
        CommandCase{{kBrask, "run", "GAME", "--help=yes"}, 2, "", Try("brask run", "option '--help' takes no value")},
        CommandCase{{kBrask, "run", "GAME", "FILE"}, 2, "", "brask run: only one GAME_DIR, got '..."},
        CommandCase{{kBrask, "pack"}, 2, "", Try("brask pack", "missing SRC and OUT")},
        CommandCase{{kBrask, "pack", "GAME"}, 2, "", "brask pack: missing OUT after SRC '..."},
        CommandCase{{kBrask, "pack", "a", "b", "c"}, 2, "", Try("brask pack", "unexpected argument 'c' after SRC and OUT")},
        CommandCase{{kBrask, "pack", "a", "b", "--leave-out"}, 2, "",
                    Try("brask pack", "option '--leave-out' needs a value")},
        CommandCase{{kBrask, "pack", "a", "b", "--level"}, 2, "", Try("brask pack", "unknown option '--level'")},
        CommandCase{{kServer, "--port", "70000"}, 2, "",
                    Try("brask_sample_server", "--port needs a number from 0 to 65535, not '70000'")},
        CommandCase{{kServer, "extra"}, 2, "", Try("brask_sample_server", "unexpected argument 'extra'")},
        CommandCase{{kUpdater}, 2, "", Try("brask_update_server", "missing DIR")},
        CommandCase{{kUpdater, "a", "--port=x"}, 2, "",
                    Try("brask_update_server", "--port needs a number from 0 to 65535, not 'x'")},
        CommandCase{{kLogService, "--sync=1"}, 2, "", Try("brask_log_service", "option '--sync' takes no value")},
        CommandCase{{kLogService, "--port"}, 2, "", Try("brask_log_service", "option '--port' needs a value")},
        // Both forms of a value; a game folder that cannot be one, said once.
        CommandCase{{kBrask, "run", "GAME", "--frames=5", "--dt=0.5", "--platform=editor", "--data=GAME"}, 0, "", "..."},
        CommandCase{{kBrask, "run", "--frames", "5", "--", "GAME"}, 0, "", "..."},
        CommandCase{{kBrask, "run", "FILE", "--frames", "1"}, 1, "", "brask run: game folder 'FILE' is not a folder\n"},
        CommandCase{{kBrask, "run", "GAME", "--frames", "1", "--sdk", "/nope.json"}, 1, "",
                    "brask run: SDK script '/nope.json': cannot be read\n"}),
    [](const auto& info) {
      // The command line itself, in the letters a test name may hold.
      std::string name = fs::path(info.param.argv[0]).filename().string();
      // Test names allow letters, digits and underscores, so each argument adds '_' and its
      // letters and digits: "--frames=-1" becomes "_frames1".
      for (size_t i = 1; i < info.param.argv.size(); ++i) {
        name += '_';
        for (char c : info.param.argv[i])
          if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      // The index keeps names apart that the filter makes equal: "--help" and "help" both become
      // "_help", but the first two rows end in "_0" and "_1".
      return name + "_" + std::to_string(info.index);
    });

// Run in the background of an interactive shell, the log service has a terminal it may not read.
TEST(LogService, RunsInTheBackgroundOfATerminal) {
  // The test holds the master end of a pseudo-terminal, and O_NOCTTY keeps it from becoming the
  // test's own terminal. grantpt and unlockpt must both come before the other end can be opened.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // Copied at once, because ptsname returns a buffer that a later call may overwrite.
  const std::string slave = ::ptsname(master);
  TempDir tmp;
  const fs::path out = tmp.path() / "out";
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t shell = ::fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    // A session with the terminal, as a shell has; the service goes into a background group.
    ::setsid();
    // Opened after setsid and without O_NOCTTY: a session leader that has no terminal yet gets
    // this one as its controlling terminal. In the other order the service would have no job
    // control to run into.
    int tty = ::open(slave.c_str(), O_RDWR);
    if (tty < 0) ::_exit(127);
    // The service gets a process group of its own that is never made the foreground one. Reading
    // the terminal on its standard input would then raise SIGTTIN, which by default stops the
    // process.
    pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::dup2(tty, 0);
      // Standard output goes to a file the test can poll for the port, while standard input stays
      // the terminal.
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(o, 1);
      ::execl(BRASK_LOG_SERVICE_BIN, BRASK_LOG_SERVICE_BIN, "--port", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (::write(pipeFds[1], &job, sizeof job) != sizeof job) ::_exit(127);
    // Only the shell can reap the service, being its parent. It stays until the service ends, so
    // the test's own wait for the shell covers both.
    int status = 0;
    ::waitpid(job, &status, 0);
    ::_exit(0);
  }
  pid_t job = 0;
  // Blocks until the shell has written the id, so `job` is set before it is used for the signal at
  // the end.
  ASSERT_EQ(::read(pipeFds[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
  std::string port;
  // Polls for up to 5 s, 500 times 10 ms, and stops as soon as a port was found.
  for (int i = 0; i < 500 && port.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string text = ReadFile(out);
    // The newline must be there too, or a half-written number could be taken. In "listening on
    // 4021" the port starts after 13 characters and the newline is at 17, so 17 - 0 - 13 = 4
    // characters are kept.
    if (const size_t at = text.find("listening on "); at != std::string::npos && text.find('\n', at) != std::string::npos)
      port = text.substr(at + 13, text.find('\n', at) - at - 13);
  }
  ASSERT_FALSE(port.empty());
  // Still serving: a connection is taken (a stopped job would not accept it).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket s(io);
  boost::system::error_code ec;
  s.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))}, ec);
  EXPECT_FALSE(ec) << ec.message();
  // Asks for a WebSocket upgrade because the answer has to come from the running service. The
  // kernel alone can complete a connect to a listening socket, even while its process is stopped.
  const std::string upgrade =
      "GET /ssr HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  boost::asio::write(s, boost::asio::buffer(upgrade), ec);
  // Exactly the length of "HTTP/1.1 101", the status that accepts the upgrade. read waits until
  // all 12 bytes are in or an error ends it, and there is no closing zero, so the string below is
  // built with its size.
  char reply[12] = {};
  boost::asio::read(s, boost::asio::buffer(reply), ec);
  EXPECT_EQ(std::string(reply, sizeof reply), "HTTP/1.1 101") << ec.message();
  ::kill(job, SIGTERM);
  int status = 0;
  ::waitpid(shell, &status, 0);
  ::close(master);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
