// A script that nests components without end: the tree stops at its depth limit with a clear
// error, and the deepest tree allowed is disposed, hit, clipped and numbered without trouble.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/core/engine.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "tests/engine/ui/ui_lua_bind.h"

using namespace engine::ui;

namespace {

constexpr const char* kPackage = R"({"id": "dp01", "name": "Deep", "items": [
  {"id": "c1", "type": "component", "name": "Box", "width": 40, "height": 40}]})";

class DeepTreeLua : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_lua_test::Bind();
    UIStage::Reset();
    UIStage::inst();
    UIPackage::RemoveAllPackages();
    std::string err;
    ASSERT_NE(UIPackage::AddPackage(std::string_view(kPackage), "deep", nullptr, &err), nullptr) << err;
    env = std::make_unique<engine::script::LuaEnv>();
  }
  void TearDown() override {
    env.reset();
    UIPackage::RemoveAllPackages();
    UIStage::Reset();
  }
  std::string Run(const std::string& code) { return ui_lua_test::Run(*env, code); }
  engine::Engine engine;
  std::unique_ptr<engine::script::LuaEnv> env;
};

}  // namespace

TEST_F(DeepTreeLua, NestingStopsAtTheLimitAndTheDeepestTreeWorks) {
  // Built from the top down under the root, and from the bottom up (each new box taking the tree so far).
  EXPECT_EQ(Run(R"(
    UI = CS.Engine.UI
    local function box() return UI.UIPackage.CreateObject('Deep', 'Box') end
    local top = box()
    UI.Root.inst:AddChild(top)  -- the root is the first level
    local at, n, err = top, 2, nil
    for i = 2, 50000 do
      local b = box()
      local ok, e = pcall(at.AddChild, at, b)
      if not ok then err = tostring(e) break end
      at, n = b, n + 1
    end
    assert(n == 1000, 'depth ' .. n)
    assert(err:find('UIComponent.AddChild: the UI tree would be more than 1000 levels deep', 1, true), err)
    local up, m = box(), 1
    for i = 2, 50000 do
      local b = box()
      local ok, e = pcall(b.AddChild, b, up)
      if not ok then err = e break end
      up, m = b, m + 1
    end
    assert(m == 1000 and up.parent == nil, 'depth ' .. m)
    deepTop, deepBottom = top, at
    return 'ok')"),
            "ok");
  // The walks of the deepest tree: look, sorting, hit testing, disposal.
  EXPECT_EQ(Run(R"(
    deepTop.grayed = true
    assert(deepBottom.grayed)
    deepTop.sortingOrder = 5
    UI.Stage.inst:HitTest(CS.Engine.Vector2(1, 1))
    deepTop:Dispose()
    return not pcall(function() return deepBottom.name end) and 'ok')"),
            "ok");
}

TEST_F(DeepTreeLua, TheDeepestTreeIsClippedNumberedHitAndDisposed) {
  auto top = std::static_pointer_cast<UIComponent>(UIPackage::CreateObject("Deep", "Box"));
  UIComponent* at = top.get();
  for (int i = 2; i < UIComponent::kMaxTreeDepth; ++i) {  // the root is the first level
    auto b = std::static_pointer_cast<UIComponent>(UIPackage::CreateObject("Deep", "Box"));
    ASSERT_NE(at->AddChild(b), nullptr);
    at = b.get();
  }
  Root::inst()->AddChild(top);
  EXPECT_THROW(at->AddChild(UIPackage::CreateObject("Deep", "Box")), std::length_error);
  top->set_overflow(OverflowType::Hidden);
  top->SetTreeSortingOrder(7);
  top->set_blackMasked(true);
  UIComponent::UpdateClipping();
  UIObject::UpdateMeshSorting();
  engine.Step(0.1f);
  EXPECT_EQ(at->sortingOrder(), 7);
  EXPECT_TRUE(at->blackMasked());
  EXPECT_NE(UIStage::inst().HitTest({1, 1}), nullptr);
  engine::Handle<engine::Object> bottom(static_cast<engine::Object*>(at));
  top->Dispose();
  EXPECT_FALSE(bottom);
}
