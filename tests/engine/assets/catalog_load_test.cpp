#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>

#include "engine/assets/asset_catalog.h"
#include "engine/assets/bundle_file.h"
#include "engine/assets/packer.h"
#include "engine/assets/text_asset.h"
#include "engine/core/engine.h"
#include "tests/engine/assets/asset_test_util.h"

using namespace engine;
using namespace asset_test;

namespace {

struct CatalogTest : ::testing::Test {
  TempDir dir;
  Engine engine;
  LogCapture log;
  AssetCatalog& catalog = AssetCatalog::Get();
  std::string install = dir / "install";

  void SetUp() override {
    catalog.ResetForTests();
    engine.app.streamingAssetsPath = install;
    engine.app.persistentDataPath = dir / "data";
  }
  void PackAndStart(const std::vector<std::pair<std::string, std::string>>& files, const std::string& manifest = "") {
    for (auto& [rel, text] : files) WriteFile(dir.path / "src" / rel, text);
    if (!manifest.empty()) WriteFile(dir.path / "src" / "brask-pack.json", manifest);
    std::string err;
    ASSERT_TRUE(PackInstallPackage(dir / "src", install, nullptr, &err)) << err;
    Start();
  }
  void Start() {
    auto h = catalog.InitializeAsync();
    engine.Step(0.016f);
    ASSERT_TRUE(h.IsDone());
    ASSERT_EQ(h.Status(), AsyncOperationStatus::Succeeded) << h.OperationException();
    h.Release();
  }
  std::string Text(const AsyncOperationHandle& h) {
    auto* t = dynamic_cast<TextAsset*>(h.Result());
    return t ? t->text() : "<none>";
  }
};

// Sets the shared bundle descriptor limit for one test.
struct DescriptorLimit {
  size_t saved = BundleFile::openFileLimit();
  explicit DescriptorLimit(size_t n) { BundleFile::SetOpenFileLimit(n); }
  ~DescriptorLimit() { BundleFile::SetOpenFileLimit(saved); }
};

}  // namespace

TEST_F(CatalogTest, AsyncLoadCompletesOnALaterFrameAndCallsEverySubscriber) {
  PackAndStart({{"UI/a.txt", "alpha"}});
  auto h = catalog.LoadAssetAsync("UI/a.txt", Object::StaticType());
  std::vector<std::string> calls;
  h.AddCompleted([&](const AsyncOperationHandle&) {
    calls.push_back("first");
    throw std::runtime_error("subscriber broke");
  });
  h.AddCompleted([&](const AsyncOperationHandle& d) { calls.push_back("second:" + Text(d)); });
  EXPECT_FALSE(h.IsDone());
  EXPECT_TRUE(calls.empty());
  engine.Step(0.016f);
  EXPECT_TRUE(h.IsDone());
  EXPECT_EQ(h.Status(), AsyncOperationStatus::Succeeded);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second:alpha"}));
  EXPECT_TRUE(log.ContainsSubstring(LogType::Exception, "subscriber broke"));

  // A subscriber added to a finished handle runs on the next frame, not inside the call.
  bool late = false;
  h.AddCompleted([&](const AsyncOperationHandle&) { late = true; });
  EXPECT_FALSE(late);
  engine.Step(0.016f);
  EXPECT_TRUE(late);
}

TEST_F(CatalogTest, WaitForCompletionFinishesNowAndReleaseInvalidatesCopies) {
  PackAndStart({{"UI/a.txt", "alpha"}});
  auto h = catalog.LoadAssetAsync("UI/a.txt", Object::StaticType());
  bool called = false;
  h.AddCompleted([&](const AsyncOperationHandle&) { called = true; });
  h.WaitForCompletion();
  EXPECT_TRUE(called);
  EXPECT_EQ(Text(h), "alpha");
  auto copy = h;
  h.Release();
  EXPECT_FALSE(copy.IsValid());
  EXPECT_EQ(copy.Result(), nullptr);
  engine.Step(0.016f);  // the posted work of a finished handle does nothing
  EXPECT_EQ(catalog.provideCount(), 1);
}

TEST_F(CatalogTest, BundleLoadedCallbackRaisedOncePerOpenBeforeTheFileOpens) {
  PackAndStart({{"UI/a.txt", "alpha"}, {"UI/b.txt", "beta"}});
  std::vector<std::pair<std::string, int>> raised;  // path, bundles open at that moment
  catalog.abLoadCB.Add(ABLoadCB([&](int32_t type, const std::string& path) {
    EXPECT_EQ(type, 0);
    raised.push_back({path, catalog.openBundleCount()});
  }));
  const std::string bundlePath = install + "/aa/Android/ui.bundle";

  auto a = catalog.LoadAssetSync("UI/a.txt", Object::StaticType());
  auto b = catalog.LoadAssetSync("UI/b.txt", Object::StaticType());
  EXPECT_EQ(Text(a), "alpha");
  EXPECT_EQ(Text(b), "beta");
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0], std::make_pair(bundlePath, 0));
  EXPECT_EQ(catalog.bundleRefCount("bundle://ui.bundle"), 2);
  a.Release();
  EXPECT_EQ(catalog.openBundleCount(), 1);
  b.Release();
  EXPECT_EQ(catalog.openBundleCount(), 0);

  // Opened again, asynchronously: raised again, on the frame the load runs.
  auto c = catalog.LoadAssetAsync("UI/b.txt", Object::StaticType());
  EXPECT_EQ(raised.size(), 1u);
  engine.Step(0.016f);
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[1], std::make_pair(bundlePath, 0));
  EXPECT_EQ(Text(c), "beta");
}

TEST_F(CatalogTest, SynchronousFailuresGiveCompletedFailedHandlesWithTheirErrors) {
  // Two bundles; the asset "two" depends on both.
  WriteFile(dir.path / "src/A/one.txt", "1");
  WriteFile(dir.path / "src/B/x.txt", "x");
  std::string err;
  ASSERT_TRUE(PackInstallPackage(dir / "src", install, nullptr, &err)) << err;
  std::string cat = ReadFile(install + "/aa/catalog.json");
  WriteFile(install + "/aa/catalog.json",
            R"({"version": 1, "locators": [{"id": "m", "locations": [
               {"key": "a.bundle", "id": "{RuntimePath}/Android/a.bundle", "type": "bundle", "provider": "bundle"},
               {"key": "b.bundle", "id": "{RuntimePath}/Android/b.bundle", "type": "bundle", "provider": "bundle"},
               {"key": "one", "id": "A/one.txt", "type": "asset", "provider": "bundled-asset", "deps": [0]},
               {"key": "two", "id": "A/one.txt", "type": "asset", "provider": "bundled-asset", "deps": [0, 1]}]}]})");
  Start();
  const std::string a = install + "/aa/Android/a.bundle", b = install + "/aa/Android/b.bundle";
  auto check = [&](const std::string& key, const std::string& error, const std::string& logLine) {
    log.Clear();
    auto h = catalog.LoadAssetSync(key, Object::StaticType());
    EXPECT_TRUE(h.IsDone()) << key;
    EXPECT_EQ(h.Status(), AsyncOperationStatus::Failed) << key;
    EXPECT_EQ(h.Result(), nullptr) << key;
    EXPECT_EQ(h.OperationException(), error) << key;
    if (!logLine.empty()) {
      EXPECT_TRUE(log.Contains(LogType::Error, logLine)) << key;
    }
    h.Release();
  };
  check("nothing", AssetCatalog::InvalidKeyError("nothing", Object::StaticType()), "");
  EXPECT_EQ(AssetCatalog::InvalidKeyError("nothing", Object::StaticType()),
            "InvalidKeyException: No Location found for Key=nothing, Type=Engine.Object");

  fs::remove(b);  // a later dependency missing fails the load too
  check("two", "Unable to load dependent bundle from location A/one.txt", "the bundle failed " + b);
  EXPECT_EQ(catalog.openBundleCount(), 0) << "the bundle that did open is given back";

  fs::remove(a);  // the first dependency missing (its kept table checked again on the next frame)
  engine.Step(0.016f);
  check("one", "Unable to load dependent bundle from location A/one.txt", "the bundle failed " + a);

  WriteFile(a, std::string(64, 'x'));  // unreadable
  check("one", "Unable to load dependent bundle from location A/one.txt", "the bundle failed " + a);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Error, "bad magic"));
}

TEST_F(CatalogTest, TruncatedBundleFailsTheLoadWithAClearError) {
  PackAndStart({{"UI/a.txt", std::string(1000, 'a')}});
  std::string path = install + "/aa/Android/ui.bundle";
  std::string bytes = ReadFile(path);
  WriteFile(path, bytes.substr(0, bytes.size() - 10));
  auto h = catalog.LoadAssetAsync("UI/a.txt", Object::StaticType());
  engine.Step(0.016f);
  EXPECT_EQ(h.Status(), AsyncOperationStatus::Failed);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Error, "bundle truncated: entry \"UI/a.txt\" lies past the end of the file"));
  EXPECT_TRUE(log.Contains(LogType::Error, "the bundle failed " + path));
}

TEST_F(CatalogTest, TransformedIdsOutsideTheTrustedRootsFail) {
  PackAndStart({{"UI/a.txt", "alpha"}});
  WriteFile(dir / "elsewhere/ui.bundle", ReadFile(install + "/aa/Android/ui.bundle"));
  int transforms = 0;
  catalog.InternalIdTransformFunc = [&](const ResourceLocation& l) {
    ++transforms;
    return l.resourceType == ResourceType::Bundle ? dir / "elsewhere/../elsewhere/ui.bundle" : l.internalId;
  };
  auto h = catalog.LoadAssetSync("UI/a.txt", Object::StaticType());
  EXPECT_EQ(h.Status(), AsyncOperationStatus::Failed);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Error, "outside the install package and the upgrade and packet folders"));

  // Trusted, the same file loads; the transform runs at every use.
  catalog.SetTrustedRoots({install, dir / "elsewhere"});
  auto ok = catalog.LoadAssetSync("UI/a.txt", Object::StaticType());
  EXPECT_EQ(Text(ok), "alpha");
  EXPECT_EQ(transforms, 2);

  // ".." cannot climb out of a trusted root.
  catalog.SetTrustedRoots({install});
  catalog.InternalIdTransformFunc = [&](const ResourceLocation& l) {
    return l.resourceType == ResourceType::Bundle ? install + "/../elsewhere/ui.bundle" : l.internalId;
  };
  ok.Release();
  EXPECT_EQ(catalog.LoadAssetSync("UI/a.txt", Object::StaticType()).Status(), AsyncOperationStatus::Failed);
}

TEST_F(CatalogTest, DamagedCatalogFailsTheStartAndALaterStartAnswersTheSame) {
  PackAndStart({{"UI/a.txt", "alpha"}});
  catalog.ResetForTests();
  WriteFile(install + "/aa/catalog.json", "{\"version\": 1, \"locators\": [{]}");
  auto h = catalog.InitializeAsync();
  engine.Step(0.016f);
  EXPECT_EQ(h.Status(), AsyncOperationStatus::Failed);
  EXPECT_NE(h.OperationException().find("catalog.json: content catalog is not valid JSON"), std::string::npos)
      << h.OperationException();
  EXPECT_FALSE(catalog.hasKey("UI/a.txt"));

  // Mended, but the start has begun: the answer is the earlier one until the flag is cleared.
  std::string err;
  ASSERT_TRUE(PackInstallPackage(dir / "src", install, nullptr, &err));
  auto again = catalog.InitializeAsync();
  engine.Step(0.016f);
  EXPECT_EQ(again.Status(), AsyncOperationStatus::Failed);
  EXPECT_FALSE(catalog.hasKey("UI/a.txt"));
  catalog.updateStartedInitialization(false);
  Start();
  EXPECT_TRUE(catalog.hasKey("UI/a.txt"));
}

TEST_F(CatalogTest, PlainSourceFolderIsAnInstallPackage) {
  WriteFile(install + "/main.lua", "print(1)");
  WriteFile(install + "/Cfg/item.bytes", "cfg");
  WriteFile(install + "/.hidden/x.txt", "no");
  WriteFile(install + "/brask-pack.json", R"({"labels": {"boot": ["main.lua", "Cfg/"]}})");
  Start();
  EXPECT_TRUE(catalog.hasKey("main.lua"));
  EXPECT_TRUE(catalog.hasKey("Cfg/item.bytes"));
  EXPECT_FALSE(catalog.hasKey(".hidden/x.txt"));
  EXPECT_FALSE(catalog.hasKey("brask-pack.json"));
  EXPECT_TRUE(catalog.getDependentABByKey("main.lua").empty());
  std::vector<LocationPtr> boot;
  ASSERT_TRUE(catalog.ResourceLocators()[0]->Locate("boot", Object::StaticType(), boot));
  ASSERT_EQ(boot.size(), 2u);
  EXPECT_EQ(boot[0]->primaryKey, "Cfg/item.bytes");
  EXPECT_EQ(Text(catalog.LoadAssetSync("Cfg/item.bytes", Object::StaticType())), "cfg");
}

TEST_F(CatalogTest, DependentBundlesAreTheStoredIds) {
  PackAndStart({{"UI/a.txt", "alpha"}});
  EXPECT_EQ(catalog.getDependentABByKey("UI/a.txt"), (std::vector<std::string>{install + "/aa/Android/ui.bundle"}));
  EXPECT_TRUE(catalog.getDependentABByKey("nothing").empty());
  catalog.InternalIdTransformFunc = [](const ResourceLocation&) { return std::string("/moved"); };
  EXPECT_EQ(catalog.getDependentABByKey("UI/a.txt"), (std::vector<std::string>{install + "/aa/Android/ui.bundle"}));
}

TEST_F(CatalogTest, ElevenHundredBundlesLoadOneAfterAnotherUnderALowDescriptorLimit) {
  const int n = 1100;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < n; ++i) files.push_back({"g" + std::to_string(i) + "/a.txt", "v" + std::to_string(i)});
  PackAndStart(files);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Every handle is held, so every bundle stays open; descriptors stay within the shared set.
  std::vector<AsyncOperationHandle> held;
  int failed = 0;
  for (auto& [address, text] : files) {
    held.push_back(catalog.LoadAssetSync(address, Object::StaticType()));
    if (Text(held.back()) != text) ++failed;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(catalog.openBundleCount(), n);
  EXPECT_LE(BundleFile::openFileCount(), BundleFile::openFileLimit());
  // Early bundles lost their descriptors long ago; reading them again opens them again.
  for (int i = 0; i < n; i += 97) {
    auto again = catalog.LoadAssetSync(files[i].first, Object::StaticType());
    EXPECT_EQ(Text(again), files[i].second);
    again.Release();
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  for (auto& h : held) h.Release();
  EXPECT_EQ(catalog.openBundleCount(), 0);
}

TEST_F(CatalogTest, AnEvictedDescriptorIsReopenedOnlyForTheSameFile) {
  DescriptorLimit limit(2);
  PackAndStart({{"A/a.txt", "A-a"}, {"A/b.txt", "A-b"}, {"B/a.txt", "B-a"}, {"C/a.txt", "C-a"}, {"C/b.txt", "C-b"}});
  auto a = catalog.LoadAssetSync("A/a.txt", Object::StaticType());
  auto b = catalog.LoadAssetSync("B/a.txt", Object::StaticType());
  auto c = catalog.LoadAssetSync("C/a.txt", Object::StaticType());
  EXPECT_EQ(Text(a) + Text(b) + Text(c), "A-aB-aC-a");
  EXPECT_EQ(BundleFile::openFileCount(), 2u);
  // A's descriptor went first: it is opened again for the read.
  EXPECT_EQ(Text(catalog.LoadAssetSync("A/b.txt", Object::StaticType())), "A-b");

  // C's file is replaced while C is open and its descriptor is gone: its table no longer fits.
  std::string err;
  WriteFile(dir / "src/C/b.txt", "a longer new text");
  ASSERT_TRUE(PackInstallPackage(dir / "src", dir / "newer", nullptr, &err)) << err;
  fs::rename(dir / "newer/aa/Android/c.bundle", install + "/aa/Android/c.bundle");
  EXPECT_EQ(Text(catalog.LoadAssetSync("B/a.txt", Object::StaticType())), "B-a");  // A and B hold the two
  auto stale = catalog.LoadAssetSync("C/b.txt", Object::StaticType());
  EXPECT_EQ(stale.Status(), AsyncOperationStatus::Failed);
  EXPECT_NE(stale.OperationException().find("bundle changed on disk since it was opened"), std::string::npos)
      << stale.OperationException();
  // Once C is closed, the next open reads the new file.
  stale.Release();
  c.Release();
  EXPECT_EQ(Text(catalog.LoadAssetSync("C/b.txt", Object::StaticType())), "a longer new text");
}

TEST_F(CatalogTest, AClosedBundleKeepsItsTableForTheNextOpenUnlessItsFileChanged) {
  PackAndStart({{"UI/a.txt", "alpha"}});
  int opens = 0;
  catalog.abLoadCB.Add(ABLoadCB([&](int32_t, const std::string&) { ++opens; }));
  catalog.LoadAssetSync("UI/a.txt", Object::StaticType()).Release();
  EXPECT_EQ(catalog.openBundleCount(), 0);
  EXPECT_EQ(catalog.keptBundleCount(), 1);
  auto again = catalog.LoadAssetSync("UI/a.txt", Object::StaticType());
  EXPECT_EQ(Text(again), "alpha");
  EXPECT_EQ(catalog.keptBundleCount(), 0);  // in use again
  EXPECT_EQ(opens, 2);                      // still one callback per open
  again.Release();

  // Packed anew and started again: the kept table belongs to the old file and is not used.
  std::string err;
  WriteFile(dir / "src/UI/a.txt", "a new and longer alpha");
  ASSERT_TRUE(PackInstallPackage(dir / "src", install, nullptr, &err)) << err;
  catalog.ClearResourceLocators();
  catalog.updateStartedInitialization(false);
  Start();
  auto fresh = catalog.LoadAssetSync("UI/a.txt", Object::StaticType());
  EXPECT_EQ(Text(fresh), "a new and longer alpha");
  fresh.Release();

  // Replaced while kept and without its descriptor: the stat sees it, the new file is read.
  {
    DescriptorLimit limit(1);
    WriteFile(dir / "src/UI/a.txt", "third");
    ASSERT_TRUE(PackInstallPackage(dir / "src", dir / "other", nullptr, &err)) << err;
    WriteFile(dir / "src2/B/b.txt", "b");
    ASSERT_TRUE(PackInstallPackage(dir / "src2", dir / "b", nullptr, &err)) << err;
    auto b = BundleFile::Open(dir / "b/aa/Android/b.bundle", &err);  // takes the one descriptor
    ASSERT_TRUE(b) << err;
    fs::rename(dir / "other/aa/Android/ui.bundle", install + "/aa/Android/ui.bundle");
    engine.Step(0.016f);
    EXPECT_EQ(Text(catalog.LoadAssetSync("UI/a.txt", Object::StaticType())), "third");
  }
}

namespace {

// One bundle "ui.bundle" holding UI/a.txt, its bytes as packed ("alpha") and as packed anew ("a
// newer and longer alpha"), and a second bundle to take the last shared descriptor.
struct KeptBundleTest : CatalogTest {
  std::string bundle = install + "/aa/Android/ui.bundle", spare = dir / "spare.bundle";
  std::string older, newer, err;
  void SetUp() override {
    CatalogTest::SetUp();
    PackAndStart({{"UI/a.txt", "alpha"}});
    older = ReadFile(bundle);
    WriteFile(dir / "src/UI/a.txt", "a newer and longer alpha");
    ASSERT_TRUE(PackInstallPackage(dir / "src", dir / "newer", nullptr, &err)) << err;
    newer = ReadFile(dir / "newer/aa/Android/ui.bundle");
    WriteFile(dir / "src2/B/b.txt", "b");
    ASSERT_TRUE(PackInstallPackage(dir / "src2", dir / "b", nullptr, &err)) << err;
  }
  // A file of its own at the bundle's path, as a hot update installs it.
  void RenameIn(const std::string& bytes) {
    WriteFile(spare, bytes);
    fs::rename(spare, bundle);
  }
  // Opens the other bundle, which takes the one descriptor under a limit of 1.
  std::shared_ptr<BundleFile> TakeTheDescriptor() {
    auto other = BundleFile::Open(dir / "b/aa/Android/b.bundle", &err);
    EXPECT_TRUE(other) << err;
    return other;
  }
};

}  // namespace

// Between two uses of a closed bundle, a frame apart, its file is deleted, renamed over or
// rewritten in place, once while the kept bundle still has its descriptor and once after losing
// it. The kept table is never used for another file: a deleted bundle fails, a replaced one is
// read anew.
TEST_F(KeptBundleTest, AKeptTableIsNeverServedForADeletedOrReplacedFile) {
  struct Change {
    const char* name;
    std::function<void()> apply;
    bool deleted;
  };
  const std::vector<Change> changes = {
      {"deleted", [&] { fs::remove(bundle); }, true},
      {"renamed over", [&] { RenameIn(newer); }, false},
      {"rewritten in place", [&] { WriteFile(bundle, newer); }, false},
  };
  for (bool descriptorKept : {true, false}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.name) + (descriptorKept ? ", descriptor kept" : ", descriptor lost"));
      RenameIn(older);  // a file of its own, not the one the last case changed
      engine.Step(0.016f);
      catalog.LoadAssetSync("UI/a.txt", Object::StaticType()).Release();  // opened afresh
      auto use = catalog.LoadAssetSync("UI/a.txt", Object::StaticType());
      ASSERT_EQ(Text(use), "alpha");
      use.Release();
      ASSERT_EQ(catalog.keptBundleCount(), 1);
      {
        DescriptorLimit limit(descriptorKept ? 8 : 1);
        std::shared_ptr<BundleFile> other = descriptorKept ? nullptr : TakeTheDescriptor();
        change.apply();
        engine.Step(0.016f);
        log.Clear();
        auto after = catalog.LoadAssetSync("UI/a.txt", Object::StaticType());
        if (change.deleted) {
          EXPECT_EQ(after.Status(), AsyncOperationStatus::Failed);
          EXPECT_TRUE(log.Contains(LogType::Error, "the bundle failed " + bundle));
        } else {
          EXPECT_EQ(Text(after), "a newer and longer alpha");
        }
        after.Release();
      }
    }
  }
}

// A kept bundle's file is checked once per frame: changed after the frame's first use, it is
// still served from the open descriptor (never read with the old table through a new descriptor)
// until the frame ends; from the next frame on it is refused or read afresh.
TEST_F(KeptBundleTest, AFileChangedInsideAFrameIsSeenFromTheNextFrameOn) {
  // What a load gives: the text, or "failed: " and the reason.
  auto load = [&] {
    auto h = catalog.LoadAssetSync("UI/a.txt", Object::StaticType());
    std::string got = h.Status() == AsyncOperationStatus::Succeeded ? Text(h) : "failed: " + h.OperationException();
    h.Release();
    return got;
  };
  const std::string failed = "failed: ", truncated = "failed: bundle truncated since it was opened";
  struct Change {
    const char* name;
    std::function<void()> apply;
    std::string inFrameKept, inFrameLost, nextFrame;  // prefixes of what the loads give ("": any)
  };
  const std::vector<Change> changes = {
      {"deleted", [&] { fs::remove(bundle); }, "alpha", failed, failed},
      {"renamed over", [&] { RenameIn(newer); }, "alpha", failed, "a newer and longer alpha"},
      {"truncated in place", [&] { fs::resize_file(bundle, older.size() - 3); }, truncated, failed, failed},
      {"rewritten in place", [&] { WriteFile(bundle, newer); }, "", failed, "a newer and longer alpha"},
  };
  for (bool descriptorKept : {true, false}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.name) + (descriptorKept ? ", descriptor kept" : ", descriptor lost"));
      RenameIn(older);
      engine.Step(0.016f);
      ASSERT_EQ(load(), "alpha");  // opened or checked in this frame, then kept
      ASSERT_EQ(catalog.keptBundleCount(), 1);
      DescriptorLimit limit(descriptorKept ? 8 : 1);
      std::shared_ptr<BundleFile> other = descriptorKept ? nullptr : TakeTheDescriptor();
      change.apply();
      const std::string inFrame = load(), expected = descriptorKept ? change.inFrameKept : change.inFrameLost;
      EXPECT_EQ(inFrame.substr(0, expected.size()), expected) << inFrame;
      engine.Step(0.016f);
      const std::string next = load();
      EXPECT_EQ(next.substr(0, change.nextFrame.size()), change.nextFrame) << next;
    }
  }
}

TEST_F(CatalogTest, KeptTablesAreBounded) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i) files.push_back({"g" + std::to_string(i) + "/a.txt", "v"});
  PackAndStart(files);
  for (auto& [address, text] : files) catalog.LoadAssetSync(address, Object::StaticType()).Release();
  EXPECT_EQ(catalog.openBundleCount(), 0);
  EXPECT_GT(catalog.keptBundleCount(), 0);
  EXPECT_LT(catalog.keptBundleCount(), 40);
}
