/*
 * Exercises the asset manager against packages that are packed, hand-written or copied into a
 * temporary folder, then started through the real catalog. Most tests put content on disk,
 * initialize the manager, step the engine until the start completes, and then check returned
 * objects, loader reference counts and captured log lines. Content has to be in place before
 * initialization, since that is when the catalog is read. Loaders and the catalog are shared
 * singletons, reset before each test. Asynchronous results arrive either on a later step or, when
 * the asset is already loaded, inside the call itself.
 */
#include "brask/assets/asset_manager.h"

#include "brask/assets/asset_system.h"
#include "brask/assets/lua_asset.h"
#include "engine/assets/material.h"
#include "engine/assets/texture.h"
#include "tests/brask/assets/asset_fixture.h"

using namespace Wexa::Brask;
using namespace asset_test;
using engine::LogType;
using engine::Object;

namespace {

struct ManagerTest : AssetFixture {
  AssetManager& am = AssetManager::Instance();
  int started = 0;
  // The base set-up runs first because it resets the singletons and points the engine at the
  // temporary folders. The game tree then goes into "src", the folder Pack reads by default, so
  // Pack({}) packs this tree without adding anything to it.
  void SetUp() override {
    AssetFixture::SetUp();
    CopyTree(Fixtures() + "/assets/game", dir.path / "src");
    WriteFile(dir.path / "src/UI/icon.png", MakePng(2, 2, 9, 9, 9));
  }
  void PackAndInitialize() {
    Pack({});
    Initialize();
  }
  void Initialize() {
    // The callback increments a counter instead of setting a flag, so a start that completes
    // twice, or a second Initialize, shows up in the number.
    am.Initialize(Action([this] { ++started; }));
    // The start completes on a later frame, so frames have to run before a test may look up
    // addresses.
    Step(3);
  }
};

// Destroys its own object when it wakes, as a script that loads a scene from Awake does.
class DestroysItselfOnWake : public engine::MonoBehaviour {
  BRASK_TYPE(DestroysItselfOnWake, "Test", MonoBehaviour)
 public:
  // The object is gone before the instantiating call returns, so whoever made the copy must not
  // hand out its pointer.
  void Awake() override { Object::DestroyImmediate(gameObject()); }
  // Cloning yields a new component of this type, which is how a copy of a template carrying it
  // gets an Awake of its own.
  std::shared_ptr<engine::Component> CloneComponent() const override { return std::make_shared<DestroysItselfOnWake>(); }
};

// Stands in for the UI system: it logs calls in order and keeps the completion callbacks, so a
// test decides when a package counts as loaded.
class RecordingUIHost : public IUIPackageHost {
 public:
  std::vector<std::string> calls;
  std::vector<std::function<void()>> pending;
  void AddPackageRef(const std::string& p) override { calls.push_back("ref " + p); }
  void AddPackageEx(const std::string& p, bool async, std::function<void()> onLoaded) override {
    calls.push_back(std::string(async ? "async " : "sync ") + p);
    pending.push_back(std::move(onLoaded));
  }
};

}  // namespace

TEST_F(ManagerTest, InitializeStartsTheCatalogAndCompletesOnALaterFrame) {
  Pack({});
  am.Initialize(Action([this] { ++started; }));
  EXPECT_EQ(started, 0);
  EXPECT_FALSE(am.IsKeyExists("main.lua"));
  Step(3);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(log.Contains(LogType::Log, "AssetManager: Initialize Done."));
  EXPECT_TRUE(log.ContainsSubstring(LogType::Log, "AssetManager: Initialize cost "));
  EXPECT_TRUE(am.IsKeyExists("main.lua"));
  EXPECT_FALSE(am.IsKeyExists("Main.lua")) << "addresses compare exactly";
  EXPECT_NE(engine::GameObject::Find("AssetSystem"), nullptr);
}

TEST_F(ManagerTest, AFailedStartIsLoggedAndStillCompletesOnce) {
  // The settings are valid and lead to a catalog that does not parse, so the start gets as far as
  // reading the catalog and fails there.
  WriteFile(install + "/aa/settings.json", "{\"version\": 1, \"catalog\": \"{RuntimePath}/catalog.json\"}");
  WriteFile(install + "/aa/catalog.json", "{ broken");
  Initialize();
  // Initialize has already stepped three frames; three more would expose a second completion.
  Step(3);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(log.Contains(LogType::Warning, "AssetManager: Initialize Failed."));
  EXPECT_TRUE(log.ContainsSubstring(LogType::Warning, "content catalog is not valid JSON"));
  EXPECT_FALSE(am.IsKeyExists("main.lua"));
}

TEST_F(ManagerTest, ResetThenInitializePicksUpACatalogNewlyPlacedInUpgrade) {
  PackAndInitialize();
  // The explicit length of 5 matters: the data has a zero byte at index 3, and a string built from
  // the bare literal would end after three bytes.
  EXPECT_EQ(TextOf(am.LoadAssetSync("Cfg/item.bytes")), std::string("\x01\x02\x03\x00\xff", 5));
  // A hot update lands a new catalog and bundle in "upgrade".
  Pack({{"Cfg/item.bytes", "updated"}, {"New/x.txt", "new"}}, dir / "update", "src2");
  // "upgrade" sits under the persistent data path, apart from the install package, which stays
  // unchanged on disk.
  CopyTree(dir.path / "update/aa", dir.path / "data/upgrade/aa");

  // Loaders and manager are both reset before the second start. In between, neither the old
  // addresses nor the new ones can be found.
  loaders.ResetResEnv();
  am.Reset();
  EXPECT_FALSE(am.IsKeyExists("main.lua"));
  EXPECT_FALSE(am.IsKeyExists("New/x.txt"));
  Initialize();
  EXPECT_EQ(started, 2);
  EXPECT_TRUE(am.IsKeyExists("New/x.txt"));
  EXPECT_FALSE(am.IsKeyExists("main.lua")) << "the catalog in upgrade replaces the install package's";
  EXPECT_EQ(TextOf(am.LoadAssetSync("Cfg/item.bytes")), "updated");
  EXPECT_EQ(TextOf(am.LoadAssetSync("New/x.txt")), "new");
}

TEST_F(ManagerTest, PreloadsCompleteOnceAfterEveryLoad) {
  PackAndInitialize();
  int done = 0;
  Action count([&] { ++done; });
  am.PreloadAssets(std::vector<std::string>{"main.lua", "No/such", "Cfg/item.bytes"}, count);
  EXPECT_EQ(done, 0);
  Step();
  EXPECT_EQ(done, 1);
  // The address that failed to load still has a loader holding one reference, just like the two
  // that loaded.
  for (const char* a : {"main.lua", "No/such", "Cfg/item.bytes"}) EXPECT_EQ(loaders.GetLoader(a)->RefCount(), 1u) << a;

  am.PreloadAssets(std::vector<std::string>{}, count);
  EXPECT_EQ(done, 2) << "an empty list completes at once";
  am.PreloadAssets(std::string("no-such-label"), count);
  EXPECT_EQ(done, 3) << "an unknown label completes at once";

  // A label known to two location maps completes once, after all its loads.
  auto extra = std::make_shared<engine::ResourceLocationMap>("extra");
  auto loc = std::make_shared<engine::ResourceLocation>();
  loc->primaryKey = loc->internalId = "Prefabs/hero.prefab";
  loc->providerId = engine::kFileProvider;
  // The packed content already uses the label "preload", so this second map makes two locators
  // answer for the same label.
  extra->Add("preload", loc);
  catalog.AddResourceLocator(extra);
  am.PreloadAssets(std::string("preload"), count);
  EXPECT_EQ(done, 3);
  Step();
  EXPECT_EQ(done, 4);
  EXPECT_EQ(loaders.GetLoader("Prefabs/hero.prefab")->RefCount(), 1u);
  // One reference comes from the list preloaded first and one from the label: 1 + 1 = 2.
  EXPECT_EQ(loaders.GetLoader("main.lua")->RefCount(), 2u);

  bool single = false;
  am.PreloadAsset("No/such", Action([&] { single = true; }));
  Step();
  EXPECT_TRUE(single) << "a failed preload completes too";
}

TEST_F(ManagerTest, PreloadUIPackagesReportsTheRunningCount) {
  auto host = std::make_shared<RecordingUIHost>();
  AssetManager::SetUIPackageHost(host);
  std::vector<int> progress;
  am.PreloadUIPackages({"Common", "Login"}, true, ActionInt([&](int32_t n) { progress.push_back(n); }));
  // Each package is referenced before its load is requested, and the second request does not wait
  // for the first to finish.
  EXPECT_EQ(host->calls, (std::vector<std::string>{"ref Common", "async Common", "ref Login", "async Login"}));
  // Nothing is reported until the host calls back; two finished packages then give 1 and 2.
  for (auto& f : host->pending) f();
  EXPECT_EQ(progress, (std::vector<int>{1, 2}));
  // The host is set through a static function, so clearing it also detaches this test's recorder.
  // A preload without a host logs an error, and a null progress callback is accepted.
  AssetManager::SetUIPackageHost(nullptr);
  am.PreloadUIPackages({"X"}, false, nullptr);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Error, "PreloadUIPackages"));
}

TEST_F(ManagerTest, UsedPssMemoryIsAndroidOnly) {
  engine.app.platform = engine::RuntimePlatform::LinuxPlayer;
  EXPECT_EQ(AssetManager::GetUsedPssMemory(), -1);
  ASSERT_EQ(log.messages(LogType::Log).size(), 1u);
  // rfind with position 0 can match only at the start of the string, so a result of 0 means the
  // line begins with "[memory]".
  EXPECT_EQ(log.messages(LogType::Log)[0].rfind("[memory]", 0), 0u);

  engine.app.platform = engine::RuntimePlatform::Android;
  // The reading is in bytes and the result in units of 1024 * 1024: 300 * 1024 * 1024 + 1000 bytes
  // gives 300, the odd 1000 bytes not showing.
  engine.processMemory = [] { return std::optional<int64_t>(int64_t{300} * 1024 * 1024 + 1000); };
  EXPECT_EQ(AssetManager::GetUsedPssMemory(), 300);
  // An empty reading on Android gives the same -1 as a platform without the measurement.
  engine.processMemory = [] { return std::optional<int64_t>(); };
  EXPECT_EQ(AssetManager::GetUsedPssMemory(), -1);
}

TEST_F(ManagerTest, InstantiateCopiesTheTemplateAndTheReferenceStaysWithTheAddress) {
  PackAndInitialize();
  EXPECT_EQ(am.InstantiateSync("No/such.prefab"), nullptr);
  EXPECT_EQ(loaders.GetLoader("No/such.prefab")->RefCount(), 1u);

  engine::GameObject* hero = am.InstantiateSync("Prefabs/hero.prefab");
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(hero->inScene());
  EXPECT_EQ(hero->layer(), 5);
  ASSERT_NE(hero->GetComponent<engine::Renderer>(), nullptr);
  EXPECT_NE(hero->transform()->Find("Shield/Gem"), nullptr);

  engine::GameObject* second = nullptr;
  am.InstantiateAsync("Prefabs/hero.prefab", ActionObject([&](Object* o) { second = dynamic_cast<engine::GameObject*>(o); }));
  EXPECT_NE(second, nullptr) << "the template is loaded: the instance comes at once";
  EXPECT_NE(second, hero);
  // Each of the two instances took a reference on the shared address, whichever call made it.
  EXPECT_EQ(loaders.GetLoader("Prefabs/hero.prefab")->RefCount(), 2u);
  am.FreeGameObject(hero);
  Step();
  EXPECT_EQ(engine::GameObject::Find("Hero(Clone)"), second);
}

TEST_F(ManagerTest, ACopyDestroyedByItsOwnWakeIsAnsweredAsNone) {
  PackAndInitialize();
  auto* tmpl = am.LoadAssetSync<engine::GameObject>("Prefabs/hero.prefab");
  ASSERT_NE(tmpl, nullptr);
  // The component goes onto the loaded template itself, so the copies made from this address below
  // carry it too.
  tmpl->AddComponent<DestroysItselfOnWake>();
  EXPECT_EQ(am.InstantiateSync("Prefabs/hero.prefab"), nullptr) << "the copy is freed: no pointer to it";
  // Starts as a non-null pointer, so finding null afterwards proves that the callback ran and was
  // given null.
  Object* given = tmpl;
  am.InstantiateAsync("Prefabs/hero.prefab", ActionObject([&](Object* o) { given = o; }));
  EXPECT_EQ(given, nullptr);
  EXPECT_EQ(engine::GameObject::Find("Hero(Clone)"), nullptr);
}

TEST_F(ManagerTest, ShaderLookupVariantWarmUpLuaChunksAndSprites) {
  PackAndInitialize();
  ASSERT_TRUE(engine::Shader::uiShaderLookup);
  // The short name "Default" resolves to the shader named "UI/Default", and Find by the full name
  // returns the same object, not a second one.
  engine::Shader* s = engine::Shader::uiShaderLookup("Default");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name(), "UI/Default");
  EXPECT_EQ(engine::Shader::Find("UI/Default"), s);

  am.PreloadShaderVariants();
  // Loading the address again returns the collection that the preload warmed, so its counter
  // already reads 1.
  auto* svc = am.LoadAssetSync<engine::ShaderVariantCollection>("Shaders/SVC.shadervariants");
  ASSERT_NE(svc, nullptr);
  EXPECT_EQ(svc->warmUpCount(), 1);
  EXPECT_EQ(svc->variantCount(), 2);

  auto* lua = am.LoadAssetSync<LuaAsset>("ui/login.lua");
  ASSERT_NE(lua, nullptr);
  EXPECT_EQ(std::string(lua->bytes.begin(), lua->bytes.end()), "return {name = \"login\"}\n");
  am.ReleaseAsset("ui/login.lua", 1);

  engine::Sprite* sprite = am.LoadSpriteSync("UI/icon.png");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->texture->width(), 2);
  engine::Sprite* later = nullptr;
  // The sprite is loaded by now, so the callback runs inside the call and no Step is needed before
  // the check.
  am.LoadSpriteAsync("UI/icon.png", ActionSprite([&](engine::Sprite* sp) { later = sp; }));
  EXPECT_EQ(later, sprite);
  EXPECT_EQ(am.getDependentABByKey("UI/icon.png"), (std::vector<std::string>{install + "/aa/Android/ui.bundle"}));
  EXPECT_TRUE(am.getDependentABByKey("nope").empty());
  // The one reference taken above was given back by ReleaseAsset, yet clearing the address still
  // returns a non-null result.
  auto kept = am.ClearSingleAsset("ui/login.lua");
  EXPECT_NE(kept, nullptr);
}

TEST_F(ManagerTest, PreloadShaderVariantsWithoutTheCollectionOnlyLogsTheFailure) {
  Pack({});
  fs::remove_all(dir.path / "src");
  WriteFile(dir.path / "src2/x.txt", "x");
  std::string err;
  // Packs a folder holding just x.txt into the install path before the start, so the collection's
  // address has no location in the catalog.
  ASSERT_TRUE(engine::PackInstallPackage(dir / "src2", install, nullptr, &err)) << err;
  Initialize();
  // The check below compares the whole list of errors, so anything logged during the start has to
  // go first.
  log.Clear();
  am.PreloadShaderVariants();
  EXPECT_EQ(log.messages(LogType::Error),
            (std::vector<std::string>{"LoadAssetSync Shaders/SVC.shadervariants fail",
                                      "InvalidKeyException: No Location found for Key=Shaders/SVC.shadervariants, "
                                      "Type=Engine.ShaderVariantCollection"}));
}

TEST_F(ManagerTest, InitializeCostIsRealElapsedTimeNotGameTime) {
  Pack({});
  // Frames of a whole game second each, a clock that moves 0.25 s between its two readings.
  double now = 1000.0;
  auto saved = AssetSystem::steadySeconds;
  // Returns the old value and then advances: the readings are 1000.0 and 1000.25, hence 250 ms,
  // while the three frames add up to 3 s of game time.
  AssetSystem::steadySeconds = [&now] {
    double t = now;
    now += 0.25;
    return t;
  };
  am.Initialize(Action([this] { ++started; }));
  for (int i = 0; i < 3; ++i) engine.Step(1.0f);
  // The clock captures a local by reference, so it is put back before the ASSERT, which could
  // leave the function early.
  AssetSystem::steadySeconds = saved;
  ASSERT_EQ(started, 1);
  EXPECT_TRUE(log.Contains(LogType::Log, "AssetManager: Initialize cost 250 ms"))
      << ::testing::PrintToString(log.messages(LogType::Log));
}

// The line the loader has always logged, then the reason, once.
TEST_F(ManagerTest, AFailedLoadLogsItsReasonOnTheNextLine) {
  // These files are written straight into the install folder without packing, and are still found
  // by their relative paths.
  WriteFile(install + "/main.lua", "print(1)");
  WriteFile(install + "/UI/big.png", MakePng(20, 20, 1, 2, 3));
  WriteFile(install + "/UI/bad.png", "\x89PNG\r\n\x1a\n and then nothing sound");
  WriteFile(install + "/UI/moved.txt", "text");
  WriteFile(dir / "elsewhere/moved.txt", "text");
  Initialize();
  ASSERT_TRUE(am.IsKeyExists("UI/moved.txt"));
  // Redirects one address to a file outside the install folder. That file exists, so the load
  // fails because of where the location points, not because nothing is there.
  engine::AssetCatalog::Get().InternalIdTransformFunc = [this](const engine::ResourceLocation& l) {
    return l.primaryKey == "UI/moved.txt" ? dir / "elsewhere/moved.txt" : l.internalId;
  };
  int64_t savedCap = engine::Texture2D::maxDecodePixels;
  // With a cap of 100 pixels, the 20x20 image has 400 and is refused, although the file itself is
  // a valid PNG.
  engine::Texture2D::maxDecodePixels = 100;
  struct Case {
    const char* address;
    const char* reason;
  } cases[] = {
      {"UI/big.png", "UI/big.png: image of 20x20 exceeds the pixel cap of 100"},
      {"UI/bad.png", "UI/bad.png: PNG image damaged"},
      {"UI/moved.txt", "location \"UI/moved.txt\" resolves to"},
      {"UI/none.txt", "InvalidKeyException: No Location found for Key=UI/none.txt"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Clearing per case lets the count of exactly two errors show that the reason is logged once.
    log.Clear();
    EXPECT_EQ(am.LoadAssetSync(c.address), nullptr);
    std::vector<std::string> errors = log.messages(LogType::Error);
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0], std::string("LoadAssetSync ") + c.address + " fail");
    EXPECT_EQ(errors[1].rfind(c.reason, 0), 0u) << errors[1];
  }
  // The asynchronous path says the same.
  log.Clear();
  // The null check sits inside the callback and would pass unnoticed if it never ran, so the call
  // itself is recorded.
  bool called = false;
  am.LoadAssetAsync("UI/bad.png", ActionObject([&](Object* o) {
    called = true;
    EXPECT_EQ(o, nullptr);
  }));
  Step(2);
  EXPECT_TRUE(called);
  std::vector<std::string> errors = log.messages(LogType::Error);
  ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
  // The asynchronous line has its own wording and ends with a full stop, unlike the synchronous
  // one; both are compared exactly.
  EXPECT_EQ(errors[0], "LoadAssetAsync UI/bad.png fail.");
  EXPECT_EQ(errors[1].rfind("UI/bad.png: PNG image damaged", 0), 0u) << errors[1];
  engine::Texture2D::maxDecodePixels = savedCap;
}
