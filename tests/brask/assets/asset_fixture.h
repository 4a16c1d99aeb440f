#pragma once
// An engine, a packed install package in a temporary folder and fresh asset singletons.
#include <gtest/gtest.h>

#include "brask/assets/asset_loader_manager.h"
#include "engine/assets/asset_catalog.h"
#include "engine/assets/packer.h"
#include "engine/assets/text_asset.h"
#include "engine/core/engine.h"
#include "tests/engine/assets/asset_test_util.h"

namespace asset_test {

struct AssetFixture : ::testing::Test {
  TempDir dir;
  engine::Engine engine;
  engine::LogCapture log;
  engine::AssetCatalog& catalog = engine::AssetCatalog::Get();
  Wexa::Brask::AssetLoaderManager& loaders = Wexa::Brask::AssetLoaderManager::Instance();
  std::string install = dir / "install";
  std::string data = dir / "data";

  void SetUp() override {
    loaders.ResetResEnv();
    catalog.ResetForTests();
    engine.app.streamingAssetsPath = install;
    engine.app.persistentDataPath = data;
    fs::create_directories(data);
  }
  // Writes the files into a source folder and packs it into `out` (the install package by default).
  void Pack(const std::vector<std::pair<std::string, std::string>>& files, const std::string& out = "",
            const std::string& srcName = "src") {
    for (auto& [rel, text] : files) WriteFile(dir.path / srcName / rel, text);
    std::string err;
    ASSERT_TRUE(engine::PackInstallPackage(dir / srcName, out.empty() ? install : out, nullptr, &err)) << err;
  }
  // Starts the catalog directly, without the asset system.
  void StartCatalog() {
    auto h = catalog.InitializeAsync();
    engine.Step(0.016f);
    ASSERT_EQ(h.Status(), engine::AsyncOperationStatus::Succeeded) << h.OperationException();
    h.Release();
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) engine.Step(0.016f);
  }
  static std::string TextOf(engine::Object* o) {
    auto* t = dynamic_cast<engine::TextAsset*>(o);
    return t ? t->text() : "<none>";
  }
};

}  // namespace asset_test
