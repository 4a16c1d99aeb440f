/*
 * Packs a copy of the fixture game with PackInstallPackage and checks the written package by file
 * names, by bytes and by loading it back through the asset catalog. Each test gets its own
 * temporary folder, so it may edit the source tree or plant leftovers in the output without
 * affecting the others. TreeBytes turns an output folder into a map by which two runs can be
 * compared. The catalog is one shared object, so the test that uses it resets it before starting
 * it over the fresh package.
 */
#include <gtest/gtest.h>

#include "engine/assets/asset_catalog.h"
#include "engine/assets/bundle_file.h"
#include "engine/assets/packer.h"
#include "engine/assets/text_asset.h"
#include "engine/core/engine.h"
#include "tests/engine/assets/asset_test_util.h"

using namespace engine;
using namespace asset_test;

namespace {

// Keys are paths relative to `root` with forward slashes, so trees in different places compare
// equal when names and bytes match. Folders are not recorded, so an empty leftover folder does not
// show up here.
std::map<std::string, std::string> TreeBytes(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = ReadFile(e.path());
  return out;
}

struct PackerTest : ::testing::Test {
  TempDir dir;
  // Built from `dir`, so it has to stay declared after it.
  std::string src = dir / "src";
  void SetUp() override {
    CopyTree(Fixtures() + "/assets/game", src);
    WriteFile(dir.path / "src/UI/icon.png", MakePng(4, 4, 1, 2, 3));
  }
};

}  // namespace

TEST_F(PackerTest, SameInputGivesByteIdenticalPackages) {
  std::string err;
  PackResult r1, r2;
  ASSERT_TRUE(PackInstallPackage(src, dir / "out1", &r1, &err)) << err;
  // A different file creation order must not matter.
  fs::remove(dir.path / "src/Cfg/item.bytes");
  // The length is given because the data holds a zero byte; without it the string would end after
  // three bytes. The content has to equal the fixture's file, as the two packages are compared
  // byte for byte.
  WriteFile(dir.path / "src/Cfg/item.bytes", std::string("\x01\x02\x03\x00\xff", 5));
  ASSERT_TRUE(PackInstallPackage(src, dir / "out2", &r2, &err)) << err;
  auto a = TreeBytes(dir / "out1"), b = TreeBytes(dir / "out2");
  EXPECT_EQ(a, b);
  // Assets, not output files: the seven names listed below are five bundles and two JSON files.
  EXPECT_EQ(r1.assets, 7);
  EXPECT_EQ(r1.bundles, 5);  // Cfg, Prefabs, Shaders, UI and the manifest's scripts
  std::vector<std::string> names;
  for (auto& [k, v] : a) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"aa/Android/cfg.bundle", "aa/Android/prefabs.bundle",
                                             "aa/Android/scripts.bundle", "aa/Android/shaders.bundle",
                                             "aa/Android/ui.bundle", "aa/catalog.json", "aa/settings.json"}));
}

TEST_F(PackerTest, PackageLoadsBackWithTheSourceBytesGroupsAndLabels) {
  std::string err;
  ASSERT_TRUE(PackInstallPackage(src, dir / "out", nullptr, &err)) << err;
  auto scripts = BundleFile::Open(dir / "out/aa/Android/scripts.bundle", &err);
  ASSERT_TRUE(scripts) << err;
  // The group spans folders: a root file and one from `ui` share this bundle.
  EXPECT_EQ(scripts->names(), (std::vector<std::string>{"main.lua", "ui/login.lua"}));

  Engine engine;
  // Has to be set before InitializeAsync, so that the start finds this package.
  engine.app.streamingAssetsPath = dir / "out";
  auto& catalog = AssetCatalog::Get();
  catalog.ResetForTests();
  auto h = catalog.InitializeAsync();
  engine.Step(0.016f);
  ASSERT_EQ(h.Status(), AsyncOperationStatus::Succeeded) << h.OperationException();
  for (const char* key : {"main.lua", "Cfg/item.bytes", "Prefabs/hero.prefab", "UI/icon.png"}) {
    auto l = catalog.LoadAssetSync(key, TextAsset::StaticType());
    ASSERT_EQ(l.Status(), AsyncOperationStatus::Succeeded) << key << ": " << l.OperationException();
    auto* t = dynamic_cast<TextAsset*>(l.Result());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(), ReadFile(dir.path / "src" / key)) << key;
  }
  EXPECT_EQ(catalog.getDependentABByKey("ui/login.lua"),
            (std::vector<std::string>{dir / "out" + std::string("/aa/Android/scripts.bundle")}));
  std::vector<LocationPtr> preload;
  // "preload" is a label and not an address, so one key gives several locations.
  ASSERT_TRUE(catalog.ResourceLocators()[0]->Locate("preload", Object::StaticType(), preload));
  ASSERT_EQ(preload.size(), 2u);
  EXPECT_EQ(preload[0]->primaryKey, "Cfg/item.bytes");
  EXPECT_EQ(preload[1]->primaryKey, "main.lua");
  EXPECT_FALSE(catalog.hasKey("brask-pack.json"));
}

TEST_F(PackerTest, RefusesAnOutputInsideTheSourceAndDropsStaleBundles) {
  std::string err;
  EXPECT_FALSE(PackInstallPackage(src, dir / "src/out", nullptr, &err));
  EXPECT_NE(err.find("must not lie inside the source folder"), std::string::npos) << err;

  WriteFile(dir / "out/aa/Android/old.bundle", "stale");
  ASSERT_TRUE(PackInstallPackage(src, dir / "out", nullptr, &err)) << err;
  EXPECT_FALSE(fs::exists(dir / "out/aa/Android/old.bundle"));

  // Valid JSON with the wrong type, so the refusal comes from checking the manifest's shape and
  // not from parsing.
  WriteFile(dir / "src/brask-pack.json", "{\"groups\": 3}");
  EXPECT_FALSE(PackInstallPackage(src, dir / "out", nullptr, &err));
  EXPECT_NE(err.find("\"groups\" must be an array"), std::string::npos) << err;
}

TEST_F(PackerTest, TemporariesOfAnInterruptedPackAreRemovedAndAFailedPackKeepsTheOldPackage) {
  std::string err;
  ASSERT_TRUE(PackInstallPackage(src, dir / "out", nullptr, &err)) << err;
  const auto packed = TreeBytes(dir / "out");
  // What a pack killed at various points leaves: its half-built folder, the swapped-out old
  // package, and (from older packs) temporaries beside the files.
  WriteFile(dir / "out/aa.tmp/Android/ui.bundle", "half written");
  WriteFile(dir / "out/aa.old.tmp/catalog.json", "old");
  WriteFile(dir / "out/aa/catalog.json.tmp", "{");
  WriteFile(dir / "out/aa/Android/ui.bundle.tmp", "partial");
  ASSERT_TRUE(PackInstallPackage(src, dir / "out", nullptr, &err)) << err;
  EXPECT_EQ(TreeBytes(dir / "out"), packed);
  std::vector<std::string> top;
  // TreeBytes sees files only; this listing also catches an empty aa.tmp or aa.old.tmp.
  for (auto& e : fs::directory_iterator(dir.path / "out")) top.push_back(e.path().filename().string());
  EXPECT_EQ(top, std::vector<std::string>{"aa"});

  // A pack that fails leaves the package it found, whole.
  fs::create_symlink("/etc/hostname", dir.path / "src/UI/leak.txt");
  EXPECT_FALSE(PackInstallPackage(src, dir / "out", nullptr, &err));
  EXPECT_NE(err.find("\"UI/leak.txt\" leads outside"), std::string::npos) << err;
  EXPECT_EQ(TreeBytes(dir / "out"), packed);
  EXPECT_FALSE(fs::exists(dir.path / "out/aa.tmp"));
}
