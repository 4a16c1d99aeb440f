// Hot update against a real HTTP server: the comparison, the events, the download limit,
// failures and retries, the install order, and the start-up counter.
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "brask/core/local_storage.h"
#include "hot_update_fixture.h"

namespace hot_update_test {
namespace {

struct HotUpdate : HotUpdateFixture {};

// A key is fetched when its digest differs from the installed one, or the key is new, and no
// matching copy waits in "download". Of the six keys, same needs nothing, kept needs just the
// move, and the other four are fetched.
TEST_F(HotUpdate, ChangedUnchangedDownloadedAndNewFiles) {
  WriteInstall({{"aa/Android/same.bundle", "same"},
                {"aa/Android/changed.bundle", "old"},
                {"aa/Android/kept.bundle", "old kept"},
                {"aa/Android/wrong.bundle", "old wrong"}});
  const Files remoteFiles = {{"aa/Android/same.bundle", "same"},
                             {"aa/Android/changed.bundle", "new"},
                             {"aa/Android/kept.bundle", "new kept"},
                             {"aa/Android/wrong.bundle", "new wrong"},
                             {"aa/Android/fresh.bundle", "fresh!"},
                             {"aa/catalog.json", "{}"}};
  WriteRemote(remoteFiles);
  brask_test::WriteFile(Data("download/aa/Android/kept.bundle"), "new kept");    // right digest
  brask_test::WriteFile(Data("download/aa/Android/wrong.bundle"), "half-done");  // wrong digest
  Check();
  EXPECT_EQ(events, std::vector<int>{1});
  EXPECT_EQ(AssetUpdateManager::downloadCount, 4);
  EXPECT_EQ(AssetUpdateManager::downloadKeys, std::vector<std::string>{"aa/Android/kept.bundle"});
  EXPECT_EQ(AssetUpdateManager::copySize, 8u);
  // "new" (3 bytes), "new wrong" (9), "fresh!" (6) and "{}" (2) make 20 bytes to fetch; the 8
  // bytes of "new kept" count in copySize instead.
  EXPECT_EQ(AssetUpdateManager::size, 3u + 9u + 6u + 2u);
  // A copy with the wrong digest is deleted during the check, so it cannot pass for the new file
  // later.
  EXPECT_FALSE(fs::exists(Data("download/aa/Android/wrong.bundle")));
  EXPECT_EQ(brask_test::ReadFile(Data("download/aa/md5.bytes")), ListOf(remoteFiles));
  AssetUpdateManager::StartUpdate();
  ASSERT_TRUE(AwaitEvent({4, 102, 103}));
  // 1 ends the check, 2 comes once per fetched file, 3 when the downloads are in and 4 after the
  // install. The kept file brings no 2.
  EXPECT_EQ(events, (std::vector<int>{1, 2, 2, 2, 2, 3, 4}));
  for (auto& [key, bytes] : remoteFiles) {
    if (key == "aa/Android/same.bundle") {
      EXPECT_FALSE(fs::exists(Data("upgrade/" + key)));
      continue;
    }
    EXPECT_EQ(brask_test::ReadFile(Data("upgrade/" + key)), bytes) << key;
    EXPECT_FALSE(fs::exists(Data("download/" + key))) << key;
  }
  EXPECT_EQ(brask_test::ReadFile(Data("upgrade/aa/md5.bytes")), ListOf(remoteFiles));
  EXPECT_EQ(server.count("/aa/Android/same.bundle"), 0);
  EXPECT_EQ(server.count("/aa/Android/kept.bundle"), 0);
  // init() ran: counters cleared and the callback forgotten.
  EXPECT_EQ(AssetUpdateManager::downloadCount, 0);
  EXPECT_FALSE(AssetUpdateManager::eventCallback);
}

TEST_F(HotUpdate, AnEqualListInstallsOnlyTheList) {
  const Files files = {{"aa/Android/a.bundle", "a"}};
  WriteInstall(files);
  WriteRemote(files);
  Check();
  EXPECT_EQ(AssetUpdateManager::downloadCount, 0);
  AssetUpdateManager::StartUpdate();
  // With nothing to fetch, StartUpdate goes through to the install before it returns, so no wait
  // is needed.
  EXPECT_EQ(events, (std::vector<int>{1, 3, 4}));
  EXPECT_TRUE(fs::exists(Data("upgrade/aa/md5.bytes")));
  EXPECT_FALSE(fs::exists(Data("upgrade/aa/Android/a.bundle")));
}

TEST_F(HotUpdate, AFileTheInstalledListNamesCountsOnlyWhenItIsThere) {
  const Files v1 = {{"aa/Android/a.bundle", "a1"}, {"aa/Android/b.bundle", "b0"}};
  WriteInstall({{"aa/Android/a.bundle", "a0"}, {"aa/Android/b.bundle", "b0"}});
  // An earlier update installed a1 and its list; then a1 went missing from "upgrade".
  brask_test::WriteFile(Data("upgrade/aa/md5.bytes"), ListOf(v1));
  // For a, the list in "upgrade" agrees with the server, but the file is absent and the shipped a0
  // differs, so the list alone may not count as installed. b0 matches the shipped file, so its
  // absence from "upgrade" does no harm.
  WriteRemote(v1);
  Check();
  // b0 is shipped unchanged; a1 must come again.
  EXPECT_EQ(AssetUpdateManager::updateKeys, std::vector<std::string>{"aa/Android/a.bundle"});
}

TEST_F(HotUpdate, AtMostFourDownloadsRunAtOnce) {
  WriteInstall({});
  Files files;
  for (int i = 0; i < 10; ++i) {
    const std::string key = "aa/Android/f" + std::to_string(i) + ".bundle";
    files.emplace_back(key, "body " + std::to_string(i));
    auto route = brask_test::Answer(200, files.back().second);
    // The delay keeps requests overlapping; with instant replies fewer than four might be open
    // together and the peak would prove nothing.
    route.delayMs = 150;
    server.Route("/" + key, route);
  }
  WriteRemote(files);
  Check();
  AssetUpdateManager::StartUpdate();
  ASSERT_TRUE(AwaitEvent({4, 102}));
  EXPECT_EQ(std::count(events.begin(), events.end(), 2), 10);
  // Equality checks both sides: no fifth request at once, and four slots really used.
  EXPECT_EQ(server.maxInFlight(), 4);
}

TEST_F(HotUpdate, TwoFailuresRaiseOneEventAndARetryFinishes) {
  WriteInstall({});
  const Files files = {{"aa/Android/a.bundle", "a"}, {"aa/Android/b.bundle", "b"}, {"aa/Android/c.bundle", "c"}};
  WriteRemote(files);
  server.Route("/aa/Android/a.bundle", brask_test::Answer(500, "no"));
  server.Route("/aa/Android/b.bundle", brask_test::Answer(500, "no"));
  Check();
  AssetUpdateManager::StartUpdate();
  ASSERT_TRUE(AwaitEvent({102}));
  Settle(60);
  // Waits until downloadIndex is back at 0, which gives the second failed download time to end
  // before the 102 events are counted.
  ASSERT_TRUE(brask_test::StepUntil(engine, [] { return AssetUpdateManager::downloadIndex == 0; }));
  EXPECT_EQ(std::count(events.begin(), events.end(), 102), 1);
  EXPECT_NE(AssetUpdateManager::errMessage.find("500"), std::string::npos) << AssetUpdateManager::errMessage;
  EXPECT_TRUE(AssetUpdateManager::downloadFail);
  server.Route("/aa/Android/a.bundle", brask_test::Answer(200, "a"));
  server.Route("/aa/Android/b.bundle", brask_test::Answer(200, "b"));
  AssetUpdateManager::RetryDownload();
  ASSERT_TRUE(AwaitEvent({4}));
  // Three in all over both rounds: a file that is already in is not reported a second time.
  EXPECT_EQ(std::count(events.begin(), events.end(), 2), 3);
  EXPECT_EQ(brask_test::ReadFile(Data("upgrade/aa/Android/a.bundle")), "a");
}

TEST_F(HotUpdate, ARetryStartsWithTheKeysNotYetTried) {
  WriteInstall({});
  // One download at a time makes the order exact: key 1 fails while 2 and 3 have not begun.
  AssetUpdateManager::downloadThread = 1;
  const Files files = {{"aa/Android/1.bundle", "1"}, {"aa/Android/2.bundle", "2"}, {"aa/Android/3.bundle", "3"}};
  WriteRemote(files);
  server.Route("/aa/Android/1.bundle", brask_test::Answer(404));
  Check();
  AssetUpdateManager::StartUpdate();
  ASSERT_TRUE(AwaitEvent({102}));
  Settle();
  // After the failure no further key is started, and the failed one goes to the end of the queue,
  // so a retry does not begin with the file that just failed.
  EXPECT_EQ(AssetUpdateManager::updateKeys,
            (std::vector<std::string>{"aa/Android/2.bundle", "aa/Android/3.bundle", "aa/Android/1.bundle"}));
  server.Route("/aa/Android/1.bundle", brask_test::Answer(200, "1"));
  AssetUpdateManager::RetryDownload();
  ASSERT_TRUE(AwaitEvent({4}));
  std::vector<std::string> order;
  for (auto& r : server.requests())
    if (r.target != "/aa/md5.bytes") order.push_back(r.target);
  // A plain download is retried once at once; the retry of the update then starts with 2 and 3.
  EXPECT_EQ(order, (std::vector<std::string>{"/aa/Android/1.bundle", "/aa/Android/1.bundle", "/aa/Android/2.bundle",
                                             "/aa/Android/3.bundle", "/aa/Android/1.bundle"}));
}

// One way for the check to end without a usable list. arrange sets up the folders and event is the
// code expected: 101 for the server's list, 104 for the local one.
struct ListFailure {
  const char* name;
  std::function<void(HotUpdateFixture&)> arrange;
  int event;
};

TEST_F(HotUpdate, RemoteListFailures) {
  const std::vector<ListFailure> cases = {
      {"404", [](HotUpdateFixture&) {}, 101},
      {"garbage", [](HotUpdateFixture& f) { brask_test::WriteFile(fs::path(f.remote) / "aa/md5.bytes", "\xff\xff\xff garbage"); }, 101},
      {"parent key", [](HotUpdateFixture& f) { brask_test::WriteFile(fs::path(f.remote) / "aa/md5.bytes", ListOf({{"../x", "x"}})); }, 101},
      {"escaping key",
       [](HotUpdateFixture& f) { brask_test::WriteFile(fs::path(f.remote) / "aa/md5.bytes", ListOf({{"aa/../../x", "x"}})); }, 101},
      {"no local list", [](HotUpdateFixture& f) { f.WriteRemote({{"aa/a.json", "{}"}}); }, 104},
      {"damaged installed list",
       [](HotUpdateFixture& f) {
         f.WriteRemote({{"aa/a.json", "{}"}});
         f.WriteInstall({});
         // The literal is in two pieces because a hex escape takes all hex digits that follow;
         // joined, the letters a and b would become part of it.
         brask_test::WriteFile(f.Data("upgrade/aa/md5.bytes"), "\x0a\x05" "ab");
       },
       104},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(remote);
    fs::remove_all(data);
    fs::remove_all(install);
    fs::create_directories(remote);
    events.clear();
    AssetUpdateManager::errMessage.clear();
    c.arrange(*this);
    Check();
    EXPECT_EQ(events, std::vector<int>{c.event});
    if (c.event == 101) {
      EXPECT_FALSE(AssetUpdateManager::errMessage.empty());
    }
    EXPECT_FALSE(fs::exists(Data("download/aa/md5.bytes")));
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(fs::exists(fs::path(data).parent_path() / "x"));
    // init() forgets the callback, so the listener is set again for the next case.
    AssetUpdateManager::init();
    ListenToEvents();
  }
}

// One way for a file to fail on its way into "download". An empty error accepts any message, since
// find("") gives 0; that there is a message is checked separately.
struct DownloadFailure {
  const char* name;
  std::function<void(HotUpdateFixture&)> arrange;
  const char* error;  // part of errMessage
};

TEST_F(HotUpdate, DownloadFailures) {
  const std::vector<DownloadFailure> cases = {
      {"wrong digest", [](HotUpdateFixture& f) { f.server.Route("/aa/Android/a.bundle", brask_test::Answer(200, "tampered")); },
       "MD5_CHECK_ERROR"},
      {"truncated body",
       [](HotUpdateFixture& f) {
         auto r = brask_test::Answer(200, "aaaa");
         r.truncate = true;
         f.server.Route("/aa/Android/a.bundle", r);
       },
       ""},
      {"write failure", [](HotUpdateFixture& f) { brask_test::WriteFile(f.Data("download/aa/Android"), "a file, not a folder"); },
       ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    events.clear();
    AssetUpdateManager::init();
    // An earlier case leaves this true, so it is set back to let the next one start as a fresh
    // update.
    AssetUpdateManager::downloadFail = false;
    ListenToEvents();
    WriteInstall({});
    WriteRemote({{"aa/Android/a.bundle", "aaaa"}});
    // The good answer goes in first, so that arrange can replace it in the cases that need a bad
    // one.
    server.Route("/aa/Android/a.bundle", brask_test::Answer(200, "aaaa"));
    c.arrange(*this);
    Check();
    AssetUpdateManager::StartUpdate();
    ASSERT_TRUE(AwaitEvent({102, 4}));
    EXPECT_EQ(events, (std::vector<int>{1, 102}));
    EXPECT_NE(AssetUpdateManager::errMessage.find(c.error), std::string::npos) << AssetUpdateManager::errMessage;
    EXPECT_FALSE(AssetUpdateManager::errMessage.empty());
    EXPECT_FALSE(fs::exists(Data("upgrade/aa/md5.bytes")));
    EXPECT_FALSE(fs::is_regular_file(Data("download/aa/Android/a.bundle")));
  }
}

int g_failRenamesTo = 0;
// Stands in for rename and refuses one target, setting errno as the real call does on failure. The
// match is on the destination, so moving the same file out of "upgrade" still works. It is a plain
// function because the hook takes a function pointer.
int FailRenameIntoUpgradeCatalog(const char* from, const char* to) {
  if (std::string(to).find("/upgrade/aa/settings.json") != std::string::npos) {
    errno = EIO;
    return -1;
  }
  return ::rename(from, to);
}

// The same scheme for one bundle, so that the install fails before it gets to the catalog files.
int FailRenameIntoUpgradeBundles(const char* from, const char* to) {
  if (std::string(to).find("/upgrade/aa/Android/b.bundle") != std::string::npos) {
    errno = EIO;
    return -1;
  }
  ++g_failRenamesTo;
  return ::rename(from, to);
}

TEST_F(HotUpdate, AFailedMoveStopsTheInstallBeforeTheList) {
  WriteInstall({});
  WriteRemote({{"aa/Android/a.bundle", "a"}, {"aa/Android/b.bundle", "b"}, {"aa/settings.json", "{}"}});
  Check();
  AssetUpdateManager::StartUpdate();
  ASSERT_TRUE(AwaitEvent({3}));
  // Downloads are in; now break the move of one bundle and install again.
  events.clear();
  // A finished install forgets the callback, so it is set again before the install is started by
  // hand.
  ListenToEvents();
  FileUtil::SetRenameForTesting(&FailRenameIntoUpgradeBundles);
  fs::remove_all(Data("upgrade"));
  // settings.json stands first here, yet must not be moved before the bundles: the order comes
  // from the kind of file, not from this list.
  AssetUpdateManager::downloadKeys = {"aa/settings.json", "aa/Android/b.bundle", "aa/Android/a.bundle"};
  brask_test::WriteFile(Data("download/aa/Android/b.bundle"), "b");
  brask_test::WriteFile(Data("download/aa/settings.json"), "{}");
  brask_test::WriteFile(Data("download/aa/md5.bytes"), "list");
  AssetUpdateManager::DownloadEnd();
  EXPECT_EQ(events, std::vector<int>{103});
  EXPECT_FALSE(AssetUpdateManager::errMessage.empty());
  EXPECT_FALSE(fs::exists(Data("upgrade/aa/md5.bytes")));
  EXPECT_FALSE(fs::exists(Data("upgrade/aa/settings.json")));  // catalog files wait for every bundle
}

// The install of version 2 over an installed version 1 is killed at a random rename. Whatever is
// left, the next start finishes it (every file and the list of version 2) or, when a file kept
// for it no longer matches, undoes it (every file and the list of version 1): never a mixture.
TEST_F(HotUpdate, AKilledInstallIsFinishedOrUndoneAtTheNextStart) {
  Files v1, v2;
  for (int i = 0; i < 6; ++i) {
    v1.emplace_back("aa/Android/b" + std::to_string(i) + ".bundle", "old " + std::to_string(i));
    v2.emplace_back("aa/Android/b" + std::to_string(i) + ".bundle", "new " + std::to_string(i));
  }
  v1.emplace_back("aa/settings.json", "{\"v\":1}");
  v2.emplace_back("aa/settings.json", "{\"v\":2}");
  v2.emplace_back("aa/catalog.json", "{\"v\":2}");  // new in version 2
  // True when each file of the version has exactly its bytes and the list is that version's too.
  // The two versions share no content, so a mixture satisfies neither.
  auto holds = [&](const Files& version) {
    for (auto& [key, bytes] : version)
      if (brask_test::ReadFile(Data("upgrade/" + key)) != bytes) return false;
    return brask_test::ReadFile(Data("upgrade/aa/md5.bytes")) == ListOf(version);
  };
  std::mt19937 rng(20261226);
  int finished = 0, undone = 0;
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    fs::remove_all(data);
    for (auto& [key, bytes] : v1) brask_test::WriteFile(Data("upgrade/" + key), bytes);
    brask_test::WriteFile(Data("upgrade/aa/md5.bytes"), ListOf(v1));
    std::vector<std::string> keys;
    for (auto& [key, bytes] : v2) {
      brask_test::WriteFile(Data("download/" + key), bytes);
      keys.push_back(key);
    }
    std::shuffle(keys.begin(), keys.end(), rng);
    brask_test::WriteFile(Data("download/aa/md5.bytes"), ListOf(v2));
    // The journal, a backup and a move per file, and the list.
    const int killAt = std::uniform_int_distribution<int>(0, 2 * static_cast<int>(v2.size()) + 2)(rng);
    // The install runs in a child so that SIGKILL can end it with no destructor or cleanup run, as
    // in a real crash. The parent then plays the next start on the files left behind.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Static, because a lambda that captures cannot become the function pointer wanted here. The
      // parent does not change them, so each child starts from 0.
      static int renames = 0;
      static int limit = 0;
      limit = killAt;
      FileUtil::SetRenameForTesting(+[](const char* from, const char* to) -> int {
        // Dies before the rename, so killAt is the number of renames that went through: with 0,
        // none did. With 8 files killAt goes up to 18, and a child that needs no more renames than
        // killAt finishes and exits by itself.
        if (renames++ == limit) ::kill(::getpid(), SIGKILL);
        return ::rename(from, to);
      });
      AssetUpdateManager::eventCallback.reset();
      auto list = std::make_shared<MD5Message>();
      list->ParseFromString(ListOf(v2));
      AssetUpdateManager::md5Info = list;
      AssetUpdateManager::downloadKeys = keys;
      AssetUpdateManager::DownloadEnd();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool pending = fs::exists(Data("download/install.bytes"));
    if (pending && run % 2 == 1) {
      // A file kept for the install is damaged at rest: it cannot be finished.
      for (auto& [key, bytes] : v2) {
        // A file not yet moved is still in "download", otherwise it is looked for in "upgrade".
        // The first one that still holds its version 2 bytes is spoiled, so it no longer matches
        // and the install has to be undone.
        const std::string kept = fs::exists(Data("download/" + key)) ? Data("download/" + key) : Data("upgrade/" + key);
        if (brask_test::ReadFile(kept) == bytes) {
          brask_test::WriteFile(kept, "damaged");
          break;
        }
      }
    }
    const bool kept = AssetUpdateManager::FinishPendingInstall();
    // Finished or undone, the journal and the backups are gone, so a later start will not act on
    // them again.
    EXPECT_FALSE(fs::exists(Data("download/install.bytes")));
    EXPECT_FALSE(fs::exists(Data("download/replaced")));
    if (!pending) {
      // Killed before the journal: nothing was installed, or after it was dropped: all was.
      EXPECT_TRUE(holds(v1) || holds(v2));
    } else if (kept) {
      EXPECT_TRUE(holds(v2));
      ++finished;
    } else {
      EXPECT_TRUE(holds(v1));
      ++undone;
    }
  }
  // Guards the test itself: had all 40 runs gone one way, the other outcome would have passed
  // untried.
  EXPECT_GT(finished, 0);
  EXPECT_GT(undone, 0);
}

// A failed move leaves a mixture for the running game only: the next check (or start) undoes
// it when it cannot finish, and a server that rolled back then finds the files to fetch again.
TEST_F(HotUpdate, AnInstallStoppedByAFailedMoveIsResolvedBeforeTheNextCheck) {
  const Files v1 = {{"aa/Android/a.bundle", "a1"}, {"aa/settings.json", "{1}"}};
  const Files v2 = {{"aa/Android/a.bundle", "a2"}, {"aa/settings.json", "{2}"}};
  WriteInstall(v1);
  WriteRemote(v2);
  Check();
  AssetUpdateManager::StartUpdate();
  // Set before the engine is stepped again, so it is in place when the downloads end and the
  // install begins.
  FileUtil::SetRenameForTesting(&FailRenameIntoUpgradeCatalog);
  ASSERT_TRUE(AwaitEvent({4, 103}));
  ASSERT_TRUE(Has(103));
  EXPECT_EQ(brask_test::ReadFile(Data("upgrade/aa/Android/a.bundle")), "a2");  // the mixture the Part leaves
  // The server rolls back to version 1; the move keeps failing, so the install is undone.
  WriteRemote(v1);
  events.clear();
  AssetUpdateManager::init();
  ListenToEvents();
  // The check first resolves the pending install. Version 1 had nothing in "upgrade", so undoing
  // leaves no bundle and no list there, and the shipped files match the server again, with nothing
  // to fetch.
  Check();
  EXPECT_EQ(events, std::vector<int>{1});
  EXPECT_FALSE(fs::exists(Data("upgrade/aa/Android/a.bundle")));
  EXPECT_FALSE(fs::exists(Data("upgrade/aa/md5.bytes")));
  EXPECT_EQ(AssetUpdateManager::downloadCount, 0);
  // With the move mended, version 2 comes back and installs whole from the kept files.
  FileUtil::SetRenameForTesting(nullptr);
  WriteRemote(v2);
  events.clear();
  AssetUpdateManager::init();
  ListenToEvents();
  Check();
  EXPECT_EQ(AssetUpdateManager::downloadCount, 0);  // both kept in "download", verified
  AssetUpdateManager::StartUpdate();
  EXPECT_TRUE(Has(4));
  EXPECT_EQ(brask_test::ReadFile(Data("upgrade/aa/settings.json")), "{2}");
  EXPECT_EQ(brask_test::ReadFile(Data("upgrade/aa/Android/a.bundle")), "a2");
}

TEST_F(HotUpdate, CheckVideoPosLooksInTheUpgradeFolder) {
  brask_test::WriteFile(Data("upgrade/video/intro.mp4"), "v");
  EXPECT_EQ(AssetUpdateManager::CheckVideoPos("video/intro.mp4"), Wexa::Brask::VIDEO_POS::DOWNLOAD);
  EXPECT_EQ(AssetUpdateManager::CheckVideoPos("video/other.mp4"), Wexa::Brask::VIDEO_POS::STREAMING);
  // The path leads to an existing file, but through "..", so it is not accepted and the answer is
  // STREAMING.
  EXPECT_EQ(AssetUpdateManager::CheckVideoPos("../data/upgrade/video/intro.mp4"), Wexa::Brask::VIDEO_POS::STREAMING);
}

TEST_F(HotUpdate, TheCounterAsksForRepairAtSix) {
  int dialogs = 0;
  AssetUpdateManager::showRepairDialog = [&] { ++dialogs; };
  // Below 6 the counter goes up by one; at 6 or more the dialog is shown and counting starts again
  // at 1. So 5 gives 6 without a dialog, and 6 gives 1 with one.
  struct Case {
    int32_t stored;
    bool dialog;
    int32_t after;
  } cases[] = {{0, false, 1}, {5, false, 6}, {6, true, 1}, {40, true, 1}};
  for (auto c : cases) {
    dialogs = 0;
    Wexa::Brask::LocalStorage::SaveUpdateCounter(c.stored);
    EXPECT_EQ(AssetUpdateManager::InitCounter(), c.dialog) << c.stored;
    EXPECT_EQ(dialogs, c.dialog ? 1 : 0);
    EXPECT_EQ(Wexa::Brask::LocalStorage::ReadUpdateCounter(), c.after);
    EXPECT_EQ(AssetUpdateManager::GetCounter(), c.after);
  }
  AssetUpdateManager::ClearCounter(true);
  EXPECT_EQ(Wexa::Brask::LocalStorage::ReadUpdateCounter(), 0);
  EXPECT_FALSE(AssetUpdateManager::isCounting);
  // The lambda refers to dialogs, a local, and the field is static, so it must be cleared before
  // the test ends.
  AssetUpdateManager::showRepairDialog = nullptr;
}

}  // namespace
}  // namespace hot_update_test
