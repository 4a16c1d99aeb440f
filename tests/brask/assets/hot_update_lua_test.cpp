// Hot update as scripts drive it: static fields read and written from Lua, the event callback
// set as a field, and a whole update run from a script.
#include "brask/assets/http_limit_packet_downloader.h"
#include "brask/bindings.h"
#include "engine/core/log.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "hot_update_fixture.h"

namespace hot_update_test {
namespace {

// Adds a Lua environment to the fixture. Scripts and C++ share the managers' static fields, so a
// value set on one side can be checked on the other.
struct HotUpdateLua : HotUpdateFixture {
  std::unique_ptr<engine::script::LuaEnv> env;
  void SetUp() override {
    HotUpdateFixture::SetUp();
    // Binding happens once per process, in the first SetUp; each test then makes its own
    // environment on top of it.
    static const bool bound = [] {
      engine::script::BindEngineCoreOnce();
      BindHttpManager();
      BindAssetDownloadManager();
      BindAssetUpdateManager();
      return true;
    }();
    (void)bound;
    env = std::make_unique<engine::script::LuaEnv>();
  }
  void TearDown() override {
    // The callback is static and may hold a script function, so it is dropped while the
    // environment that function belongs to still exists.
    AssetUpdateManager::eventCallback.reset();
    env.reset();
    HotUpdateFixture::TearDown();
  }
  // Gives the first value a chunk returns, or an empty value when it returns none. Globals such as
  // U stay for later chunks of the same test.
  engine::script::LuaValue Eval(const std::string& chunk) {
    auto r = env->DoString(chunk, "test");
    return r.empty() ? engine::script::LuaValue{} : r[0];
  }
};

TEST_F(HotUpdateLua, StaticFieldsReadAndWrite) {
  Eval("U = CS.Wexa.Brask.AssetUpdateManager\n"
       "U.downloadThread = 2; U.checkMD5 = false; U.errMessage = 'x'; U.updateKeys = {'aa/a', 'aa/b'}");
  EXPECT_EQ(AssetUpdateManager::downloadThread, 2);
  EXPECT_FALSE(AssetUpdateManager::checkMD5);
  EXPECT_EQ(AssetUpdateManager::errMessage, "x");
  EXPECT_EQ(AssetUpdateManager::updateKeys, (std::vector<std::string>{"aa/a", "aa/b"}));
  EXPECT_EQ(Eval("return U.md5FileName").text, "md5.bytes");
  EXPECT_EQ(Eval("return #U.updateKeys").integer, 2);
  EXPECT_EQ(Eval("return U.downloadIndex").integer, 0);
  // What the manager alone keeps cannot be set.
  EXPECT_FALSE(Eval("return pcall(function() U.downloadIndex = 3 end)").boolean);
  // pcall returns its success flag first and Eval keeps just that value, so false means the
  // assignment raised an error in the script.
  EXPECT_FALSE(Eval("return pcall(function() U.md5FileName = 'x' end)").boolean);
  EXPECT_EQ(Eval("return CS.Wexa.Brask.AssetDownloadManager.timeout").integer, 40000);
  EXPECT_EQ(Eval("return CS.Wexa.Brask.HttpLimitDownloader.DEFAULT_DOWNLOAD_SPEED").integer, 40960);
  EXPECT_EQ(Eval("return #CS.Wexa.Brask.HttpLimitDownloader().DEFAULT_BUFFER").integer, 698368);
  EXPECT_EQ(Eval("return CS.Wexa.Brask.VIDEO_POS.STREAMING").integer, 2);
  AssetUpdateManager::checkMD5 = true;
  AssetUpdateManager::updateKeys.clear();
}

// The throttled downloaders' pools as scripts see them, and a downloader handed back: once to
// the free pool, never while it still downloads, nothing for nil.
TEST_F(HotUpdateLua, ScriptsReadThePoolsAndHandFinishedDownloadersBack) {
  auto idle = Wexa::Brask::HttpLimitPacketDownloader::Create();
  idle->downloadPath = "aa/x.bundle";
  auto busy = Wexa::Brask::HttpLimitPacketDownloader::Create();
  busy->downloadHandler->IsDone = false;
  // Lua counts from 1, so list[1] below is idle and list[2] is busy.
  AssetDownloadManager::downloadingPacketDownloaderList = {idle, busy};
  engine::LogCapture log;
  Eval("M = CS.Wexa.Brask.AssetDownloadManager\n"
       "local list = M.downloadingPacketDownloaderList\n"
       "M.ReturnLimitPacketDownloader(list[1]) M.ReturnLimitPacketDownloader(list[1])\n"
       "M.ReturnLimitPacketDownloader(list[2]) M.ReturnLimitPacketDownloader(nil)");
  EXPECT_EQ(Eval("return M.packetDownloaderList[1].downloadPath").text, "aa/x.bundle");
  // One each: the second return of idle added nothing to the free pool, and busy was refused and
  // stayed in its list.
  EXPECT_EQ(Eval("return #M.packetDownloaderList .. ',' .. #M.downloadingPacketDownloaderList").text, "1,1");
  EXPECT_EQ(AssetDownloadManager::packetDownloaderList, std::vector<std::shared_ptr<Wexa::Brask::HttpLimitPacketDownloader>>{idle});
  EXPECT_EQ(AssetDownloadManager::downloadingPacketDownloaderList,
            std::vector<std::shared_ptr<Wexa::Brask::HttpLimitPacketDownloader>>{busy});
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Warning, "is still downloading"));
  busy->downloadHandler->IsDone = true;
  AssetDownloadManager::packetDownloaderList.clear();
  AssetDownloadManager::downloadingPacketDownloaderList.clear();
}

TEST_F(HotUpdateLua, AScriptRunsAnUpdate) {
  // An installed list has to exist, even an empty one, or the check ends with event 104 instead of
  // 1.
  WriteInstall({});
  WriteRemote({{"aa/Android/a.bundle", "a"}});
  // StartUpdate is called from inside the handler for event 1, so the manager must have finished
  // its comparison before raising it. The count is saved there because the counters are cleared
  // after the install.
  Eval("U = CS.Wexa.Brask.AssetUpdateManager; seen = {}\n"
       "U.eventCallback = function(code) seen[#seen + 1] = code\n"
       "  if code == 1 then count = U.downloadCount; U.StartUpdate() end end\n"
       "U.CheckUpdate('" + server.base() + "')");
  // With no event yet, seen[0] is nil and both comparisons are false. Accepting 102 as well ends
  // the wait early when a download fails.
  ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return Eval("return seen[#seen] == 4 or seen[#seen] == 102").boolean; }));
  EXPECT_EQ(Eval("return table.concat(seen, ',')").text, "1,2,3,4");
  EXPECT_EQ(Eval("return count").integer, 1);
  EXPECT_EQ(brask_test::ReadFile(Data("upgrade/aa/Android/a.bundle")), "a");
}

}  // namespace
}  // namespace hot_update_test
