// Loaders showing external pictures through the asset system: a picture that loads, one that
// does not, and one whose bundle is still missing and is fetched first.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "brask/assets/asset_packet_manager.h"
#include "engine/ui/ui_widgets.h"
#include "tests/brask/ui/ui_fixture.h"

using namespace ui_test;

namespace {

// A request held back by the fake downloader. The test calls cb itself, and so decides when the
// download ends and whether it succeeded.
struct PendingDownload {
  std::string key;
  AssetDownloadManager::DownloadCallback cb;
};

struct LoaderPicturesTest : UIFixture {
  // One instance shared by all tests, so its state is reset both before and after each of them.
  AssetPacketManager& pm = AssetPacketManager::Instance();
  std::deque<PendingDownload> downloads;

  void SetUp() override {
    UIFixture::SetUp();
    pm.ResetEnv();
    // The lambda captures this fixture, so TearDown has to take it out again before the fixture is
    // gone.
    AssetPacketManager::SetDownloaderForTesting([this](const std::string&, const std::string& key,
                                                       AssetDownloadManager::DownloadCallback cb,
                                                       const std::optional<std::string>&, bool, int32_t) {
      downloads.push_back({key, std::move(cb)});
    });
    // Both files must be listed before Start packs them; they share the bundle "pics".
    files.push_back({"Pics/a.png", MakePng(4, 2, 9, 9, 9)});
    files.push_back({"Pics/notes.txt", "not a picture"});
    Start();
  }
  void TearDown() override {
    pm.ResetEnv();
    AssetPacketManager::SetDownloaderForTesting(nullptr);
    UIFixture::TearDown();
  }
  // The picture's bundle counts as not downloaded yet.
  std::string MarkMissing(const std::string& address) {
    const auto keys = pm.DependentKeys(address);
    EXPECT_EQ(keys.size(), 1u);
    // Invalidate comes after both changes, so that the manager answers from the new values.
    pm.hasDownloadFinish = false;
    pm.missABDict.set(keys.at(0), ABInfo{"", 1, 0});
    pm.Invalidate();
    return keys.at(0);
  }
  std::shared_ptr<engine::ui::UILoader> Loader() {
    auto l = engine::ui::UIObject::Make<engine::ui::UILoader>();
    // Lets the loader take the picture's size, which the width check of 4 relies on.
    l->autoSize = true;
    return l;
  }
};

// The picture is there as soon as set_url returns, without a step. Clearing the address and
// disposing the loader each bring the bundle's references from 1 back to 0.
TEST_F(LoaderPicturesTest, APictureThatLoadsIsShownAndGivenBackWithTheLoader) {
  auto loader = Loader();
  loader->set_url("Pics/a.png");
  ASSERT_NE(loader->texture(), nullptr);
  EXPECT_FALSE(loader->errorState());
  EXPECT_EQ(loader->texture()->texPath, "Pics/a.png");
  EXPECT_FLOAT_EQ(loader->width(), 4);
  EXPECT_EQ(BundleRefs("pics"), 1);
  loader->set_url("");
  EXPECT_EQ(BundleRefs("pics"), 0) << "letting go of the picture gives its address back";
  loader->set_url("Pics/a.png");
  loader->Dispose();
  EXPECT_EQ(BundleRefs("pics"), 0);
}

// One address exists but holds text, the other is not in the package. Both end in the error state,
// with no reference left on the bundle.
TEST_F(LoaderPicturesTest, AnAddressThatIsNoPictureShowsTheErrorStateAndHoldsNothing) {
  for (const char* url : {"Pics/notes.txt", "Pics/none.png"}) {
    auto loader = Loader();
    loader->set_url(url);
    EXPECT_TRUE(loader->errorState()) << url;
    EXPECT_EQ(loader->texture(), nullptr) << url;
    EXPECT_EQ(BundleRefs("pics"), 0) << url;
  }
}

// While the download is pending the loader shows neither picture nor error. The case's change
// happens before the callback, so the callback meets a loader that is waiting, disposed or on
// another address.
TEST_F(LoaderPicturesTest, AMissingBundleIsFetchedFirstAndTheLoaderTriesAgainOnSuccessOnly) {
  struct Case {
    bool ok;
    bool disposeFirst;
    bool switchUrlFirst;
    bool shown;
  } cases[] = {
      {true, false, false, true},
      {false, false, false, false},  // a failed download does nothing further
      {true, true, false, false},    // the loader went meanwhile
      {true, false, true, false},    // the loader shows another address by then
  };
  for (const Case& c : cases) {
    const std::string key = MarkMissing("Pics/a.png");
    auto loader = Loader();
    loader->set_url("Pics/a.png");
    EXPECT_EQ(loader->texture(), nullptr);
    EXPECT_FALSE(loader->errorState());
    Step(1);
    ASSERT_EQ(downloads.size(), 1u) << "the bundle was asked for";
    EXPECT_EQ(downloads.front().key, key);
    if (c.disposeFirst) loader->Dispose();
    if (c.switchUrlFirst) loader->set_url("Pics/none.png");
    // Taken out of the queue before it is called, since the callback may lead to new requests
    // being queued.
    PendingDownload d = std::move(downloads.front());
    downloads.pop_front();
    d.cb(c.ok, d.key, c.ok ? "" : "HTTP/1.1 500 Internal Server Error");
    Step(1);
    EXPECT_EQ(loader->texture() != nullptr, c.shown) << c.ok << c.disposeFirst << c.switchUrlFirst;
    EXPECT_EQ(BundleRefs("pics"), c.shown ? 1 : 0);
    loader->Dispose();
    // Leftover requests would break the next case's check for exactly one download.
    downloads.clear();
    pm.ResetEnv();
  }
}

}  // namespace
