// The missing-bundle download: the list, the records, the two queues and their reports, with
// the downloads recorded and completed by the test.
#include <algorithm>

#include "tests/brask/assets/packet_fixture.h"

namespace packet_test {
namespace {

const std::string K = "aa/Android/k.bundle";
// 1234 bytes, so that the size is easy to recognise in the records and in the state text, where it
// directly follows the key.
const std::string kSize1234(1234, 'k');

TEST_F(PacketFixture, StaticQueueHandsOutByLevelAndReportsEveryLevelAsItRunsOut) {
  // The path falls under a special prefix. Its level is given as 0, unlike the entries with no
  // level at all, and this difference decides whether it is lifted to 1.
  const std::string sp = "aa/Android/art_assets_art/character/hero.bundle";
  WriteList({{"aa/Android/l5a.bundle", "a", 5},
             {"aa/Android/l0.bundle", "p", std::nullopt},
             {sp, "s", 0},
             {"aa/Android/l2.bundle", "c", 2},
             {"aa/Android/l5b.bundle", "b", 5},
             {"aa/Android/battle.bundle", "x", std::nullopt}});
  pm.init("http://packets", false);
  ASSERT_EQ(pm.getMissABCount(), 6);
  EXPECT_EQ(pm.missABDict.find(sp)->level, 1) << "a special prefix lifts level 0 to 1";
  EXPECT_EQ(pm.missABDict.find("aa/Android/l0.bundle")->level, 0) << "no member: stays at 0";
  std::vector<int> reported;
  pm.setPriorityLoadedCB([&](int32_t level) { reported.push_back(level); });
  // One download at a time makes the start order the same as the order in which the queue picks.
  pm.staticListLimit = 1;
  pm.startDownload();
  Drain();
  // Levels run from high to low, and within a level the entry listed last goes first: l5b before
  // l5a, and battle before l0. The special bundle comes after level 2 because it was lifted to 1.
  EXPECT_EQ(started, (std::vector<std::string>{"aa/Android/l5b.bundle", "aa/Android/l5a.bundle", "aa/Android/l2.bundle", sp,
                                               "aa/Android/battle.bundle", "aa/Android/l0.bundle"}));
  // Levels 4 and 3 hold no bundles and are still reported as the queue passes them, so a listener
  // sees an unbroken countdown from 5.
  EXPECT_EQ(reported, (std::vector<int>{5, 4, 3, 2, 1, 0}));
  EXPECT_TRUE(pm.hasDownloadFinish);
  EXPECT_EQ(LocalStorage::GetValue("PACKET_DOWNLOAD_FINISH").value_or(""), "true");
  EXPECT_EQ(StateCodes().back(), 1) << "nothing missing stops the queue";
  EXPECT_EQ(pending.size(), 0u);
}

TEST_F(PacketFixture, StaticDownloadsAreThrottledThreeAtATimeWithTheDigest) {
  WriteList({{"aa/Android/a.bundle", "a", 1}, {"aa/Android/b.bundle", "b", 1}, {"aa/Android/c.bundle", "c", 1},
             {"aa/Android/d.bundle", "d", 1}});
  pm.init("http://packets", false);
  pm.startDownload();
  ASSERT_EQ(pending.size(), 3u);
  // All four bundles share level 1, so the last one listed is taken first.
  EXPECT_EQ(pending[0].url, "http://packets/aa/Android/d.bundle");
  EXPECT_TRUE(pending[0].isLimit);
  EXPECT_EQ(pending[0].speed, 256);
  EXPECT_EQ(pending[0].md5, Md5("d"));
  // Switched off while three downloads are running; the request started after that goes out
  // without a digest.
  pm.enableMD5Check = false;
  CompleteNext(true);
  ASSERT_EQ(pending.size(), 3u) << "a finished download makes room for the next";
  EXPECT_EQ(pending.back().md5, std::nullopt);
}

// One run of a single bundle: how it is requested, how many attempts fail, and the state codes,
// number of fetches and outcome that must follow.
struct RetryCase {
  const char* name;
  bool dynamic;
  int failures;
  std::vector<int> states;
  size_t attempts;
  bool arrived;
};

TEST_F(PacketFixture, RetriesAndCancellationRaiseTheirStatesInOrder) {
  // Code 2 opens the static queue and 1 closes it, 5 accepts a dynamic request, 3 marks an attempt
  // and 6 gives up. A static bundle gets one retry, so two failures end it after 2 attempts. A
  // dynamic one gets three, so it still arrives on its 4th attempt and is given up after four
  // failures.
  const std::vector<RetryCase> cases = {
      {"static success", false, 0, {2, 3, 1}, 1, true},
      {"static fails once", false, 1, {2, 3, 3, 1}, 2, true},
      {"static fails for good", false, 2, {2, 3, 3, 6, 1}, 2, false},
      {"dynamic success", true, 0, {5, 3}, 1, true},
      {"dynamic fails three times", true, 3, {5, 3, 3, 3, 3}, 4, true},
      {"dynamic fails for good", true, 4, {5, 3, 3, 3, 3, 6}, 4, false},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run in one test, so the manager, the data folder, the stored values and the
    // recorded calls are cleared before each.
    pm.ResetEnv();
    fs::remove_all(data);
    fs::create_directories(data);
    LocalStorage::ResetState();
    started.clear();
    states.clear();
    // Has to be set after ResetEnv, which clears the state callback.
    pm.setStateChangeCB([this](int32_t s, const std::optional<std::string>& p) { states.emplace_back(s, p.value_or("")); });
    WriteList({{K, kSize1234, 0}});
    pm.init("http://packets", false);
    std::vector<bool> results;
    std::vector<std::pair<bool, std::string>> reports;
    pm.setDownloadCompleteCB([&](bool ok, const std::string& key, const ABInfo& info, const std::string& err) {
      EXPECT_EQ(info.size, 1234);
      reports.emplace_back(ok, key + "|" + err);
    });
    if (c.dynamic) {
      // The key is given without its leading "aa/" and still reaches the same bundle as K.
      pm.downloadAB("Android/k.bundle", [&](bool ok) { results.push_back(ok); });
    } else {
      pm.startDownload();
      // A bundle already running statically gets the completion only.
      pm.downloadAB(K, [&](bool ok) { results.push_back(ok); });
      // The request joined the running static download and did not enter the dynamic queue, which
      // is why the attempt counts below stay those of the static queue.
      EXPECT_TRUE(pm.dynamicList.empty());
    }
    Drain(K, c.failures);
    EXPECT_EQ(StateCodes(), c.states);
    EXPECT_EQ(started.size(), c.attempts) << "no fetch after the retries ran out";
    // The caller hears one result for the whole request, while the completion callback above hears
    // about each attempt.
    EXPECT_EQ(results, std::vector<bool>{c.arrived});
    EXPECT_EQ(pm.getMissABCount(), c.arrived ? 0 : 1);
    EXPECT_EQ(reports.size(), c.attempts) << "every attempt is reported";
    if (!c.arrived) {
      // The given-up state carries key and size joined. In a static run the closing 1 comes after
      // it, so it is second from the end; in a dynamic run it is last.
      EXPECT_EQ(states[states.size() - (c.dynamic ? 1 : 2)].second, K + "1234");
      // The retry count is back at 0 after giving up, so a later request has its full number of
      // retries again.
      EXPECT_EQ(pm.retryTimesDict[K], 0);
    }
    EXPECT_FALSE(pm.isDownloading);
  }
}

TEST_F(PacketFixture, ABundleThatKeepsFailingWaitsForTheNextStart) {
  WriteList({{K, "k", 1}, {"aa/Android/other.bundle", "o", 0}});
  pm.mustDownloadAll = true;
  pm.staticListLimit = 1;
  pm.init("http://packets", false);
  pm.startDownload();
  ASSERT_EQ(started, std::vector<std::string>{K});
  CompleteNext(false);
  CompleteNext(false);  // the retry fails too: back at the front of the highest level
  // The three fetches are K, its one retry, and then the other bundle, even though K is back at a
  // higher level. Picking by level alone would take K again.
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[2], "aa/Android/other.bundle");
  CompleteNext(true);
  // The other bundle has arrived and K is the only one missing, yet the queue ends without taking
  // it.
  EXPECT_TRUE(pending.empty()) << "the bundle is left alone, not fetched in a loop";
  EXPECT_FALSE(pm.isDownloading);
  EXPECT_EQ(pm.getMissABCount(), 1);
  // A new start makes the bundle eligible again.
  pm.startDownload();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.front().key, K);
  CompleteNext(true);
  EXPECT_TRUE(pm.hasDownloadFinish);
}

TEST_F(PacketFixture, TheStaticPickSkipsWhatTheDynamicQueueIsFetching) {
  WriteList({{K, "k", 3}, {"aa/Android/b.bundle", "b", 1}});
  pm.init("http://packets", false);
  // K has the higher level and would be the first static pick, but it is already being fetched
  // dynamically, so the static queue moves on to b.
  pm.downloadAB(K, nullptr);
  pm.startDownload();
  EXPECT_EQ(started, (std::vector<std::string>{K, "aa/Android/b.bundle"}));
  // Dynamic downloads answer a direct request and run without the speed limit; static ones are
  // limited.
  EXPECT_FALSE(pending[0].isLimit);
  EXPECT_TRUE(pending[1].isLimit);
}

TEST_F(PacketFixture, DownloadResCompletesOnceWithTheAndOfItsBundles) {
  const std::vector<std::string> deps = {"aa/Android/a.bundle", "aa/Android/b.bundle", "aa/Android/c.bundle"};
  WriteList({{deps[0], "a", 0}, {deps[1], "b", 0}, {deps[2], "c", 0}, {"aa/Android/d.bundle", "d", 0}});
  AddAddress("Fx/boom.prefab", deps);
  // Shares the second bundle with boom.prefab and adds one of its own, so the two requests
  // together need four fetches and not five.
  AddAddress("Fx/other.prefab", {deps[1], "aa/Android/d.bundle"});
  AddAddress("Fx/shipped.prefab", {"aa/Android/shipped.bundle"});
  AddAddress("Fx/none.prefab", {});
  for (bool allArrive : {true, false}) {
    SCOPED_TRACE(allArrive);
    pm.ResetEnv();
    fs::remove_all(data);
    fs::create_directories(data);
    LocalStorage::ResetState();
    pm.init("http://packets", false);
    // Requests left over from the previous round are dropped, so that Drain completes those of
    // this round alone.
    pending.clear();
    started.clear();
    std::vector<bool> first, second;
    EXPECT_FALSE(pm.hasResDownloaded("Fx/boom.prefab"));
    pm.downloadRes("Fx/boom.prefab", [&](bool ok) { first.push_back(ok); });
    pm.downloadRes("Fx/other.prefab", [&](bool ok) { second.push_back(ok); });
    EXPECT_EQ(std::count(started.begin(), started.end(), deps[1]), 1) << "two callers share one fetch";
    EXPECT_EQ(started.size(), 4u);
    // In the second round the third bundle fails 4 times, the first attempt and its three retries,
    // and is given up. The other bundles arrive.
    Drain(allArrive ? "" : deps[2], allArrive ? 0 : 4);
    EXPECT_EQ(first, std::vector<bool>{allArrive});
    // Needs only the second and fourth bundles, so the failure of the third must not reach this
    // caller.
    EXPECT_EQ(second, std::vector<bool>{true});
    EXPECT_EQ(pm.hasResDownloaded("Fx/boom.prefab"), allArrive);
    EXPECT_TRUE(pm.hasResDownloaded("Fx/other.prefab"));
  }
  std::vector<bool> now;
  // This bundle is not in the missing list, so it counts as present and there is nothing to wait
  // for.
  pm.downloadRes("Fx/shipped.prefab", [&](bool ok) { now.push_back(ok); });
  pm.downloadRes("Fx/none.prefab", [&](bool ok) { now.push_back(ok); });
  EXPECT_EQ(now, (std::vector<bool>{true, true})) << "present or without bundles: true before returning";
}

TEST_F(PacketFixture, ADownloadOfABundleNoLongerMissingSucceedsOnlyWhenTheFileIsThere) {
  WriteList({{K, "k", 0}, {"aa/Android/b.bundle", "b", 0}});
  pm.init("http://packets", false);
  pm.downloadAB(K, nullptr);
  ASSERT_EQ(pending.size(), 1u);
  // The dictionary loses the key while a retry is due (a script replaced it).
  pm.missABDict.erase(K);
  // The dictionary was edited directly, so the manager has to be told, as it cannot have noticed
  // the change itself.
  pm.Invalidate();
  std::vector<std::string> reports;
  pm.setDownloadCompleteCB([&](bool ok, const std::string& key, const ABInfo&, const std::string& err) {
    reports.push_back(std::string(ok ? "ok " : "failed ") + key + " " + err);
  });
  CompleteNext(false);
  ASSERT_GE(reports.size(), 2u);
  // The first report belongs to the failed attempt. The retry then finds neither the key in the
  // list nor the file on disk, and ends with this reason instead of starting another fetch.
  EXPECT_EQ(reports[1], "failed " + K + " not in the missing list and not downloaded");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "[packet] AssetPacketManager not is missABDict:" + K));
}

// What is on disk and in storage before init, and what init must make of it. The list names two
// bundles, a and b, so `missing` runs from 0 to 2.
struct InitCase {
  const char* name;
  const char* storedFinish;      // "PACKET_DOWNLOAD_FINISH", nullptr when absent
  const char* storedPacketVersion;  // "packet.txt", nullptr when absent
  int32_t versionCode;
  bool checkIntegrity;
  bool corruptA;                // a.bundle in "packet" holds other bytes
  bool finished;
  int missing;
  bool aKept;
};

TEST_F(PacketFixture, InitTakesTheRecordsAndThePacketFolderIntoAccount) {
  // With version 57 against a stored 56 the packet folder is emptied and both bundles are missing.
  // With version code 0 there is nothing to compare, so a is kept and one is missing. Once marked
  // finished, a damaged a.bundle passes unless the integrity check is on; with it on, the file is
  // removed and fetched again.
  const std::vector<InitCase> cases = {
      {"first start", nullptr, nullptr, 57, false, false, false, 2, false},
      {"unfinished, one there", "false", "57", 57, false, false, false, 1, true},
      {"version change clears", "true", "56", 57, false, false, false, 2, false},
      {"no SDK clears nothing", "false", "56", 0, false, false, false, 1, true},
      {"finished, no check", "true", "57", 57, false, true, true, 0, true},
      {"finished, check passes", "true", "57", 57, true, false, true, 0, true},
      {"finished, check fails", "true", "57", 57, true, true, false, 1, false},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    pm.ResetEnv();
    fs::remove_all(data);
    fs::create_directories(data);
    LocalStorage::ResetState();
    // Stored values go in before init, which reads them; afterwards they would have no effect on
    // the case.
    if (c.storedFinish) LocalStorage::SetValue("PACKET_DOWNLOAD_FINISH", std::string(c.storedFinish));
    LocalStorage::Save();
    if (c.storedPacketVersion) LocalStorage::SavePacket(c.storedPacketVersion);
    versionCode = c.versionCode;
    pm.checkIntegrity = c.checkIntegrity;
    WriteList({{"aa/Android/a.bundle", "a", 0}, {"aa/Android/b.bundle", "b", 0}});
    WritePacket("aa/Android/a.bundle", c.corruptA ? "not a" : "a");
    // b is there only for the finished cases, where both bundles should have arrived.
    if (c.storedFinish && std::string(c.storedFinish) == "true") WritePacket("aa/Android/b.bundle", "b");
    pm.init("http://packets", false);
    EXPECT_TRUE(pm.isPacket);
    EXPECT_EQ(pm.hasDownloadFinish, c.finished);
    EXPECT_EQ(pm.getMissABCount(), c.missing);
    EXPECT_EQ(InPacket("aa/Android/a.bundle"), c.aKept);
    // With version code 0 the stored version stays as it was. A new case with code 0 must
    // therefore give a stored version, because a null pointer cannot become a string here.
    const std::string packetVersion = c.versionCode != 0 ? std::to_string(c.versionCode) : c.storedPacketVersion;
    EXPECT_EQ(LocalStorage::ReadPacket().value_or(""), packetVersion);
    if (c.checkIntegrity) {
      // The passed check is recorded as "true", and a failed one must not leave that value behind.
      EXPECT_EQ(LocalStorage::GetValue("PACKET_DOWNLOAD_INTEGRITY_CHECK").value_or("") == "true", c.finished);
    }
  }
}

TEST_F(PacketFixture, ABadListIsNoListAndRefusedKeysAreLeftOut) {
  // The first text breaks off inside an object. The second is well formed apart from the byte 0xff
  // in a key, which is not valid UTF-8.
  const std::vector<std::pair<std::string, const char*>> bad = {{"{\"md5\": {", "not JSON"},
                                                                 {"{\"md5\":{\"aa/\xff.bundle\":{}}}", "not UTF-8"}};
  versionCode = 0;
  for (auto& [text, why] : bad) {
    SCOPED_TRACE(why);
    pm.ResetEnv();
    log.Clear();
    WriteList(text);
    pm.init("http://packets", false);
    EXPECT_FALSE(pm.isPacket);
    // Without a usable list nothing is known to be missing, so any resource counts as downloaded.
    EXPECT_TRUE(pm.hasResDownloaded("anything"));
    EXPECT_EQ(log.messages(engine::LogType::Error).size(), 1u);
    EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Error, "miss.md5.txt"));
  }
  pm.ResetEnv();
  // Refused are a key that climbs with "..", one with a backslash (escaped once for C++ and once
  // for JSON), one with a colon and an absolute one. The remaining entry has its size as text,
  // "12", which is read as the number 12.
  WriteList("{\"md5\":{\"aa/../x.bundle\":{\"md5\":\"\"},\"aa/a\\\\b\":{},\"aa/c:d\":{},\"/etc/x\":{},"
            "\"aa/ok.bundle\":{\"md5\":\"m\",\"sizeB\":\"12\",\"downloadLevel\":99999999}}}");
  pm.init("http://packets", false);
  ASSERT_EQ(pm.getMissABCount(), 1);
  EXPECT_EQ(pm.missABDict.find("aa/ok.bundle")->size, 12);
  EXPECT_EQ(pm.missABDict.find("aa/ok.bundle")->level, 1000) << "levels are capped";
}

TEST_F(PacketFixture, TheWifiRuleStopsTheStaticQueueOnAMobileConnection) {
  WriteList({{K, "k", 0}});
  pm.onlyDownloadWithWifi = true;
  pm.init("http://packets", false);
  networkType = "4g";
  pm.startDownload();
  // The start is announced with 2, the network rule raises 7, and 1 closes the queue before a
  // fetch begins.
  EXPECT_EQ(StateCodes(), (std::vector<int>{2, 7, 1}));
  EXPECT_TRUE(started.empty());
  // The type is matched here in capitals, and a further start is needed: the queue does not resume
  // by itself when the network changes.
  networkType = "WIFI";
  pm.startDownload();
  EXPECT_EQ(started, std::vector<std::string>{K});
}

TEST_F(PacketFixture, TheBundleLoadedCallbackIsAttachedOnceAndRecordsBundlesBeforeInit) {
  pm.setABLoadBeforeInit();
  pm.setABLoadBeforeInit();
  pm.ResetEnv();  // a soft restart, then the next catalog start attaches again
  pm.setABLoadBeforeInit();
  // The callback list is static and outlives ResetEnv, so attaching again after a soft restart
  // must not add a second handler, or each bundle would be reported twice.
  EXPECT_EQ(engine::AssetCatalog::abLoadCB.size(), 1u);
  std::vector<std::string> seen;
  pm.setABLoadCB([&](const std::string& p) { seen.push_back(p); });
  engine::AssetCatalog::abLoadCB(0, "/x/aa/Android/ui.bundle");
  // A first argument of 1 is ignored; the call with 0 above is the one that gets recorded and
  // passed on.
  engine::AssetCatalog::abLoadCB(1, "/x/aa/Android/web.bundle");
  EXPECT_EQ(seen, std::vector<std::string>{"/x/aa/Android/ui.bundle"});
  EXPECT_EQ(pm.abLoadedBeforeInitList, std::vector<std::string>{"/x/aa/Android/ui.bundle"});
  // The second argument turns on debug. Init empties the early list either way, but in debug the
  // handler stays for later loads.
  pm.init("http://packets", true);
  EXPECT_TRUE(pm.abLoadedBeforeInitList.empty());
  EXPECT_EQ(engine::AssetCatalog::abLoadCB.size(), 1u) << "debug keeps it attached";
  pm.init("http://packets", false);
  EXPECT_EQ(engine::AssetCatalog::abLoadCB.size(), 0u) << "nothing missing: detached";
}

TEST_F(PacketFixture, UIQueriesAndPriorityMoves) {
  const std::string ui = "aa/Android/fgui_assets_fgui/bag.bundle";
  WriteList({{ui, "u", 4}, {"aa/Android/fgui_assets_fgui/shop.bundle", "s", 2}, {K, "k", 0}});
  WritePacket("aa/Android/fgui_assets_fgui/shop.bundle", "s");
  versionCode = 0;  // keeps the packet folder
  pm.init("http://packets", false);
  // UI bundles are asked for by short name; the folder prefix and the ".bundle" ending are
  // supplied by the manager.
  EXPECT_FALSE(pm.hasUIResDownloaded("bag"));
  EXPECT_TRUE(pm.hasUIResDownloaded("shop"));
  EXPECT_EQ(pm.getUIABPriority("bag"), 4);
  EXPECT_EQ(pm.getUIABPriority("shop"), 2) << "recorded even when already downloaded";
  // 999 is the answer for a name that is not in the list.
  EXPECT_EQ(pm.getUIABPriority("none"), 999);
  // Two missing bundles of one byte each; shop is already in the packet folder and is not counted.
  EXPECT_EQ(pm.totalSize, 2);
  // Moves K from level 0 to 6, above bag at 4. Both the record and the per-level lists have to
  // change, or the static queue would still start with bag.
  pm.updatePrioritySetting(K, 6);
  EXPECT_EQ(pm.missABDict.find(K)->level, 6);
  EXPECT_TRUE(pm.priorityList[0].empty());
  pm.staticListLimit = 1;
  pm.startDownload();
  EXPECT_EQ(started, std::vector<std::string>{K});
}

}  // namespace
}  // namespace packet_test

namespace packet_test {
namespace {

TEST_F(PacketFixture, StopLetsRunningDownloadsFinishAndResetKeepsOnlyTheSettings) {
  WriteList({{"aa/Android/a.bundle", "a", 0}, {"aa/Android/b.bundle", "b", 0}, {"aa/Android/c.bundle", "c", 0},
             {"aa/Android/d.bundle", "d", 0}});
  versionCode = 0;
  pm.staticListLimit = 2;
  pm.curSpeed = 64;
  pm.UIABPrefix = "aa/ui/";
  pm.init("http://packets", false);
  pm.startDownload();
  ASSERT_EQ(pending.size(), 2u);
  pm.stopDownload();
  // Two attempts had started when the stop came, so 3 appears twice, and the closing 1 comes at
  // once without waiting for them.
  EXPECT_EQ(StateCodes(), (std::vector<int>{2, 3, 3, 1}));
  Drain();
  EXPECT_EQ(started.size(), 2u) << "no new download after the stop";
  // Four were listed, and the two running at the stop still arrived and were taken off the list.
  EXPECT_EQ(pm.getMissABCount(), 2);
  // Leaves one request open, so that the reset happens with a download running and a caller
  // waiting.
  pm.downloadAB("aa/Android/a.bundle", [](bool) {});
  pm.ResetEnv();
  EXPECT_FALSE(pm.isPacket);
  // True is the state without a list: with nothing known to be missing, the download counts as
  // finished.
  EXPECT_TRUE(pm.hasDownloadFinish);
  EXPECT_TRUE(pm.updatePath.empty());
  EXPECT_EQ(pm.totalSize, 0);
  EXPECT_EQ(pm.getMissABCount(), 0);
  EXPECT_TRUE(pm.downloadCB.empty() && pm.dynamicDownloadingList.empty() && pm.priorityList.empty());
  EXPECT_FALSE(pm.stateChangeCB);
  // Limits, speed and prefixes are settings and survive the reset, unlike the lists, sizes, paths
  // and callbacks checked above.
  EXPECT_EQ(pm.staticListLimit, 2);
  EXPECT_EQ(pm.curSpeed, 64);
  EXPECT_EQ(pm.UIABPrefix, "aa/ui/");
  // A completion from before the reset reaches nothing.
  CompleteNext(true);
  EXPECT_EQ(pm.getMissABCount(), 0);
  EXPECT_TRUE(pm.hasDownloadFinish);
}

TEST_F(PacketFixture, FileQueriesStayInsideTheirFolders) {
  WritePacket("aa/Android/a.bundle", "a");
  brask_test::WriteFile(fs::path(install) / "aa/settings.json", "{}");
  // The file really exists outside both folders, so a false answer below comes from the path being
  // refused and not from a missing file.
  brask_test::WriteFile(fs::path(data) / "secret.txt", "s");
  EXPECT_TRUE(AssetPacketManager::hasPacketDownloaded("Android/a.bundle"));
  EXPECT_FALSE(AssetPacketManager::hasPacketDownloaded("../../secret.txt"));
  EXPECT_TRUE(AssetPacketManager::isResExists("aa/settings.json"));
  EXPECT_FALSE(AssetPacketManager::isResExists("../data/secret.txt"));
  EXPECT_FALSE(AssetPacketManager::isResExists("/etc/passwd"));
}

}  // namespace
}  // namespace packet_test
