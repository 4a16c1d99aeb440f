// The store over the real asset system: an install package packed in a temporary folder.
#include "brask/config/cfg_asset_source.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "brask/assets/asset_loader_manager.h"
#include "brask/config/cfg_util.h"
#include "engine/assets/asset_catalog.h"
#include "engine/assets/packer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/brask/config/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Wexa::Brask::AssetLoaderManager;
using Wexa::Brask::CfgError;
using Wexa::Brask::CfgUtil;

// Packs a real one-table install package for each test. No table source is set, so the store reads
// through its default one.
class CfgAssetSource : public testing::Test {
 protected:
  void SetUp() override {
    // The loaders and the catalog are process-wide, so anything left by an earlier test is dropped
    // first.
    loaders.ResetResEnv();
    catalog.ResetForTests();
    engine.app.streamingAssetsPath = (root / "install").string();
    engine.app.persistentDataPath = (root / "data").string();
    fs::create_directories(root / "data");

    // Two rows of one cell each: key a is index 0 with value 1, key b is index 1 with value 2.
    cfg_test::TableFields items;
    items.data = cfg_test::Rows{{1}, {2}};
    items.indexToKey = std::vector<std::string>{"a", "b"};
    // The path below src becomes the address, here Cfg/item.bytes, which the store reaches by the
    // short name item.
    brask_test::WriteFile(root / "src" / "Cfg" / "item.bytes", cfg_test::BuildTable(items));
    std::string error;
    ASSERT_TRUE(engine::PackInstallPackage((root / "src").string(), (root / "install").string(), nullptr, &error))
        << error;
    auto start = catalog.InitializeAsync();
    // Startup is asynchronous and needs a frame to advance; the status is read before the handle
    // is released.
    engine.Step(0.016f);
    ASSERT_EQ(start.Status(), engine::AsyncOperationStatus::Succeeded);
    start.Release();
  }

  brask_test::TempDir tmp{"brask_cfg_"};
  const fs::path root = tmp.path();
  engine::Engine engine;
  engine::LogCapture log;
  engine::AssetCatalog& catalog = engine::AssetCatalog::Get();
  AssetLoaderManager& loaders = AssetLoaderManager::Instance();
  // Declared last, so it is destroyed first, while the engine and the temporary folder still
  // exist.
  CfgUtil store;
};

TEST_F(CfgAssetSource, TablesLoadByDefaultAndGiveTheirReferenceBack) {
  EXPECT_EQ(store.GetIndexByKey("item", "b"), 1);
  // The bytes are the store's own copy: the loader holds no reference any more.
  EXPECT_FALSE(loaders.HasLoader("Cfg/item.bytes"));
  EXPECT_EQ(store.GetDataByIndex("item", 0)->Data(0), 1u);

  // The reset drops the cached table, so the length comes from a second load, which must also give
  // its reference back.
  store.ResetEnv();
  EXPECT_EQ(store.GetLength("item"), 2);
  EXPECT_FALSE(loaders.HasLoader("Cfg/item.bytes"));
}

TEST_F(CfgAssetSource, MissingTableRaisesAndHoldsNoReference) {
  EXPECT_THROW(store.GetLength("nope"), CfgError);
  EXPECT_FALSE(loaders.HasLoader("Cfg/nope.bytes"));
  // Called directly, the load function reports a missing address through an empty result; the
  // exception is raised by the store's lookup.
  EXPECT_FALSE(Wexa::Brask::LoadTableAsset("Cfg/nope.bytes"));
}

}  // namespace
