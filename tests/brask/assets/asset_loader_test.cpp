/*
 * Drives the asset loader manager against a real packed package and checks what a caller can
 * observe: results, completion order, reference counts and how many loads reach the catalog. A
 * load puts a loader in use and adds a reference; releasing the last reference parks the loader,
 * and a later load revives it or a clear drops it. Async results arrive when the engine steps a
 * frame, unless the loader already holds its asset. The manager and catalog are singletons, so
 * their state carries across calls within a test and has to be reset between tests.
 */
#include "brask/assets/asset_loader_manager.h"

#include "engine/assets/texture.h"
#include "tests/brask/assets/asset_fixture.h"

using namespace Wexa::Brask;
using namespace asset_test;
using engine::Object;

namespace {

// The base SetUp must run first because it resets the singletons and sets the install path that
// packing and the catalog start rely on.
struct LoaderTest : AssetFixture {
  void SetUp() override {
    AssetFixture::SetUp();
    Pack({{"A/a.txt", "alpha"}, {"A/b.txt", "beta"}});
    StartCatalog();
  }
  engine::Object* Sync(const std::string& a) { return loaders.LoadAssetSync(a, Object::StaticType()); }
  void Async(const std::string& a, std::vector<std::string>& got, const std::string& tag) {
    loaders.LoadAssetAsync(a, Object::StaticType(), [&got, tag](Object* o) { got.push_back(tag + ":" + TextOf(o)); });
  }
  // Dereferences the loader unchecked, so call it only for a key that is in use.
  AssetLoaderStatus StatusOf(const std::string& a) { return loaders.GetLoader(a)->loaderStatus(); }
};

}  // namespace

TEST_F(LoaderTest, TwoAsyncLoadsInOneFrameShareOneCatalogLoad) {
  std::vector<std::string> got;
  int before = catalog.provideCount();
  Async("A/a.txt", got, "1");
  Async("A/a.txt", got, "2");
  // Nothing may complete before the frame step, even though both requests are already queued.
  EXPECT_TRUE(got.empty());
  Step();
  EXPECT_EQ(got, (std::vector<std::string>{"1:alpha", "2:alpha"}));
  EXPECT_EQ(catalog.provideCount() - before, 1);
  EXPECT_EQ(loaders.GetLoader("A/a.txt")->RefCount(), 2u);
  EXPECT_EQ(StatusOf("A/a.txt"), AssetLoaderStatus::LOADED);

  // On a loaded loader the completion runs before the call returns.
  Async("A/a.txt", got, "3");
  EXPECT_EQ(got.back(), "3:alpha");
}

TEST_F(LoaderTest, LoadReleaseLoadRevivesTheParkedLoaderWithoutASecondLoad) {
  Object* first = Sync("A/a.txt");
  ASSERT_NE(first, nullptr);
  int provides = catalog.provideCount();
  loaders.ReleaseAsset("A/a.txt", 1);
  EXPECT_FALSE(loaders.HasLoader("A/a.txt"));
  EXPECT_EQ(loaders.parkedLoaders().size(), 1);
  EXPECT_EQ(catalog.openBundleCount(), 1) << "a parked loader keeps its asset resident";

  // Pointer equality shows that the same object came back, not a reloaded copy with equal text.
  EXPECT_EQ(Sync("A/a.txt"), first);
  EXPECT_EQ(catalog.provideCount(), provides);
  EXPECT_EQ(loaders.parkedLoaders().size(), 0);
  EXPECT_EQ(StatusOf("A/a.txt"), AssetLoaderStatus::LOADED);

  loaders.ReleaseAsset("A/a.txt", 1);
  std::vector<std::string> got;
  Async("A/a.txt", got, "async");
  // No Step is needed here: the parked loader already holds its asset, so the completion runs
  // inside the async call.
  EXPECT_EQ(got, (std::vector<std::string>{"async:alpha"}));
  EXPECT_EQ(catalog.provideCount(), provides);
}

TEST_F(LoaderTest, ReleaseDuringLoadingDropsTheWaitingCompletions) {
  std::vector<std::string> got;
  Async("A/a.txt", got, "1");
  // The only reference goes while the load is still running, so the loader is parked with its
  // completion dropped, but the catalog load carries on.
  loaders.ReleaseAsset("A/a.txt", 1);
  EXPECT_EQ(loaders.parkedLoaders().size(), 1);
  Step();
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "A/a.txt assetLoader is disposed."));
  // Its load did finish: reviving it needs no new load.
  int provides = catalog.provideCount();
  EXPECT_EQ(TextOf(Sync("A/a.txt")), "alpha");
  EXPECT_EQ(catalog.provideCount(), provides);
}

TEST_F(LoaderTest, ParkedLoaderIsRevivedByTheStateOfItsHandle) {
  // Still running: LOADING, the new completion attached, the old caller's not called.
  std::vector<std::string> got;
  Async("A/a.txt", got, "old");
  loaders.ReleaseAsset("A/a.txt", 1);
  Async("A/a.txt", got, "new");
  EXPECT_EQ(StatusOf("A/a.txt"), AssetLoaderStatus::LOADING);
  Step();
  EXPECT_EQ(got, (std::vector<std::string>{"new:alpha"}));
  EXPECT_EQ(catalog.provideCount(), 1);
  // The release took away the old caller's reference, so only the new request counts.
  EXPECT_EQ(loaders.GetLoader("A/a.txt")->RefCount(), 1u);

  // Failed: a new load.
  log.Clear();
  EXPECT_EQ(Sync("No/such.txt"), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "LoadAssetSync No/such.txt fail"));
  // A failed load still holds a reference; releasing it parks the failed loader, so the next
  // request exercises revival from a failed handle.
  loaders.ReleaseAsset("No/such.txt", 1);
  int provides = catalog.provideCount();
  std::vector<std::string> failed;
  Async("No/such.txt", failed, "again");
  EXPECT_EQ(StatusOf("No/such.txt"), AssetLoaderStatus::LOADING);
  Step();
  EXPECT_EQ(failed, (std::vector<std::string>{"again:<none>"}));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "LoadAssetAsync No/such.txt fail."));
  EXPECT_EQ(StatusOf("No/such.txt"), AssetLoaderStatus::NONE);
  EXPECT_EQ(catalog.provideCount(), provides) << "an unknown key is refused before any provide";
}

// Releasing more than is held stops at zero: 2 held minus 5 released leaves 0 and parks the
// loader, with no unsigned wraparound. Releasing 0 of 1 changes nothing.
TEST_F(LoaderTest, ReleaseCountsTable) {
  struct Case {
    uint32_t held, released, refsLeft;
    bool parked;
  } cases[] = {{2, 1, 1, false}, {2, 2, 0, true}, {2, 5, 0, true}, {1, 0, 1, false}};
  for (auto& c : cases) {
    // Each row starts without loaders; otherwise references left by the previous row would add to
    // `held`.
    loaders.ResetResEnv();
    for (uint32_t i = 0; i < c.held; ++i) Sync("A/b.txt");
    loaders.ReleaseAsset("A/b.txt", c.released);
    EXPECT_EQ(loaders.HasLoader("A/b.txt"), !c.parked) << c.held << "-" << c.released;
    EXPECT_EQ(loaders.parkedLoaders().size(), c.parked ? 1 : 0);
    std::shared_ptr<AssetLoader> l;
    if (c.parked) {
      ASSERT_TRUE(loaders.parkedLoaders().TryGetValue("A/b.txt", l));
      EXPECT_EQ(l->loaderStatus(), AssetLoaderStatus::DISPOSED);
    } else {
      l = loaders.loadersInUse().at("A/b.txt");
    }
    EXPECT_EQ(l->RefCount(), c.refsLeft);
  }
  loaders.ReleaseAsset("never/loaded", 3);  // nothing to do
  EXPECT_FALSE(loaders.HasLoader("never/loaded"));
}

TEST_F(LoaderTest, SyncLoadFinishesARunningAsyncLoadAndItsCompletions) {
  std::vector<std::string> got;
  Async("A/a.txt", got, "async");
  EXPECT_EQ(TextOf(Sync("A/a.txt")), "alpha");
  EXPECT_EQ(got, (std::vector<std::string>{"async:alpha"}));
  // One reference from the async request and one from the sync call, although they shared a single
  // load.
  EXPECT_EQ(loaders.GetLoader("A/a.txt")->RefCount(), 2u);
  // A further frame must not deliver the completion a second time.
  Step();
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(catalog.provideCount(), 1);
}

TEST_F(LoaderTest, ClearingParkedLoaders) {
  Sync("A/a.txt");
  Sync("A/b.txt");
  EXPECT_EQ(loaders.ClearSingleAsset("A/a.txt"), nullptr) << "in use, not parked";
  EXPECT_TRUE(loaders.HasLoader("A/a.txt"));

  loaders.ReleaseAsset("A/a.txt", 1);
  // Clearing a parked loader hands its asset to the caller, and this shared pointer keeps the
  // object alive after the loader is gone.
  std::shared_ptr<Object> kept = loaders.ClearSingleAsset("A/a.txt");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(loaders.parkedLoaders().size(), 0);
  EXPECT_EQ(TextOf(kept.get()), "alpha") << "the handed-back asset stays valid while held";

  loaders.ReleaseAsset("A/b.txt", 1);
  loaders.CheckResource();
  EXPECT_EQ(loaders.parkedLoaders().size(), 1) << "sizes are 0: the threshold check evicts nothing";
  loaders.ClearUnUsedAssets();
  EXPECT_EQ(loaders.parkedLoaders().size(), 0);
  // `kept` is still held at this point, so a handed-back asset does not keep its bundle open.
  EXPECT_EQ(catalog.openBundleCount(), 0);
  int provides = catalog.provideCount();
  Sync("A/b.txt");
  EXPECT_EQ(catalog.provideCount(), provides + 1);
}

// Rounds of load, release and clear reuse the bundle's kept table; a bundle deleted between two
// rounds a frame apart gives nothing, and the file put back is read again.
TEST_F(LoaderTest, ARoundAfterItsBundleWasDeletedGivesNothing) {
  // The text is copied out before the release and clear, since the raw pointer may not outlive
  // them. Clearing also removes a failed loader, so every round starts with a new one.
  auto round = [&] {
    std::string text = TextOf(Sync("A/a.txt"));
    loaders.ReleaseAsset("A/a.txt", 1);
    loaders.ClearUnUsedAssets();
    return text;
  };
  const std::string bundle = install + "/aa/Android/a.bundle";
  EXPECT_EQ(round(), "alpha");
  // The loader is cleared, yet the catalog still keeps the bundle's table for the next round.
  EXPECT_EQ(catalog.keptBundleCount(), 1);
  const std::string bytes = ReadFile(bundle);
  fs::remove(bundle);
  // The frame must advance before the next round for the deletion to be noticed.
  Step();
  log.Clear();
  EXPECT_EQ(round(), "<none>");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "LoadAssetSync A/a.txt fail"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "the bundle failed " + bundle));
  WriteFile(bundle, bytes);
  EXPECT_EQ(round(), "alpha");
}

// Covers a loader in each state at once: a.txt in use, b.txt parked and one still loading.
TEST_F(LoaderTest, ResetResEnvDestroysLoadersInUseAndParked) {
  std::vector<std::string> got;
  Sync("A/a.txt");
  Sync("A/b.txt");
  loaders.ReleaseAsset("A/b.txt", 1);
  // This key is not in the package, but an unknown key still calls its completion with null on the
  // next step, so an empty `got` does prove the completion was dropped.
  Async("B/pending.txt", got, "pending");
  loaders.ResetResEnv();
  EXPECT_TRUE(loaders.loadersInUse().empty());
  EXPECT_EQ(loaders.parkedLoaders().size(), 0);
  EXPECT_EQ(catalog.openBundleCount(), 0);
  Step();
  EXPECT_TRUE(got.empty()) << "completions of destroyed loaders never run";
  EXPECT_EQ(loaders.RecordLoaders(), "");
}

TEST_F(LoaderTest, TypedLoadOfAnotherTypeGivesNothingButKeepsTheAsset) {
  Object* text = Sync("A/a.txt");
  log.Clear();
  // The loader holds a text asset, so asking for a sprite yields null without disturbing the
  // loaded object.
  EXPECT_EQ(loaders.LoadAssetSync<engine::Sprite>("A/a.txt"), nullptr);
  EXPECT_TRUE(log.messages(engine::LogType::Error).empty()) << "a loaded loader answers at once, without a line";
  EXPECT_EQ(StatusOf("A/a.txt"), AssetLoaderStatus::LOADED);
  EXPECT_EQ(Sync("A/a.txt"), text);
  // The record has one line per key, and the mismatched request added no second entry.
  EXPECT_EQ(loaders.RecordLoaders(), "A/a.txt\n");
}
