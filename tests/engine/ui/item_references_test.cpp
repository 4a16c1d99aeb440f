// Package item references: images keep their atlas loaded; the last image gone gives the atlas
// address back once, and the next image loads it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "tests/engine/ui/atlas_package_fixture.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_texture.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

const char* kAtlas = R"({"id": "rp", "name": "Refs", "items": [
  {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 64, "height": 64},
  {"id": "i0", "type": "image", "name": "icon", "atlas": "a0", "rect": [0, 0, 32, 32]},
  {"id": "i1", "type": "image", "name": "whole", "atlas": "a0", "rect": [0, 0, 64, 64]},
  {"id": "c0", "type": "component", "name": "Two", "width": 100, "height": 100, "children": [
     {"type": "image", "id": "n0", "name": "a", "src": "i0"},
     {"type": "image", "id": "n1", "name": "b", "src": "i0"}]},
  {"id": "c1", "type": "component", "name": "Whole", "width": 100, "height": 100, "children": [
     {"type": "image", "id": "n0", "name": "w", "src": "i1"}]}]})";

struct ItemRefTest : AtlasPackageTest {
  void SetUp() override { AddPackage(kAtlas, "refs"); }
};

TEST_F(ItemRefTest, TheLastImageGivesTheAtlasBackAndTheNextLoadsItAgain) {
  auto first = UIPackage::CreateObject("Refs", "Two");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(Item("i0")->refCount(), 2);
  EXPECT_EQ(Item("a0")->refCount(), 1);  // one per image item whose texture is built
  auto second = UIPackage::CreateObject("Refs", "Two");
  EXPECT_EQ(Item("i0")->refCount(), 4);
  EXPECT_EQ(Item("a0")->refCount(), 1);

  first->Dispose();
  EXPECT_TRUE(released.empty());
  EXPECT_NE(Item("a0")->texture, nullptr);
  second->Dispose();
  EXPECT_EQ(Item("i0")->refCount(), 0);
  EXPECT_EQ(Item("a0")->refCount(), 0);
  EXPECT_EQ(Item("a0")->texture, nullptr);
  EXPECT_EQ(released["refs_atlas0"], 1);

  auto third = UIPackage::CreateObject("Refs", "Two");
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(Item("a0")->refCount(), 1);
  Item("i0")->release();
  Item("i0")->release();
  Item("i0")->release();  // one more than it holds: stays at 0
  EXPECT_EQ(Item("i0")->refCount(), 0);
  EXPECT_EQ(Item("a0")->refCount(), 0);
  EXPECT_EQ(released["refs_atlas0"], 2);
}

TEST_F(ItemRefTest, AWholeAtlasImageSharesTheWrapperUntilBothAreGone) {
  auto whole = UIPackage::CreateObject("Refs", "Whole");
  auto part = UIPackage::CreateObject("Refs", "Two");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(Item("i1")->texture, Item("a0")->texture);
  EXPECT_EQ(Item("a0")->refCount(), 2);
  auto* shown = static_cast<UIImage*>(static_cast<UIComponent*>(whole.get())->GetChild("w"));
  std::shared_ptr<UITexture> kept = Item("i1")->texture;
  part->Dispose();
  EXPECT_TRUE(released.empty());
  EXPECT_TRUE(shown->texture()->holdsTexture());
  whole->Dispose();
  EXPECT_EQ(released["refs_atlas0"], 1);
  EXPECT_FALSE(kept->holdsTexture());
}

// Under the address sanitizer: whatever order the users of one atlas go in, the ones left read a
// live texture, and the address goes back once, with the last.
TEST_F(ItemRefTest, UsersSharingAnAtlasWrapperGoInAnyOrder) {
  // The asset side frees a texture as soon as its address is given back.
  AssetHooks::releaseAsset = [this](const std::string& a, uint32_t n) {
    released[a] += static_cast<int>(n);
    natives.clear();
  };
  std::vector<int> order{0, 1, 2};
  do {
    released.clear();
    std::vector<std::shared_ptr<UIObject>> users{UIPackage::CreateObject("Refs", "Whole"), UIPackage::CreateObject("Refs", "Two"),
                                                 UIObject::Make<UILoader>()};
    static_cast<UILoader*>(users[2].get())->set_url("ui://Refs/whole");
    auto textureOf = [&](int i) -> UITexture* {
      if (i == 2) return static_cast<UILoader*>(users[2].get())->texture().get();
      auto* c = static_cast<UIComponent*>(users[i].get());
      return static_cast<UIImage*>(c->GetChildAt(0))->texture();
    };
    for (size_t k = 0; k < order.size(); ++k) {
      users[order[k]]->Dispose();
      for (size_t rest = k + 1; rest < order.size(); ++rest) {
        UITexture* t = textureOf(order[rest]);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->holdsTexture());
        ASSERT_NE(t->nativeTexture(), nullptr);
        EXPECT_EQ(static_cast<engine::Texture2D*>(t->nativeTexture())->pixels.size(), 64u * 64u * 4u);
      }
      EXPECT_EQ(released["refs_atlas0"], k + 1 == order.size() ? 1 : 0);
    }
    EXPECT_EQ(Item("a0")->refCount(), 0);
  } while (std::next_permutation(order.begin(), order.end()));

  // A removed package unloads the atlas under its users: they read no texture, never a freed one.
  auto whole = UIPackage::CreateObject("Refs", "Whole");
  auto loader = UIObject::Make<UILoader>();
  loader->set_url("ui://Refs/icon");
  std::shared_ptr<UITexture> held = loader->texture();
  UIPackage::RemovePackage("Refs");
  EXPECT_EQ(held->nativeTexture(), nullptr);
  EXPECT_FALSE(held->holdsTexture());
  loader->Dispose();
  whole->Dispose();
}

}  // namespace
