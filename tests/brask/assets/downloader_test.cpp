// The plain and throttled downloaders against a real HTTP server: digests, generations, the
// pause per buffer, cancellation, the pool, and files landing only whole.
#include <atomic>
#include <mutex>

#include "brask/assets/http_limit_packet_downloader.h"
#include "hot_update_fixture.h"

namespace hot_update_test {
namespace {

using Wexa::Brask::HttpLimitDownloader;

// Outcome of one download as its callback gave it. The call count tells a dropped completion (0)
// from a failed one, which ok alone could not do.
struct Done {
  int calls = 0;
  bool ok = false;
  std::string path, error;
};

struct Downloads : HotUpdateFixture {
  AssetDownloadManager::DownloadCallback Record(Done& d) {
    // Holds d by reference, so the Done must outlive any completion that can still arrive.
    return [&d](bool ok, const std::string& path, const std::string& err) {
      ++d.calls;
      d.ok = ok;
      d.path = path;
      d.error = err;
    };
  }
  // Completions arrive while the engine is stepped, so waiting means stepping. A failed ASSERT
  // leaves this helper alone; the calling test goes on to its own checks.
  void Await(Done& d) { ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return d.calls > 0; })); }
};

// Records the pauses instead of sleeping.
struct SleepRecorder {
  std::mutex mu;
  std::vector<int32_t> pauses;
  void Install() {
    // The sleeper holds this, so the recorder must live as long as a download can still pause. The
    // lock covers calls from a thread other than the test's, and returning true lets the download
    // carry on.
    HttpLimitDownloader::SetSleeperForTesting([this](int32_t ms, const std::atomic<bool>&) {
      std::lock_guard<std::mutex> lock(mu);
      pauses.push_back(ms);
      return true;
    });
  }
};

TEST(HttpLimitDownloaderPause, FollowsTheSpeedTable) {
  // The pause is 40960 / speed, not truncated, and at least 1: 40960 / 256 = 160, 40960 / 85 =
  // 481.9 gives 482, and 100000 would give 0.4 but yields 1. Speeds below 1 count as 1, hence
  // 40960.
  struct Case {
    int32_t speed, ms;
  } cases[] = {{256, 160}, {128, 320}, {85, 482}, {40960, 1}, {100000, 1}, {1, 40960}, {0, 40960}, {-5, 40960}};
  for (auto c : cases) EXPECT_EQ(HttpLimitDownloader::SleepTimeFor(c.speed), c.ms) << c.speed;
  EXPECT_EQ(HttpLimitDownloader::Create()->DEFAULT_BUFFER.size(), 698368u);
}

TEST_F(Downloads, DownloadFileChecksEveryGivenDigest) {
  server.Route("/f", brask_test::Answer(200, "body"));
  Done withEmpty, right, none;
  // For DownloadFile an empty string is a digest like any other and fails to match the body;
  // std::nullopt is what turns the check off.
  AssetDownloadManager::DownloadFile(server.url("/f"), "aa/e.bin", Record(withEmpty), std::string());
  AssetDownloadManager::DownloadFile(server.url("/f"), "aa/r.bin", Record(right), Md5("body"));
  AssetDownloadManager::DownloadFile(server.url("/f"), "aa/n.bin", Record(none), std::nullopt);
  for (Done* d : {&withEmpty, &right, &none}) Await(*d);
  EXPECT_FALSE(withEmpty.ok);
  EXPECT_EQ(withEmpty.error, "MD5_CHECK_ERROR");
  EXPECT_FALSE(fs::exists(Data("download/aa/e.bin")));
  EXPECT_TRUE(right.ok);
  EXPECT_EQ(right.path, "aa/r.bin");
  EXPECT_EQ(brask_test::ReadFile(Data("download/aa/r.bin")), "body");
  EXPECT_TRUE(none.ok);
}

TEST_F(Downloads, DownloadPacketSkipsAnEmptyDigest) {
  server.Route("/p", brask_test::Answer(200, "packet"));
  Done d;
  // Here an empty digest means no check, unlike in DownloadFile. The last two arguments choose the
  // unthrottled way.
  AssetDownloadManager::DownloadPacket(server.url("/p"), "aa/p.bundle", Record(d), std::string(), false, 0);
  Await(d);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(brask_test::ReadFile(Data("packet/aa/p.bundle")), "packet");
}

TEST_F(Downloads, AFailedWriteIsAFailure) {
  server.Route("/f", brask_test::Answer(200, "body"));
  // A plain file in place of the folder makes creating "download/aa" fail whatever the user's
  // permissions, even for root.
  brask_test::WriteFile(Data("download"), "a file where the folder should be");
  Done d;
  AssetDownloadManager::DownloadFile(server.url("/f"), "aa/x.bin", Record(d), std::nullopt);
  Await(d);
  EXPECT_FALSE(d.ok);
  EXPECT_FALSE(d.error.empty());
}

TEST_F(Downloads, TargetsOutsideTheFolderAreRefused) {
  server.Route("/f", brask_test::Answer(200, "body"));
  Done a, b;
  // Joined to its folder, this path would climb out of it. Both ways have to refuse it and still
  // call back, or the awaits below would time out.
  AssetDownloadManager::DownloadFile(server.url("/f"), "../escaped.bin", Record(a), std::nullopt);
  AssetDownloadManager::DownloadPacket(server.url("/f"), "../escaped.bin", Record(b), std::nullopt, true, 256);
  Await(a);
  Await(b);
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.error, "StartDownloadError");
  EXPECT_FALSE(fs::exists(dir / "escaped.bin"));
  EXPECT_FALSE(fs::exists(dir / "data/escaped.bin"));
  EXPECT_EQ(AssetDownloadManager::packetDownloaderList.size(), 1u);  // back, since it never ran
}

TEST_F(Downloads, APlainCompletionAfterAResetIsDropped) {
  auto slow = brask_test::Answer(200, "late");
  slow.delayMs = 200;
  server.Route("/slow", slow);
  Done d;
  AssetDownloadManager::DownloadFile(server.url("/slow"), "aa/s.bin", Record(d), std::nullopt);
  // Starts a new generation while the reply is still held back for 200 ms, so its completion
  // belongs to the old one.
  AssetDownloadManager::ResetEnv();
  // A later, slower download of the new generation completes after the dropped one.
  auto slower = brask_test::Answer(200, "marker");
  slower.delayMs = 600;
  server.Route("/slower", slower);
  Done marker;
  AssetDownloadManager::DownloadFile(server.url("/slower"), "aa/m.bin", Record(marker), std::nullopt);
  // The marker answers after 600 ms, some 400 ms later than the slow reply, so once it is in, zero
  // calls on d means dropped and not merely late.
  Await(marker);
  EXPECT_TRUE(marker.ok);
  EXPECT_EQ(d.calls, 0);
  EXPECT_FALSE(fs::exists(Data("download/aa/s.bin")));
}

// The pause follows every read, however small, and the byte count advances with each read.
TEST_F(Downloads, AThrottledDownloadPausesAfterEveryRead) {
  // The first body fits in one buffer of 698368 bytes; the second, 1397736 bytes, needs at least
  // three reads.
  for (size_t size : {size_t(10000), size_t(698368 * 2 + 1000)}) {
    SCOPED_TRACE(size);
    const std::string body(size, 'z');
    server.Route("/body", brask_test::Answer(200, body));
    auto d = HttpLimitDownloader::Create();
    std::mutex mu;
    std::vector<std::pair<int32_t, uint64_t>> pauses;  // (ms, bytes so far)
    HttpLimitDownloader::SetSleeperForTesting([&](int32_t ms, const std::atomic<bool>&) {
      std::lock_guard<std::mutex> lock(mu);
      pauses.emplace_back(ms, d->DownloadedBytes.load());
      return true;
    });
    bool finished = false;
    d->completed.Add(HttpLimitDownloader::Completed([&](std::shared_ptr<HttpLimitDownloader::Result>, bool) { finished = true; }));
    ASSERT_TRUE(d->StartDownload(server.url("/body"), Data("packet_download/aa/body.bundle"), 256));
    ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return finished; }));
    std::lock_guard<std::mutex> lock(mu);
    ASSERT_FALSE(pauses.empty());
    uint64_t before = 0;
    for (auto [ms, bytes] : pauses) {
      EXPECT_EQ(ms, 160);
      EXPECT_GT(bytes, before);
      EXPECT_LE(bytes - before, d->DEFAULT_BUFFER.size());
      before = bytes;
    }
    EXPECT_EQ(before, size);
    // At least 0 + 1 = 1 pause for 10000 bytes and 2 + 1 = 3 for 1397736. It is a lower bound
    // because a read may return less than a full buffer.
    EXPECT_GE(pauses.size(), size / d->DEFAULT_BUFFER.size() + 1);
    EXPECT_EQ(brask_test::ReadFile(Data("packet_download/aa/body.bundle")), body);
  }
}

TEST_F(Downloads, AThrottledFileLandsInPacket) {
  SleepRecorder sleeps;
  sleeps.Install();
  const std::string body(698368 * 3 + 1000, 'z');
  server.Route("/big", brask_test::Answer(200, body));
  Done d;
  AssetDownloadManager::DownloadPacket(server.url("/big"), "aa/Android/big.bundle", Record(d), Md5(body), true, 256);
  ASSERT_EQ(AssetDownloadManager::downloadingPacketDownloaderList.size(), 1u);
  // Keeps the downloader reachable after the manager moves it from the busy list to the pool.
  auto downloader = AssetDownloadManager::downloadingPacketDownloaderList[0];
  EXPECT_EQ(downloader->downloadHandler->m_SleepTime, 160);
  Await(d);
  EXPECT_TRUE(d.ok) << d.error;
  EXPECT_EQ(downloader->downloadHandler->DownloadedBytes.load(), body.size());
  EXPECT_EQ(brask_test::ReadFile(Data("packet/aa/Android/big.bundle")), body);
  // The body is collected in packet_download and moved to packet once it is whole and its digest
  // fits, so nothing stays behind.
  EXPECT_TRUE(brask_test::FilesUnder(Data("packet_download")).empty());
  EXPECT_TRUE(AssetDownloadManager::downloadingPacketDownloaderList.empty());
  EXPECT_EQ(AssetDownloadManager::packetDownloaderList.size(), 1u);
}

TEST_F(Downloads, ThrottledDownloadsShareTheSpeed) {
  SleepRecorder sleeps;
  sleeps.Install();
  auto hold = brask_test::Answer(200, "x");
  // Open replies keep all three downloads busy, so the list still holds them when the pauses are
  // read.
  hold.holdOpen = true;
  server.Route("/hold", hold);
  Done a, b, c;
  AssetDownloadManager::DownloadPacket(server.url("/hold"), "aa/1", Record(a), std::nullopt, true, 256);
  AssetDownloadManager::DownloadPacket(server.url("/hold"), "aa/2", Record(b), std::nullopt, true, 256);
  AssetDownloadManager::DownloadPacket(server.url("/hold"), "aa/3", Record(c), std::nullopt, true, 256);
  std::vector<int32_t> got;
  for (auto& d : AssetDownloadManager::downloadingPacketDownloaderList) got.push_back(d->downloadHandler->m_SleepTime);
  // Each start divides the speed by the number of downloads then running: 256 / 1 gives 160, 256 /
  // 2 = 128 gives 320, 256 / 3 = 85 gives 482. Those already running keep their pause.
  EXPECT_EQ(got, (std::vector<int32_t>{160, 320, 482}));
  auto busy = AssetDownloadManager::downloadingPacketDownloaderList;
  AssetDownloadManager::ResetEnv();
  // Cancelled jobs return their downloaders once they have ended, each once; their completions
  // belong to the old generation and are dropped.
  EXPECT_TRUE(AssetDownloadManager::packetDownloaderList.empty());
  ASSERT_TRUE(brask_test::StepUntil(engine, [] { return AssetDownloadManager::packetDownloaderList.size() == 3; }));
  // Extra steps give a second return of the same downloader time to show up as a fourth entry.
  Settle();
  EXPECT_EQ(AssetDownloadManager::packetDownloaderList.size(), 3u);
  EXPECT_EQ(a.calls + b.calls + c.calls, 0);
  for (auto& d : busy) EXPECT_TRUE(d->downloadHandler->IsDone);
}

TEST_F(Downloads, CancellingMidBodyLeavesNoPartialFile) {
  auto stall = brask_test::Answer(200, std::string(100000, 's'));
  stall.stallAfter = 5000;
  server.Route("/stall", stall);
  auto d = HttpLimitDownloader::Create();
  std::vector<std::pair<bool, std::string>> results;
  d->completed.Add(HttpLimitDownloader::Completed([&](std::shared_ptr<HttpLimitDownloader::Result> r, bool cancel) {
    results.emplace_back(cancel, r->error.value_or(""));
  }));
  const std::string file = Data("packet_download/aa/stall.bundle");
  ASSERT_TRUE(d->StartDownload(server.url("/stall"), file, 40960));
  EXPECT_FALSE(d->StartDownload(server.url("/stall"), file, 40960));  // busy
  // Disposing before the server has the request would cancel a download that had not really begun.
  // The server stalls after 5000 of 100000 bytes, so the body cannot complete first.
  ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return server.count("/stall") == 1; }));
  d->Dispose();
  ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return !results.empty(); }));
  EXPECT_TRUE(results[0].first);
  EXPECT_TRUE(d->IsDone);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file + ".part"));
}

struct ThrottledFailure {
  const char* name;
  brask_test::HttpRoute route;
};

TEST_F(Downloads, ThrottledFailuresKeepNothing) {
  // The time-out is static and would reach later tests, so it is put back at the end. A failed
  // Await does not return from this test, so that line still runs.
  HttpLimitDownloader::DEFAULT_DOWNLOAD_TIMEOUT = 1;
  auto truncated = brask_test::Answer(200, "short");
  truncated.truncate = true;
  auto stalled = brask_test::Answer(200, std::string(5000, 'q'));
  stalled.stallAfter = 100;
  const std::vector<ThrottledFailure> cases = {
      {"not found", brask_test::Answer(404, "missing")},
      {"server error", brask_test::Answer(500, "")},
      {"truncated", truncated},
      {"stalled past the read time-out", stalled},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = std::string("/") + c.name;
    // Gives each case its own route, such as "/not-found", so the request count below starts at
    // zero.
    std::replace(path.begin(), path.end(), ' ', '-');
    server.Route(path, c.route);
    Done d;
    AssetDownloadManager::DownloadPacket(server.url(path), "aa/f.bundle", Record(d), std::nullopt, true, 40960);
    Await(d);
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(d.error.empty());
    // One request: the throttled way does not retry, whereas a plain download is tried a second
    // time.
    EXPECT_EQ(server.count(path), 1) << d.error;
    EXPECT_FALSE(fs::exists(Data("packet/aa/f.bundle")));
    EXPECT_FALSE(fs::exists(Data("packet_download/aa/f.bundle")));
    EXPECT_EQ(brask_test::FilesUnder(Data("packet_download")), std::vector<std::string>{});
  }
  HttpLimitDownloader::DEFAULT_DOWNLOAD_TIMEOUT = 40;
}

TEST_F(Downloads, AThrottledDigestMismatchIsReported) {
  server.Route("/m", brask_test::Answer(200, "content"));
  Done d;
  AssetDownloadManager::DownloadPacket(server.url("/m"), "aa/m.bundle", Record(d), Md5("other"), true, 40960);
  Await(d);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error, "MD5_CHECK_ERROR");
  // The transfer itself succeeds here; the digest is compared before the move, so the wrong file
  // does not reach packet.
  EXPECT_FALSE(fs::exists(Data("packet/aa/m.bundle")));
}

}  // namespace
}  // namespace hot_update_test
