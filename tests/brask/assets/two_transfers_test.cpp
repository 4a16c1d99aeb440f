// Two transfers of one key, against a real server: plain and plain, the static and the dynamic
// queue, an old transfer outliving a reset, and hot update started twice. Each writes its own
// temporary file, so the file published is always the server's.
#include "brask/assets/asset_packet_manager.h"
#include "brask/assets/http_limit_packet_downloader.h"
#include "brask/core/local_storage.h"
#include "hot_update_fixture.h"

namespace hot_update_test {
namespace {

using Wexa::Brask::AssetPacketManager;
using Wexa::Brask::HttpLimitDownloader;

// A body that arrives in pieces, so two transfers of it overlap.
brask_test::HttpRoute Dripping(const std::string& body, int dripMs = 2) {
  auto r = brask_test::Answer(200, body);
  r.dripBytes = 16384;
  r.dripMs = dripMs;
  return r;
}

std::string Body(char c, size_t n) {
  std::string s(n, c);
  for (size_t i = 0; i < n; i += 997) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

struct DownloadsTwoTransfers : HotUpdateFixture {
  int calls = 0, successes = 0;
  AssetDownloadManager::DownloadCallback Count() {
    return [this](bool ok, const std::string&, const std::string&) {
      ++calls;
      successes += ok;
    };
  }
  void NoTemporariesLeft() {
    for (const char* f : {"download", "packet", "packet_download"})
      for (const std::string& file : brask_test::FilesUnder(Data(f))) EXPECT_EQ(file.find(".part"), std::string::npos) << f << "/" << file;
  }
};

TEST_F(DownloadsTwoTransfers, PlainAndPlain) {
  const std::string body = Body('p', 200000);
  server.Route("/b", Dripping(body));
  AssetDownloadManager::DownloadFile(server.url("/b"), "aa/b.bundle", Count(), Md5(body));
  AssetDownloadManager::DownloadFile(server.url("/b"), "aa/b.bundle", Count(), Md5(body));
  AssetDownloadManager::DownloadPacket(server.url("/b"), "aa/b.bundle", Count(), Md5(body), false, 0);
  AssetDownloadManager::DownloadPacket(server.url("/b"), "aa/b.bundle", Count(), Md5(body), true, 1 << 20);
  AssetDownloadManager::DownloadPacket(server.url("/b"), "aa/b.bundle", Count(), Md5(body), true, 1 << 20);
  ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return calls == 5; }));
  EXPECT_EQ(successes, 5);
  EXPECT_EQ(brask_test::ReadFile(Data("download/aa/b.bundle")), body);
  EXPECT_EQ(brask_test::ReadFile(Data("packet/aa/b.bundle")), body);
  NoTemporariesLeft();
}

// The static queue may take a bundle that waits in the dynamic queue; both fetch it.
TEST_F(DownloadsTwoTransfers, StaticAndDynamic) {
  for (bool limit : {false, true}) {
    SCOPED_TRACE(limit);
    fs::remove_all(data);
    engine::AssetCatalog::Get().ResetForTests();
    Wexa::Brask::LocalStorage::ResetState();
    auto& pm = AssetPacketManager::Instance();
    pm.ResetEnv();
    pm.enableLimitDownload = limit;
    pm.curSpeed = 1 << 20;
    pm.staticListLimit = 1;
    pm.dynamicListLimit = 0;  // the dynamic queue holds the key back until its pump runs again
    const std::string key = "aa/Android/shared.bundle", other = "aa/Android/other.bundle";
    const std::string body = Body('s', 400000);
    auto entry = [&](const std::string& k) {
      return "\"" + k + "\":{\"md5\":\"" + Md5(body) + "\",\"sizeB\":" + std::to_string(body.size()) + "}";
    };
    brask_test::WriteFile(fs::path(install) / "aa/miss.md5.txt", "{\"md5\":{" + entry(other) + "," + entry(key) + "}}");
    server.Route("/packet/" + key, Dripping(body));
    server.Route("/packet/" + other, Dripping(body));
    pm.init(server.url("/packet"), true);
    const int before = server.count("/packet/" + key);
    int waiting = 0;
    bool ok = false;
    std::vector<std::string> reports;  // every attempt as it is reported, and the file then
    pm.setDownloadCompleteCB([&](bool success, const std::string& k, const Wexa::Brask::ABInfo&, const std::string& e) {
      if (k != key) return;
      reports.push_back(success ? (brask_test::ReadFile(Data("packet/" + key)) == body ? "whole" : "damaged") : e);
    });
    pm.downloadAB(key, [&](bool b) {
      ++waiting;
      ok = b;
      EXPECT_TRUE(brask_test::ReadFile(Data("packet/" + key)) == body);
    });
    pm.startDownload();
    ASSERT_EQ(pm.staticDownloadingList, std::vector<std::string>{key});
    // The second transfer starts while the first is mid-body.
    ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return server.count("/packet/" + key) > before; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    pm.dynamicListLimit = 10;
    pm.downloadAB(other, nullptr);  // pumps the dynamic queue: the key starts there too
    ASSERT_EQ(pm.dynamicDownloadingList.size(), 2u);
    ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return pm.getMissABCount() == 0 && pm.dynamicDownloadingList.empty(); }));
    Settle();
    EXPECT_EQ(server.count("/packet/" + key) - before, 2);
    // The second success is reported only while another bundle is still missing.
    EXPECT_FALSE(reports.empty());
    for (const std::string& r : reports) EXPECT_EQ(r, "whole");
    EXPECT_EQ(waiting, 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(pm.getMissABCount(), 0);
    EXPECT_EQ(brask_test::ReadFile(Data("packet/" + key)), body);
    NoTemporariesLeft();
    pm.ResetEnv();
  }
}

// A transfer of the old generation ends after the new one of the same key has started: its
// dropped completion removes only its own file.
TEST_F(DownloadsTwoTransfers, BeforeAndAfterAReset) {
  for (bool limit : {false, true}) {
    SCOPED_TRACE(limit);
    const std::string path = limit ? "/limited" : "/plain";
    const std::string body = Body(limit ? 'l' : 'u', 120000);
    server.Route(path, Dripping(body, 5));
    AssetDownloadManager::DownloadPacket(server.url(path), "aa/r.bundle", Count(), Md5(body), limit, 1 << 20);
    ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return server.count(path) == 1; }));
    AssetDownloadManager::ResetEnv();
    calls = successes = 0;
    AssetDownloadManager::DownloadPacket(server.url(path), "aa/r.bundle", Count(), Md5(body), limit, 1 << 20);
    ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return calls == 1; }));
    // Let the old transfer end too.
    ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return AssetDownloadManager::downloadingPacketDownloaderList.empty(); }));
    for (int i = 0; i < 40; ++i) {
      engine.Step(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(server.count(path), 2);
    EXPECT_EQ(brask_test::ReadFile(Data("packet/aa/r.bundle")), body);
    NoTemporariesLeft();
    fs::remove_all(Data("packet"));
  }
}

TEST_F(DownloadsTwoTransfers, HotUpdateStartedTwice) {
  WriteInstall({{"aa/Android/a.bundle", "old"}});
  Files remoteFiles;
  for (int i = 0; i < 6; ++i) remoteFiles.emplace_back("aa/Android/f" + std::to_string(i) + ".bundle", Body(char('0' + i), 100000));
  WriteRemote(remoteFiles);
  for (auto& [key, bytes] : remoteFiles) server.Route("/" + key, Dripping(bytes));
  Check();
  AssetUpdateManager::StartUpdate();
  AssetUpdateManager::CheckUpdate(server.base());
  ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return std::count(events.begin(), events.end(), 1) == 2; }));
  AssetUpdateManager::StartUpdate();
  ASSERT_TRUE(AwaitEvent({4, 102, 103}));
  Settle();
  EXPECT_EQ(std::count(events.begin(), events.end(), 4), 1);
  EXPECT_FALSE(Has(102));
  EXPECT_FALSE(Has(103));
  EXPECT_EQ(std::count(events.begin(), events.end(), 2), 6);
  for (auto& [key, bytes] : remoteFiles) {
    EXPECT_EQ(server.count("/" + key), 1) << key;
    EXPECT_EQ(brask_test::ReadFile(Data("upgrade/" + key)), bytes) << key;
  }
  NoTemporariesLeft();
}

}  // namespace
}  // namespace hot_update_test
