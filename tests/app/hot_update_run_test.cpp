// Hot update end to end: `brask run` of a packed game updates itself from a real HTTP server,
// and its next start loads the updated bundle through the folder redirection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/brask_process.h"
#include "tests/support/http_test_server.h"

namespace fs = std::filesystem;
using namespace brask_test;

namespace {

// Prints the version it loads, and without UPDATE_BASE stops there. Otherwise the event callback
// drives the update: code 1 starts the download, while 4 or anything from 101 up quits. The 20 s
// limit in update() ends a run whose final event never comes.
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

// Packs a small game and adds its integrity list. A failed ASSERT leaves just this helper, not the
// test that called it.
void MakeGame(const fs::path& src, const fs::path& out, const std::string& version) {
  WriteFile(src / "main.lua", kMain);
  WriteFile(src / "data/version.txt", version);
  // same.txt is alike in both builds and version.txt is not, so the two packages differ in part.
  WriteFile(src / "data/same.txt", "unchanged");
  RunResult packed = RunBrask({"pack", src.string(), out.string()});
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  // The install package's list and the server's are written by the sample update server.
  RunResult listed = RunCommand({BRASK_UPDATE_SERVER_BIN, out.string(), "--list-only"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  ASSERT_TRUE(fs::exists(out / "aa/md5.bytes"));
}

TEST(HotUpdateRun, AGameUpdatesAndItsNextStartLoadsTheNewBundle) {
  TempDir t;
  MakeGame(t.path() / "src1", t.path() / "game", "one");
  MakeGame(t.path() / "src2", t.path() / "remote", "two");
  HttpTestServer server;
  server.ServeFolder((t.path() / "remote").string());
  // Both starts share this data folder; that is how the second one finds what the first one
  // downloaded.
  const std::string data = (t.path() / "data").string();

  RunResult first = RunBrask({"run", (t.path() / "game").string(), "--data", data}, {{"UPDATE_BASE", server.base()}});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("version one"), std::string::npos) << first.out;
  std::vector<std::string> events = LinesWith(first.out, "event ");
  ASSERT_FALSE(events.empty()) << first.out << first.err;
  EXPECT_EQ(events.front(), "event 1");
  EXPECT_EQ(events.back(), "event 4") << first.out << first.err;
  EXPECT_EQ(events[events.size() - 2], "event 3");
  const auto downloads = std::count(events.begin(), events.end(), "event 2");
  EXPECT_GE(downloads, 1);
  // The script printed its download count before starting, so it must equal the number of "event
  // 2" lines: two such lines need "to download 2".
  EXPECT_NE(first.out.find("to download " + std::to_string(downloads)), std::string::npos);
  EXPECT_TRUE(fs::exists(t.path() / "data/upgrade/aa/md5.bytes"));

  // With no UPDATE_BASE this start contacts no server, so "version two" can come only from the
  // files stored by the first.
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
  // In the list above, the outer length 13 covers a 6-byte key field and a 7-byte value field. The
  // literal is split before "a" because "\x01a" would be read as a single escape.
  server.Route("/aa/md5.bytes", Answer(200, bad));
  const std::string data = (t.path() / "data").string();
  RunResult run = RunBrask({"run", (t.path() / "game").string(), "--data", data}, {{"UPDATE_BASE", server.base()}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Comparing the whole list also rules out a download event before or after the refusal.
  EXPECT_EQ(LinesWith(run.out, "event "), std::vector<std::string>{"event 101"}) << run.out;
  EXPECT_FALSE(fs::exists(t.path() / "data/download/aa/md5.bytes"));
  // This is where "../x" would land when joined to the data folder.
  EXPECT_FALSE(fs::exists(t.path() / "x"));
}

}  // namespace
