// Hot update end to end: `brask run` of a packed game updates itself from a real HTTP server,
// and its next start loads the updated bundle through the folder redirection.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/brask_process.h"
#include "tests/support/http_test_server.h"

namespace fs = std::filesystem;
using namespace brask_test;

namespace {

// Game script for both HotUpdateRun runs. It prints the bundled version, then quits at once when
// UPDATE_BASE is unset; with it set, it checks for an update and starts the download on code 1.
// Code 4 and codes from 101 up end the run. The 20-second limit in update() ends a run whose final
// event never comes, so the test fails on its event checks instead of hanging.
const char* kMain = R"(
local U = CS.Wexa.Brask.AssetUpdateManager
local assets = CS.Wexa.Brask.Singleton(CS.Wexa.Brask.AssetManager).Instance
local started = 0
function start()
  started = CS.Engine.Time.realtimeSinceStartup
  local v = assets:LoadAssetSync("data/version.txt")
  print("version " .. (v and v.text or "missing"))
  assets:ReleaseAsset("data/version.txt", 1)
  local base = os.getenv("UPDATE_BASE")
  if not base then CS.Engine.Application.Quit() return end
  U.eventCallback = function(code)
    print("event " .. code)
    if code == 1 then print("to download " .. U.downloadCount) U.StartUpdate() end
    if code == 4 or code >= 101 then CS.Engine.Application.Quit() end
  end
  U.CheckUpdate(base)
end
function update()
  if CS.Engine.Time.realtimeSinceStartup - started > 20 then print("gave up") CS.Engine.Application.Quit() end
end
)";

// Packs a one-bundle game whose data/version.txt holds `version`, so the text a run prints tells
// which copy was loaded. It must return void, because ASSERT_* leaves the function with a plain
// return.
void MakeGame(const fs::path& src, const fs::path& out, const std::string& version) {
  WriteFile(src / "main.lua", kMain);
  WriteFile(src / "data/version.txt", version);
  WriteFile(src / "data/same.txt", "unchanged");
  RunResult packed = RunBrask({"pack", src.string(), out.string()});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  // The install package's list and the server's are written by the sample update server.
  RunResult listed = RunCommand({BRASK_UPDATE_SERVER_BIN, out.string(), "--list-only"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  ASSERT_TRUE(fs::exists(out / "aa/md5.bytes"));
}

// The game folder stays at "one" and the server offers "two", so a start that prints "two" can
// only have read it from the data folder.
TEST(HotUpdateRun, AGameUpdatesAndItsNextStartLoadsTheNewBundle) {
  TempDir t;
  MakeGame(t.path() / "src1", t.path() / "game", "one");
  MakeGame(t.path() / "src2", t.path() / "remote", "two");
  HttpTestServer server;
  server.ServeFolder((t.path() / "remote").string());
  const std::string data = (t.path() / "data").string();

  RunResult first = RunBrask({"run", (t.path() / "game").string(), "--data", data}, {{"UPDATE_BASE", server.base()}});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("version one"), std::string::npos) << first.out;
  std::vector<std::string> events = LinesWith(first.out, "event ");
  // Fatal, because front() and back() below need at least one event.
  ASSERT_FALSE(events.empty()) << first.out << first.err;
  EXPECT_EQ(events.front(), "event 1");
  EXPECT_EQ(events.back(), "event 4") << first.out << first.err;
  EXPECT_EQ(events[events.size() - 2], "event 3");
  // Code 2 comes once for each downloaded file: with N of them the script must have printed "to
  // download N", and the whole sequence is 1, N times 2, 3, 4.
  const auto downloads = std::count(events.begin(), events.end(), "event 2");
  EXPECT_GE(downloads, 1);
  EXPECT_NE(first.out.find("to download " + std::to_string(downloads)), std::string::npos);
  EXPECT_TRUE(fs::exists(t.path() / "data/upgrade/aa/md5.bytes"));

  // Without UPDATE_BASE this run never contacts the server; it shows only what the first run
  // installed.
  RunResult second = RunBrask({"run", (t.path() / "game").string(), "--data", data});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("version two"), std::string::npos) << second.out;
}

TEST(HotUpdateRun, ARefusedListChangesNothing) {
  TempDir t;
  MakeGame(t.path() / "src1", t.path() / "game", "one");
  HttpTestServer server;
  // A list naming a key outside the catalog folder.
  const std::string bad = std::string("\x0a\x0d\x0a\x04") + "../x" + "\x12\x05\x0a\x01" + "a" + "\x10\x01";
  // Served with status 200, so the refusal has to come from the list's content and not from a
  // failed transfer.
  server.Route("/aa/md5.bytes", Answer(200, bad));
  const std::string data = (t.path() / "data").string();
  RunResult run = RunBrask({"run", (t.path() / "game").string(), "--data", data}, {{"UPDATE_BASE", server.base()}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Comparing the whole list also proves that code 1 never came, so StartUpdate was not called.
  EXPECT_EQ(LinesWith(run.out, "event "), std::vector<std::string>{"event 101"}) << run.out;
  EXPECT_FALSE(fs::exists(t.path() / "data/download/aa/md5.bytes"));
  // Where "../x" would land if it were joined to the data folder.
  EXPECT_FALSE(fs::exists(t.path() / "x"));
}

// The sample update server as a process of its own; the port it picked is read from its output.
class UpdateServer {
 public:
  // Starts the server with its standard output on a pipe and blocks until it reports its port. The
  // parent closes its own write end first, so a server that exits early gives end of file here
  // rather than a wait without end; port() then stays 0, which the caller has to check.
  explicit UpdateServer(const fs::path& dir) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::execl(BRASK_UPDATE_SERVER_BIN, BRASK_UPDATE_SERVER_BIN, dir.c_str(), "--port", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The stream takes over the descriptor, so the destructor's fclose closes both.
    out_ = ::fdopen(fds[0], "r");
    char line[256];
    while (out_ && std::fgets(line, sizeof line, out_))
      if (std::sscanf(line, "listening on %d", &port_) == 1) break;
  }
  // The guard matters: kill with a pid of -1 would signal every process this user may signal.
  // waitpid then reaps the child so that no zombie remains.
  ~UpdateServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int port_ = 0;
};

// Reads one version file from each of two bundles, so a half-installed update would show as
// "versions one two" or "versions two one".
const char* kTwoBundles = R"(
local U = CS.Wexa.Brask.AssetUpdateManager
local assets = CS.Wexa.Brask.Singleton(CS.Wexa.Brask.AssetManager).Instance
local function read(path)
  local v = assets:LoadAssetSync(path)
  local text = v and v.text or "missing"
  assets:ReleaseAsset(path, 1)
  return text
end
function start()
  print("versions " .. read("data/version.txt") .. " " .. read("more/version.txt"))
  local base = os.getenv("UPDATE_BASE")
  if not base then CS.Engine.Application.Quit() return end
  U.eventCallback = function(code)
    print("event " .. code)
    if code == 1 then print("to download " .. U.downloadCount) U.StartUpdate() end
    if code == 4 or code >= 101 then CS.Engine.Application.Quit() end
  end
  U.CheckUpdate(base)
end
)";

// Both files get the same version, so a consistent game prints the same word twice.
void MakeTwoBundleGame(const fs::path& src, const fs::path& out, const std::string& version) {
  WriteFile(src / "main.lua", kTwoBundles);
  WriteFile(src / "data/version.txt", version);
  WriteFile(src / "more/version.txt", version);
  ASSERT_EQ(RunBrask({"pack", src.string(), out.string()}).exitCode, 0);
  ASSERT_EQ(RunCommand({BRASK_UPDATE_SERVER_BIN, out.string(), "--list-only"}).exitCode, 0);
}

// An install stopped by a bundle that cannot be moved (the other may be in already: bundles go in
// the order their downloads finished) leaves the running game with a mixture; no start sees one: it is undone while the move keeps failing, and
// finished from the kept files once the move works again.
TEST(HotUpdateRun, AnInterruptedInstallIsUndoneOrFinishedBeforeTheNextStart) {
  TempDir t;
  MakeTwoBundleGame(t.path() / "src1", t.path() / "game", "one");
  MakeTwoBundleGame(t.path() / "src2", t.path() / "remote", "two");
  UpdateServer server(t.path() / "remote");
  ASSERT_GT(server.port(), 0);
  const std::string data = (t.path() / "data").string();
  // A folder that holds a file stands where more.bundle must go, so a file cannot be renamed onto
  // that path.
  const fs::path obstacle = t.path() / "data/upgrade/aa/Android/more.bundle";
  WriteFile(obstacle / "in the way", "x");
  const std::vector<std::string> run = {"run", (t.path() / "game").string(), "--data", data};

  RunResult first = RunBrask(run, {{"UPDATE_BASE", server.base()}});
  EXPECT_NE(first.out.find("versions one one"), std::string::npos) << first.out;
  EXPECT_EQ(LinesWith(first.out, "event ").back(), "event 103") << first.out << first.err;

  // No server address here: the undo has to happen at start-up, before the script reads its files.
  // data.bundle must be gone from upgrade/ whether or not it had been moved in.
  RunResult undone = RunBrask(run);
  EXPECT_NE(undone.out.find("versions one one"), std::string::npos) << undone.out << undone.err;
  EXPECT_FALSE(fs::exists(t.path() / "data/upgrade/aa/Android/data.bundle"));

  RunResult again = RunBrask(run, {{"UPDATE_BASE", server.base()}});
  EXPECT_EQ(LinesWith(again.out, "event ").back(), "event 103") << again.out << again.err;
  // Nothing is fetched again, yet the install still fails with 103 because the obstacle is still
  // there.
  EXPECT_NE(again.out.find("to download 0"), std::string::npos) << again.out;  // kept, verified
  fs::remove_all(obstacle);

  // Again without a server, so "two two" can come only from the files kept by the earlier runs.
  RunResult finished = RunBrask(run);
  EXPECT_NE(finished.out.find("versions two two"), std::string::npos) << finished.out << finished.err;
  EXPECT_NE(finished.err.find("the install finished"), std::string::npos) << finished.err;
  EXPECT_TRUE(fs::exists(t.path() / "data/upgrade/aa/md5.bytes"));
}

}  // namespace
