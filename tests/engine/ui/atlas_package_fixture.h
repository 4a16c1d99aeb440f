/*
 * AddPackage empties the stage and the package list, installs the counting hook and the loader,
 * then registers the description. Item looks things up in the resulting package, so it needs a
 * successful AddPackage first.
 */
#pragma once
// A fixture with one package whose atlases load as 64 x 64 textures; it counts the loads and the
// addresses given back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_texture.h"

struct AtlasPackageTest : ::testing::Test {
  engine::Engine engine;
  // Owns the textures, as the UITexture and the loader's caller are handed raw pointers.
  std::vector<std::shared_ptr<engine::Texture2D>> natives;
  int loads = 0;
  std::map<std::string, int> released;
  engine::ui::UIPackage* pkg = nullptr;
  // Adds `description` under `assetPath`.
  void AddPackage(const char* description, const std::string& assetPath) {
    using namespace engine::ui;
    UIStage::Reset();
    UIPackage::RemoveAllPackages();
    AssetHooks::releaseAsset = [this](const std::string& a, uint32_t n) { released[a] += static_cast<int>(n); };
    LoadResource loader = [this](const std::string& name, const std::string&, const engine::TypeInfo&,
                                 PackageItem* item) -> engine::Object* {
      // A request without an item has nowhere to put a texture, so it yields null and is not
      // counted.
      if (!item) return nullptr;
      ++loads;
      natives.push_back(std::make_shared<engine::Texture2D>(64, 64));
      item->texture = std::make_shared<UITexture>(natives.back().get());
      item->texture->texPath = name;
      return natives.back().get();
    };
    std::string err;
    pkg = UIPackage::AddPackage(std::string_view(description), assetPath, loader, &err);
    ASSERT_NE(pkg, nullptr) << err;
  }
  void TearDown() override {
    // Packages go while the hook is still set, so releases made here still reach it. The hook
    // captures the fixture and must be cleared before that dies.
    engine::ui::UIPackage::RemoveAllPackages();
    engine::ui::AssetHooks::releaseAsset = nullptr;
    engine::ui::UIStage::Reset();
  }
  engine::ui::PackageItem* Item(const char* id) { return pkg->GetItem(id); }
};
