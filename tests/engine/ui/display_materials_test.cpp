// What drawing UI objects show through: their own mesh and material, whose keywords follow the
// grayed and black-mask flags their containers pass down; and the hit area of a raycast panel.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

const char* kPackage = R"({"id": "m1", "name": "Masks", "items": [
  {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 64, "height": 64},
  {"id": "i0", "type": "image", "name": "bg", "atlas": "a0", "rect": [0, 0, 32, 32]},
  {"id": "c1", "type": "component", "name": "Cell", "width": 50, "height": 20,
   "children": [{"type": "image", "id": "ci", "name": "icon", "src": "i0"},
                {"type": "text", "id": "ct", "name": "label", "text": "cell", "fontSize": 10}]},
  {"id": "c0", "type": "component", "name": "Window", "width": 400, "height": 300,
   "children": [
     {"type": "image", "id": "n0", "name": "bg", "src": "i0"},
     {"type": "text", "id": "n1", "name": "title", "text": "Hello", "fontSize": 20, "grayed": true},
     {"type": "graph", "id": "n2", "name": "shape", "group": "n4"},
     {"type": "component", "id": "n3", "name": "cell", "src": "c1", "x": 10, "y": 20},
     {"type": "group", "id": "n4", "name": "box", "width": 100, "height": 50}]}]})";

struct MaterialsTest : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  void SetUp() override {
    UIPackage::RemoveAllPackages();
    UIStage::Reset();
    UIStage::inst();
    std::string err;
    ASSERT_NE(UIPackage::AddPackage(std::string_view(kPackage), "Masks", nullptr, &err), nullptr) << err;
  }
  void TearDown() override {
    UIPackage::RemoveAllPackages();
    UIStage::Reset();
  }
  static std::shared_ptr<UIComponent> Window() {
    return std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject("Masks", "Window"));
  }
  // The keywords the UI shader gets on an object's own material.
  static std::set<std::string> Keywords(UIObject* o) {
    return o->displayMesh()->material()->keywords;
  }
};

TEST_F(MaterialsTest, DrawingObjectsCarryAMeshWithAMaterialOfTheirOwn) {
  auto w = Window();
  ASSERT_NE(w, nullptr);
  auto* cell = static_cast<UIComponent*>(w->GetChild("cell"));
  for (UIObject* o : {w->GetChild("bg"), w->GetChild("title"), w->GetChild("shape"), cell->GetChild("icon")}) {
    ASSERT_NE(o->displayMesh(), nullptr) << o->name();
    engine::MeshRenderer* r = o->displayObject()->GetComponent<engine::MeshRenderer>();
    ASSERT_EQ(r, o->displayMesh()->renderer()) << o->name();
    EXPECT_EQ(r->sharedMaterial(), o->displayMesh()->material());
  }
  EXPECT_NE(w->GetChild("bg")->displayMesh()->material(), cell->GetChild("icon")->displayMesh()->material());
  EXPECT_EQ(w->GetChild("title")->displayMesh()->material()->name(), ShaderConfig::textShader);
  EXPECT_EQ(w->GetChild("bg")->displayMesh()->material()->name(), ShaderConfig::imageShader);
  // Containers draw nothing themselves; a group's display object is its container.
  EXPECT_EQ(w->displayMesh(), nullptr);
  EXPECT_EQ(cell->displayMesh(), nullptr);
  auto* group = static_cast<UIGroup*>(w->GetChild("box"));
  EXPECT_EQ(group->displayMesh(), nullptr);
  ASSERT_NE(group->groupContainer(), nullptr);
  EXPECT_EQ(group->displayObject()->GetComponent<GroupContainer>(), group->groupContainer());
  EXPECT_EQ(group->groupContainer()->groupScale, (engine::Vector2{1, 1}));
  group->SetRotationZ(30);
  EXPECT_FLOAT_EQ(group->displayObject()->transform()->localEulerAngles().z, 0) << "the container never turns";
  // The authored grayed flag reaches the material.
  EXPECT_EQ(Keywords(w->GetChild("title")), (std::set<std::string>{"GRAYED"}));
  EXPECT_EQ(w->GetChild("title")->materialFlags(), uint32_t(MaterialFlags::Grayed));
}

// A black-masked container passes the flag to every mesh inside it, children added later too;
// "BLACK_MASK" (flag 64) sits beside the toolkit's keywords and leaves other keywords alone.
TEST_F(MaterialsTest, BlackMaskReachesEveryMeshInsideAndGoesAgain) {
  auto w = Window();
  auto* cell = static_cast<UIComponent*>(w->GetChild("cell"));
  UIObject* bg = w->GetChild("bg");
  UIObject* title = w->GetChild("title");
  UIObject* icon = cell->GetChild("icon");
  bg->displayMesh()->material()->EnableKeyword("_EFFECT");
  w->set_blackMasked(true);
  for (UIObject* o : {bg, title, w->GetChild("shape"), icon, cell->GetChild("label")}) {
    EXPECT_TRUE(Keywords(o).count("BLACK_MASK")) << o->name();
    EXPECT_EQ(o->materialFlags() & 64u, 64u) << o->name();
  }
  EXPECT_EQ(Keywords(title), (std::set<std::string>{"GRAYED", "BLACK_MASK"}));
  EXPECT_EQ(MaterialKeywords(title->materialFlags()), (std::vector<std::string>{"GRAYED", "BLACK_MASK"}));

  // Added after the flag was set: masked while inside, not once taken out.
  auto later = std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject("Masks", "Cell"));
  UIObject* laterIcon = later->GetChild("icon");
  EXPECT_FALSE(Keywords(laterIcon).count("BLACK_MASK"));
  w->AddChild(later);
  EXPECT_TRUE(Keywords(laterIcon).count("BLACK_MASK"));
  w->RemoveChild(later.get());
  EXPECT_FALSE(Keywords(laterIcon).count("BLACK_MASK"));

  w->set_blackMasked(false);
  EXPECT_EQ(Keywords(bg), (std::set<std::string>{"_EFFECT"}));
  EXPECT_EQ(Keywords(title), (std::set<std::string>{"GRAYED"}));
  EXPECT_EQ(icon->materialFlags(), 0u);
  // An object of its own.
  icon->set_blackMasked(true);
  EXPECT_TRUE(Keywords(icon).count("BLACK_MASK"));
  EXPECT_FALSE(Keywords(bg).count("BLACK_MASK"));
}

TEST_F(MaterialsTest, MaterialKeywordsFollowTheFlagBits) {
  const std::vector<std::pair<uint32_t, std::vector<std::string>>> cases = {
      {0, {}},
      {MaterialFlags::BlackMask, {"BLACK_MASK"}},
      {MaterialFlags::Clipped | MaterialFlags::SoftClipped, {"CLIPPED", "SOFT_CLIPPED"}},
      {MaterialFlags::Grayed | MaterialFlags::BlackMask | MaterialFlags::StencilTest, {"GRAYED", "BLACK_MASK"}},
  };
  for (const auto& [flags, keywords] : cases) EXPECT_EQ(MaterialKeywords(flags), keywords) << flags;
  EXPECT_EQ(uint32_t(MaterialFlags::BlackMask), 64u);
}

// A raycast panel's container hit area covers its component, and follows it as it moves and
// resizes; a panel of the default mode has none.
TEST_F(MaterialsTest, ARaycastPanelsHitAreaFollowsItsComponent) {
  auto go = engine::GameObject::Create("Panel");
  UIPanel* panel = go->AddComponent<UIPanel>();
  panel->hitTestMode = HitTestMode::Raycast;
  panel->position = {30, 40, 0};
  UIComponent* w = panel->createComponent("Masks", "Window");
  ASSERT_NE(w, nullptr);
  engine::BoxCollider* area = panel->hitArea();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(go->GetComponent<engine::BoxCollider>(), area);
  auto expect = [&](float x, float y, float wd, float ht, const char* when) {
    EXPECT_EQ(area->center, (engine::Vector3{x + wd / 2, -(y + ht / 2), 0})) << when;
    EXPECT_EQ(area->size, (engine::Vector3{wd, ht, 0})) << when;
  };
  expect(30, 40, 400, 300, "made");
  w->SetSize(200, 100);
  expect(30, 40, 200, 100, "resized");
  w->SetXY(0, 10);
  expect(0, 10, 200, 100, "moved");

  // A component handed over takes the hit area with it; the old one no longer moves it.
  auto next = Window();
  next->SetSize(50, 60);
  panel->updateComponent("Masks", "Window", next);
  expect(30, 40, 50, 60, "handed over");
  next->SetXY(5, 5);
  expect(5, 5, 50, 60, "the new one moved");

  auto plainGo = engine::GameObject::Create("Plain");
  UIPanel* plain = plainGo->AddComponent<UIPanel>();
  ASSERT_NE(plain->createComponent("Masks", "Window"), nullptr);
  EXPECT_EQ(plain->hitArea(), nullptr);
  EXPECT_EQ(plainGo->GetComponent<engine::BoxCollider>(), nullptr);
  engine::Object::DestroyImmediate(go.get());
  engine::Object::DestroyImmediate(plainGo.get());
}

}  // namespace
