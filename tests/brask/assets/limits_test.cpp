// What outside data may not do: bodies past their listed size, lists past their limit, sizes
// that overflow a sum, digests that are not texts, keys that are not printable or too long.
#include "brask/assets/asset_packet_manager.h"
#include "brask/assets/transfer_file.h"
#include "brask/core/local_storage.h"
#include "engine/core/log.h"
#include "hot_update_fixture.h"

namespace hot_update_test {
namespace {

using Wexa::Brask::AssetPacketManager;
using Wexa::Brask::BodyLimitFor;

// Feeds oversized or malformed sizes, keys and digests to the hot update and packet downloaders
// through a test server and list files on disk, then checks the error text, the log lines and what
// was left in the data folders. The fixture tests share one AssetPacketManager, a singleton that
// outlives them, so it is reset before and after each. Routes and manager fields are set first,
// then the lists are read, and the engine is stepped until the reports arrive.
struct DownloadsLimits : HotUpdateFixture {
  engine::LogCapture log;
  AssetPacketManager& pm = AssetPacketManager::Instance();
  void SetUp() override {
    HotUpdateFixture::SetUp();
    Wexa::Brask::LocalStorage::ResetState();
    pm.ResetEnv();
  }
  void TearDown() override {
    pm.ResetEnv();
    HotUpdateFixture::TearDown();
  }
  // Takes the entries of the md5 object without its outer braces. The list has to be on disk
  // before init, which fills the manager from it.
  void InitPackets(const std::string& bundlesJson) {
    brask_test::WriteFile(fs::path(install) / "aa/miss.md5.txt", "{\"md5\":{" + bundlesJson + "}}");
    pm.init(server.url("/packet"), true);
  }
};

// For a listed 200,000 bytes the limit is 200,000 + 50,000 + 1,048,576 = 1,298,576.
TEST(DownloadsLimitsRule, AListedSizeMayBePassedByAQuarterAndAMebibyte) {
  EXPECT_EQ(BodyLimitFor(200000), 200000u + 50000u + (1u << 20));
  EXPECT_EQ(BodyLimitFor(std::nullopt), Wexa::Brask::kUnlistedBodyLimit);
  // A listed size of zero counts as no size at all, not as a limit of one mebibyte.
  EXPECT_EQ(BodyLimitFor(0), Wexa::Brask::kUnlistedBodyLimit);
  // The allowance would wrap past 64 bits here and give a tiny limit, so the sum stops at the
  // maximum.
  EXPECT_EQ(BodyLimitFor(UINT64_MAX - 5), UINT64_MAX);
}

// A file listed at 2,000 bytes and served far larger stops early, on every path.
TEST_F(DownloadsLimits, ABodyPastItsListedSizeStops) {
  // 6 MiB is 6,291,456 bytes, well past the 2,000 + 500 + 1,048,576 = 1,051,076 allowed. The
  // digest in each list matches this body, so only its size can fail it.
  const std::string huge(6 << 20, 'h');
  auto chunked = brask_test::Answer(200, huge);
  chunked.dripBytes = 65536;  // no length announced up front is needed: the count stops it
  server.Route("/aa/Android/big.bundle", brask_test::Answer(200, huge));
  server.Route("/packet/aa/Android/p.bundle", chunked);
  server.Route("/packet/aa/Android/q.bundle", chunked);
  // Hot update: the list says 2,000 bytes.
  WriteInstall({});
  MD5Message list;
  (*list.mutable_md5())["aa/Android/big.bundle"].set_md5(Md5(huge));
  (*list.mutable_md5())["aa/Android/big.bundle"].set_sizeb(2000);
  brask_test::WriteFile(fs::path(remote) / "aa/md5.bytes", list.SerializeAsString());
  Check();
  AssetUpdateManager::StartUpdate();
  ASSERT_TRUE(AwaitEvent({102}));
  EXPECT_NE(AssetUpdateManager::errMessage.find("too large"), std::string::npos) << AssetUpdateManager::errMessage;
  // A stopped transfer leaves neither a bundle nor a partial file behind.
  EXPECT_TRUE(brask_test::FilesUnder(Data("download/aa/Android")).empty());
  // Missing bundles, plain and throttled.
  pm.enableLimitDownload = true;
  pm.curSpeed = 1 << 30;
  // Without retries each bundle fails once, which the wait for exactly two errors relies on.
  pm.staticRetryTimes = 0;
  pm.dynamicRetryTimes = 0;
  std::vector<std::string> errors;
  pm.setDownloadCompleteCB([&](bool, const std::string&, const Wexa::Brask::ABInfo&, const std::string& e) { errors.push_back(e); });
  InitPackets("\"aa/Android/p.bundle\":{\"md5\":\"" + Md5(huge) + "\",\"sizeB\":2000},\"aa/Android/q.bundle\":{\"md5\":\"" +
              Md5(huge) + "\",\"sizeB\":2000}");
  pm.downloadAB("aa/Android/p.bundle", nullptr);
  pm.startDownload();
  pm.stopDownload();  // one throttled transfer (q), one plain (p)
  ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return errors.size() == 2; }));
  for (const auto& e : errors) EXPECT_NE(e.find("too large"), std::string::npos) << e;
  EXPECT_TRUE(brask_test::FilesUnder(Data("packet")).empty());
  EXPECT_EQ(brask_test::FilesUnder(Data("packet_download")), std::vector<std::string>{});
}

TEST_F(DownloadsLimits, ListsPastTheirLimitAreRefused) {
  WriteInstall({});
  // One byte over the limit, the smallest list that must be refused.
  const std::string big(size_t(AssetUpdateManager::kMaxListBytes) + 1, '\0');
  server.Route("/aa/md5.bytes", brask_test::Answer(200, big));
  Check();
  EXPECT_EQ(events, std::vector<int>{101});
  EXPECT_NE(AssetUpdateManager::errMessage.find("too large"), std::string::npos) << AssetUpdateManager::errMessage;
  // An installed list past the limit is no list.
  brask_test::WriteFile(Data("upgrade/aa/md5.bytes"), big);
  EXPECT_EQ(AssetUpdateManager::GetLocalMd5(), nullptr);
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Error, "larger than 64 MiB"));
}

TEST_F(DownloadsLimits, MissingBundleListsAreReadSafely) {
  const std::string max = "9223372036854775807";
  // Only a, b and c are kept. The others have a number or null as digest, or a key that JSON
  // decodes to one holding a NUL.
  InitPackets("\"aa/Android/a.bundle\":{\"md5\":\"x\",\"sizeB\":" + max + "},\"aa/Android/b.bundle\":{\"md5\":\"y\",\"sizeB\":" + max +
              "},\"aa/Android/c.bundle\":{\"md5\":\"z\",\"sizeB\":-40},"
              "\"aa/Android/n.bundle\":{\"md5\":12345,\"sizeB\":1},\"aa/Android/o.bundle\":{\"md5\":null,\"sizeB\":1},"
              "\"aa/Android/\\u0000x\":{\"md5\":\"w\"}");
  // Two maximal sizes would overflow the signed sum, so it stays at INT64_MAX, and the -40 takes
  // nothing off it.
  EXPECT_EQ(pm.totalSize, INT64_MAX);
  EXPECT_EQ(pm.getMissABCount(), 3);
  EXPECT_FALSE(pm.missABDict.contains("aa/Android/n.bundle"));  // a digest that is no text is refused
  EXPECT_FALSE(pm.missABDict.contains("aa/Android/o.bundle"));
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Error, "aa/Android/n.bundle\": its md5 is not a text"));
  // The refused key is written printably.
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Error, "aa/Android/\\x00x"));
  // So are keys a script gives.
  pm.downloadRes(std::string("Fx/a\0b", 7), nullptr);
  // The explicit length 5 keeps the NUL inside the key; built from the bare literal, the key would
  // end at "aa/".
  AssetDownloadManager::DownloadPacket(server.url("/p"), std::string("aa/\0p", 5), nullptr, std::nullopt, true, 256);
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Log, "[packet] downloadRes key:Fx/a\\x00b"));
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Log, "[packet]DownloadPacket limit path:aa/\\x00p"));
  // Lets the started transfers finish, so that their log lines are searched for raw NULs too.
  Settle();
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find('\0'), std::string::npos) << line.message;
}

TEST_F(DownloadsLimits, AKeyTooLongForTheFileSystemSaysSo) {
  server.Route("/f", brask_test::Answer(200, "body"));
  std::string error;
  int calls = 0;
  auto cb = [&](bool ok, const std::string&, const std::string& e) {
    ++calls;
    EXPECT_FALSE(ok);
    error = e;
  };
  // Common file systems allow 255 bytes per name. The first key breaks that with a folder, the
  // second with the file itself.
  const std::string longName(300, 'n');
  for (const std::string& key : {"aa/" + longName + "/x.bundle", "aa/" + longName}) {
    SCOPED_TRACE(key.size());
    calls = 0;
    AssetDownloadManager::DownloadFile(server.url("/f"), key, cb, std::nullopt);
    ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return calls == 1; }));
    EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace hot_update_test
