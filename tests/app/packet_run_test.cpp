// Missing bundles end to end: `brask pack --leave-out` builds a package without a group's
// bundle, `brask run` downloads it on demand from a real HTTP server into "packet", and the load
// then succeeds through the folder redirection.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/json_reader.h"
#include "tests/app/brask_process.h"
#include "tests/support/http_test_server.h"

namespace fs = std::filesystem;
using namespace brask_test;

namespace {

// The environment picks the path through start(). With WIFI_ONLY=1 the script calls startDownload
// and quits at once. Otherwise it first tries to load while the bundle is missing, then asks for
// the download, and its callback loads again if that succeeded. When nothing is missing, the early
// load is skipped. The 20 s limit in update() ends a run whose callback never comes.
const char* kMain = R"(
local Brask = CS.Wexa.Brask
local pm = Brask.Singleton(Brask.AssetPacketManager).Instance
local assets = Brask.Singleton(Brask.AssetManager).Instance
local started = 0
local function quit() CS.Engine.Application.Quit() end
local function load()
  local fx = assets:LoadAssetSync("Fx/spark.txt")
  print("effect " .. (fx and fx.text or "missing"))
end
function start()
  started = CS.Engine.Time.realtimeSinceStartup
  pm.onlyDownloadWithWifi = os.getenv("WIFI_ONLY") == "1"
  pm.stateChangeCB = function(code, param) print("state " .. code .. " " .. tostring(param)) end
  pm.abLoadCB = function(path) print("opened " .. path) end
  pm:init(os.getenv("PACKET_BASE") or "", false)
  print("missing " .. pm:getMissABCount() .. " of " .. pm.totalSize .. " bytes")
  print("present " .. tostring(pm:hasResDownloaded("Fx/spark.txt")))
  if pm.onlyDownloadWithWifi then pm:startDownload() quit() return end
  if pm:getMissABCount() > 0 then load() end
  pm:downloadRes("Fx/spark.txt", function(ok)
    print("arrived " .. tostring(ok))
    if ok then load() end
    quit()
  end)
end
function update()
  if CS.Engine.Time.realtimeSinceStartup - started > 20 then print("gave up") quit() end
end
)";

// Member order matters: the paths are built from t, so t must come first. Being declared last, the
// server is destroyed before the folder it serves from.
struct PacketRun : ::testing::Test {
  TempDir t;
  fs::path game = t.path() / "game";
  fs::path packet = t.path() / "game-packet";
  std::string data = (t.path() / "data").string();
  HttpTestServer server;

  void SetUp() override {
    const fs::path src = t.path() / "src";
    WriteFile(src / "main.lua", kMain);
    WriteFile(src / "Fx/spark.txt", "eight sparks");
    // The level given here for the group must come back as downloadLevel 3 in the list of missing
    // bundles.
    WriteFile(src / "brask-pack.json", R"({"levels": {"fx": 3}})");
    RunResult packed = RunBrask({"pack", src.string(), game.string(), "--leave-out", "fx"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
  }
  // Runs within one test share the game and data folders, so a later run sees what an earlier one
  // downloaded.
  RunResult Run(const std::map<std::string, std::string>& env, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"run", game.string(), "--data", data};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBrask(args, env);
  }
};

TEST_F(PacketRun, PackWritesTheListAndMovesTheBundleOut) {
  ASSERT_FALSE(fs::exists(game / "aa/Android/fx.bundle"));
  // The left-out bundle lands beside the package in "game-packet", under the same relative path it
  // would have had inside.
  ASSERT_TRUE(fs::exists(packet / "aa/Android/fx.bundle"));
  rapidjson::Document doc;
  ASSERT_TRUE(engine::ParseJson(doc, ReadFile(game / "aa/miss.md5.txt")));
  const auto& entry = doc["md5"]["aa/Android/fx.bundle"];
  EXPECT_EQ(entry["sizeB"].GetInt64(), static_cast<int64_t>(fs::file_size(packet / "aa/Android/fx.bundle")));
  EXPECT_EQ(entry["downloadLevel"].GetInt(), 3);
  // An MD5 digest is 16 bytes, written as 32 hex digits.
  EXPECT_EQ(std::string(entry["md5"].GetString()).size(), 32u);
  // Leaving out a group that has no bundle must fail the pack, and the message names the bundle
  // path it looked for.
  RunResult bad = RunBrask({"pack", (t.path() / "src").string(), (t.path() / "g2").string(), "--leave-out", "nope"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("no bundle aa/Android/nope.bundle"), std::string::npos) << bad.err;
}

TEST_F(PacketRun, ALeftOutBundleDownloadsOnDemandAndThenLoads) {
  // The packet folder is served as it is, so the request path equals the bundle's path in the
  // package.
  server.ServeFolder(packet.string());
  RunResult r = Run({{"PACKET_BASE", server.base()}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("missing 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("present false"), std::string::npos) << r.out;
  // Before the download the load fails through the redirection: the package lacks the file.
  EXPECT_NE(r.out.find("effect missing"), std::string::npos) << r.out;
  // This error belongs to the early load, made on purpose before the download.
  EXPECT_NE(r.err.find("[Error] the bundle failed"), std::string::npos) << r.err;
  // Code 5 comes with the path of a bundle that arrived; the digest mismatch test expects code 6
  // in its place.
  EXPECT_NE(r.out.find("state 5 aa/Android/fx.bundle"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("arrived true"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("effect eight sparks"), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(fs::exists(fs::path(data) / "packet/aa/Android/fx.bundle"));
  // The launcher attached the manager to the bundle-loaded callback once: one line per open.
  EXPECT_EQ(LinesWith(r.out, "opened " + (fs::path(data) / "packet/aa/Android/fx.bundle").string()).size(), 1u) << r.out;
  // The next start finds nothing missing.
  RunResult again = Run({});
  // This start has neither a server address nor a new pack, so "present true" can rest only on the
  // bundle kept in the data folder.
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("missing 0"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("present true"), std::string::npos) << again.out;
}

TEST_F(PacketRun, ADigestMismatchLeavesNothingInPacket) {
  const fs::path served = t.path() / "served";
  // The right path with other contents: the request succeeds and the digest check has to reject
  // the file.
  WriteFile(served / "aa/Android/fx.bundle", "not the bundle");
  server.ServeFolder(served.string());
  RunResult r = Run({{"PACKET_BASE", server.base()}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("arrived false"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("state 6 aa/Android/fx.bundle"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("md5 Error: "), std::string::npos) << r.err;
  // The rejected file must not stay under its final name, where a later start could take it for
  // the bundle.
  EXPECT_FALSE(fs::exists(fs::path(data) / "packet/aa/Android/fx.bundle"));
}

TEST_F(PacketRun, TheWifiRuleReadsTheNetworkTypeOfTheSdkStandIn) {
  server.ServeFolder(packet.string());
  const fs::path sdk = t.path() / "sdk.json";
  // The script allows downloads only over wifi, and the scripted answer "4g" says there is none.
  WriteFile(sdk, R"({"returns": {"tool_sdk.getNetworkType": "4g"}})");
  RunResult r = Run({{"PACKET_BASE", server.base()}, {"WIFI_ONLY", "1"}}, {"--sdk", sdk.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto states = LinesWith(r.out, "state ");
  // The whole list is compared, so the exact order 2, 7, 1 is required and a further state line
  // would fail as well.
  EXPECT_EQ(states, (std::vector<std::string>{"state 2 nil", "state 7 nil", "state 1 nil"})) << r.out;
  EXPECT_FALSE(fs::exists(fs::path(data) / "packet/aa/Android/fx.bundle"));
}

}  // namespace
