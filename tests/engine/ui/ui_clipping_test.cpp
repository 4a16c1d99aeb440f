// Clipping containers: a component with overflow hidden, a scroll pane, a mask and their nesting
// give the drawing objects inside them clip boxes, soft edges and stencil values in world units,
// kept current as the containers move, resize and scroll; touches miss what they hide; and UI
// meshes sort with their panel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

// Window (400 x 300, hidden) holds: bg; a scroll pane "list" at (20, 30) (100 x 80 view, soft
// edges of 5 left and right) holding "row" and a hidden 60 x 40 "cell" at (0, 50); a masked
// component "masked" at (200, 0) whose mask "shape" cuts "pic" and a nested masked "inner".
const char* kPackage = R"({"id": "cl1", "name": "Clip", "items": [
  {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 64, "height": 64},
  {"id": "i0", "type": "image", "name": "dot", "atlas": "a0", "rect": [0, 0, 8, 8]},
  {"id": "c1", "type": "component", "name": "Cell", "width": 60, "height": 40, "overflow": "hidden",
   "children": [{"type": "image", "id": "n0", "name": "icon", "src": "i0", "width": 100, "height": 100}]},
  {"id": "c2", "type": "component", "name": "List", "width": 100, "height": 80, "overflow": "scroll",
   "clipSoftness": [5, 0],
   "children": [{"type": "image", "id": "n0", "name": "row", "src": "i0"},
                {"type": "component", "id": "n1", "name": "cell", "src": "c1", "y": 50}]},
  {"id": "c4", "type": "component", "name": "Inner", "width": 50, "height": 50, "mask": "n0",
   "children": [{"type": "graph", "id": "n0", "name": "shape"}, {"type": "image", "id": "n1", "name": "pic", "src": "i0"}]},
  {"id": "c3", "type": "component", "name": "Masked", "width": 100, "height": 100, "mask": "n0",
   "children": [{"type": "graph", "id": "n0", "name": "shape"}, {"type": "image", "id": "n1", "name": "pic", "src": "i0"},
                {"type": "component", "id": "n2", "name": "inner", "src": "c4"}]},
  {"id": "c0", "type": "component", "name": "Window", "width": 400, "height": 300, "overflow": "hidden",
   "children": [{"type": "image", "id": "n0", "name": "bg", "src": "i0"},
                {"type": "component", "id": "n1", "name": "list", "src": "c2", "x": 20, "y": 30},
                {"type": "component", "id": "n2", "name": "masked", "src": "c3", "x": 200}]}]})";

struct ClippingTest : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  std::shared_ptr<UIComponent> window;

  void SetUp() override {
    UIPackage::RemoveAllPackages();
    UIStage::Reset();
    UIStage::inst();
    std::string err;
    ASSERT_NE(UIPackage::AddPackage(std::string_view(kPackage), "Clip", nullptr, &err), nullptr) << err;
    // Off the stage: the window's engine object is its own world space (UI y runs down, world y up).
    window = std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject("Clip", "Window"));
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (window) window->Dispose();
    UIPackage::RemoveAllPackages();
    UIStage::Reset();
  }
  UIObject* At(const std::string& path) { return window->GetChildByPath(path); }
  UIComponent* Comp(const std::string& path) { return static_cast<UIComponent*>(At(path)); }
  engine::Material& MaterialOf(const std::string& path) {
    UIObject* o = At(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->displayMesh()->material();
  }
  // Compares an object's material with the state expected, keywords included.
  void ExpectState(const std::string& path, const ClipState& want) {
    SCOPED_TRACE(path);
    const engine::Material& m = MaterialOf(path);
    if (want.none()) {
      EXPECT_FALSE(m.HasProperty("_ClipBox")) << "no clipping values outside clipping containers";
      EXPECT_FALSE(m.HasProperty("_Stencil"));
    } else {
      const engine::Vector4 box = m.GetVector("_ClipBox"), soft = m.GetVector("_ClipSoftness");
      const engine::Vector4 wantBox = want.clipBox(), wantSoft = want.clipSoftness();
      EXPECT_NEAR(box.x, wantBox.x, 1e-5);
      EXPECT_NEAR(box.y, wantBox.y, 1e-5);
      EXPECT_NEAR(box.z, wantBox.z, 1e-5);
      EXPECT_NEAR(box.w, wantBox.w, 1e-5);
      EXPECT_NEAR(soft.x, wantSoft.x, 1e-5);
      EXPECT_NEAR(soft.y, wantSoft.y, 1e-5);
      EXPECT_EQ(m.GetFloat("_Stencil"), want.stencil());
      EXPECT_EQ(m.GetFloat("_StencilComp"), want.stencilComp());
      EXPECT_EQ(m.GetFloat("_StencilOp"), want.stencilOp());
      EXPECT_EQ(m.GetFloat("_StencilReadMask"), want.stencilReadMask());
    }
    EXPECT_EQ(m.IsKeywordEnabled("CLIPPED"), want.clipped);
    EXPECT_EQ(m.IsKeywordEnabled("SOFT_CLIPPED"), want.softClipped);
  }
  void Update() { engine.Step(1.0f / 60); }
};

TEST_F(ClippingTest, ContainersGiveTheirWorldRectanglesSoftEdgesAndStencilLevels) {
  Update();
  const ClipState none;
  // World rectangles: x right, y up from the window's top-left corner.
  const ClipState win = ClipState::Rect(none, 0, -300, 400, 300);
  const ClipState view = ClipState::Rect(win, 20, -110, 100, 80, {5, 0, 5, 0});
  const ClipState masked = ClipState::Mask(win), inner = ClipState::Mask(masked);
  struct Case {
    const char* path;
    ClipState want;
  } cases[] = {
      {"bg", win},
      {"list.row", view},
      // the cell (20, -120, 60, 40) cut by the view, soft like it
      {"list.cell.icon", ClipState::Rect(view, 20, -120, 60, 40)},
      {"masked.shape", ClipState::MaskWriter(win)},
      {"masked.pic", masked},
      {"masked.inner.shape", ClipState::MaskWriter(masked)},
      {"masked.inner.pic", inner},
  };
  for (const Case& c : cases) ExpectState(c.path, c.want);
  // The values the cases stand for, spelled out once.
  EXPECT_TRUE(MaterialOf("list.cell.icon").IsKeywordEnabled("SOFT_CLIPPED")) << "inside soft edges";
  EXPECT_EQ(MaterialOf("list.cell.icon").GetVector("_ClipBox").w, 1.0f / 15) << "30 high after the cut";
  EXPECT_EQ(MaterialOf("masked.shape").GetFloat("_StencilOp"), 2.0f) << "the mask replaces";
  EXPECT_EQ(MaterialOf("masked.shape").GetFloat("_StencilComp"), 8.0f) << "the outer mask passes everywhere";
  EXPECT_EQ(MaterialOf("masked.inner.shape").GetFloat("_Stencil"), 3.0f);
  EXPECT_EQ(MaterialOf("masked.inner.shape").GetFloat("_StencilReadMask"), 1.0f) << "written inside the outer mask";
  EXPECT_EQ(MaterialOf("masked.inner.pic").GetFloat("_StencilReadMask"), 3.0f);
}

TEST_F(ClippingTest, MovingResizingAndScrollingKeepTheValuesCurrent) {
  Update();
  const ClipState none;
  auto* list = Comp("list");
  struct Step {
    const char* what;
    void (*change)(UIComponent& window, UIComponent& list);
    ClipState bg, icon;
  };
  const ClipState win = ClipState::Rect(none, 0, -300, 400, 300);
  const ClipState view = ClipState::Rect(win, 20, -110, 100, 80, {5, 0, 5, 0});
  const ClipState movedWin = ClipState::Rect(none, 10, -340, 400, 300);
  const ClipState movedView = ClipState::Rect(movedWin, 30, -150, 100, 80, {5, 0, 5, 0});
  const Step steps[] = {
      {"scrolled 20 down: the cell rises into the view", [](UIComponent&, UIComponent& l) { l.SetScrollPos({0, 20}); },
       win, ClipState::Rect(view, 20, -100, 60, 40)},
      {"scrolled 60: its top leaves the view", [](UIComponent&, UIComponent& l) { l.SetScrollPos({0, 60}); },
       win, ClipState::Rect(view, 20, -60, 60, 40)},
      {"the window moved", [](UIComponent& w, UIComponent&) { w.SetXY(10, 40); },
       movedWin, ClipState::Rect(movedView, 30, -100, 60, 40)},
      {"the window shrunk to 35 wide: it cuts the view", [](UIComponent& w, UIComponent&) { w.SetSize(35, 300); },
       ClipState::Rect(none, 10, -340, 35, 300),
       ClipState::Rect(ClipState::Rect(ClipState::Rect(none, 10, -340, 35, 300), 30, -150, 100, 80, {5, 0, 5, 0}), 30, -100, 60, 40)},
      {"the window stops clipping", [](UIComponent& w, UIComponent&) { w.set_overflow(OverflowType::Visible); },
       none, ClipState::Rect(ClipState::Rect(none, 30, -150, 100, 80, {5, 0, 5, 0}), 30, -100, 60, 40)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(*window, *list);
    Update();
    ExpectState("bg", s.bg);
    ExpectState("list.cell.icon", s.icon);
  }
  // Scrolled content is hit where it is shown.
  EXPECT_EQ(At("list.row")->LocalToGlobal({0, 0}), (engine::Vector2{30, 40 + 30 - 60}));
}

TEST_F(ClippingTest, ObjectsTakeTheStateOfTheContainerTheyAreIn) {
  Update();
  auto image = UIObject::Make<UIImage>();
  auto* list = Comp("list");
  list->AddChild(image);
  Update();
  const ClipState win = ClipState::Rect({}, 0, -300, 400, 300);
  const ClipState view = ClipState::Rect(win, 20, -110, 100, 80, {5, 0, 5, 0});
  EXPECT_EQ(image->displayMesh()->clip(), view) << "added later, clipped by the next update";
  EXPECT_TRUE(image->displayMesh()->material()->IsKeywordEnabled("SOFT_CLIPPED"));
  list->RemoveChild(image.get());
  EXPECT_FALSE(image->displayMesh()->material()->HasProperty("_ClipBox")) << "out of every container at once";
  EXPECT_FALSE(image->displayMesh()->material()->IsKeywordEnabled("SOFT_CLIPPED"));
  // A mask removed from its component: the others leave its stencil level.
  auto* masked = Comp("masked");
  masked->RemoveChild(masked->GetChild("shape"), true);
  EXPECT_EQ(masked->mask(), nullptr);
  Update();
  ExpectState("masked.pic", win);
  ExpectState("masked.inner.pic", ClipState::Mask(win));
  // Only a child can be the mask.
  masked->set_mask(image.get());
  EXPECT_EQ(masked->mask(), nullptr);
}

// Containers nested deep, made clipping innermost first (the order they are listed in): each is
// cut from the one above it, computed first, at every update.
TEST_F(ClippingTest, DeeplyNestedContainersAreCutOuterFirst) {
  constexpr int kDepth = 300;
  auto top = UIObject::Make<UIComponent>();
  std::vector<UIComponent*> chain;
  UIComponent* at = top.get();
  for (int k = 1; k <= kDepth; ++k) {
    auto c = UIObject::Make<UIComponent>();
    c->SetSize(400, 400);
    c->SetXY(1, 1);
    chain.push_back(c.get());
    at->AddChild(c);
    at = c.get();
  }
  auto image = UIObject::Make<UIImage>();
  at->AddChild(image);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->set_overflow(OverflowType::Hidden);
  ClipState want;
  for (int k = 1; k <= kDepth; ++k) want = ClipState::Rect(want, k, -k - 400.0f, 400, 400);
  Update();
  EXPECT_EQ(image->displayMesh()->clip(), want);
  top->SetXY(5, 0);
  Update();
  want = {};
  for (int k = 1; k <= kDepth; ++k) want = ClipState::Rect(want, k + 5.0f, -k - 400.0f, 400, 400);
  EXPECT_EQ(image->displayMesh()->clip(), want) << "the moved chain";
  top->Dispose();
}

TEST_F(ClippingTest, WhatAContainerHidesIsNotHit) {
  Root::inst()->AddChild(window);
  UIStage& stage = UIStage::inst();
  Comp("list")->SetScrollPos({0, 4});
  // Stage points (UI units) and what they hit: the row (8 x 8) now runs from y 26 to 34 and the
  // view starts at 30; the icon (100 x 100) is cut by its 60 x 40 cell at x 80.
  struct Case {
    engine::Vector2 at;
    const char* hit;
  } cases[] = {{{22, 32}, "list.row"}, {{22, 27}, ""}, {{50, 85}, "list.cell.icon"}, {{90, 85}, "list"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hit);
    EXPECT_EQ(stage.HitTest(c.at), *c.hit ? At(c.hit) : window.get());
  }
  // The cell stops clipping: what it hid is hit from the next touch on, and again once it clips.
  Comp("list.cell")->set_overflow(OverflowType::Visible);
  EXPECT_EQ(stage.HitTest({90, 85}), At("list.cell.icon"));
  Comp("list.cell")->set_overflow(OverflowType::Hidden);
  EXPECT_EQ(stage.HitTest({90, 85}), At("list"));
}

// What a script can set on a window (no setter refuses it) never puts NaN or infinity into the
// values of the objects inside: a rectangle that is not finite clips everything away.
TEST_F(ClippingTest, NonFiniteOrHugeContainersWriteFiniteValues) {
  const float inf = INFINITY, nan = std::nanf(""), huge = 3e38f;
  struct Case {
    const char* what;
    float x, y, w, h, sx, sy, rotation;
  } cases[] = {
      {"scale NaN", 0, 0, 400, 300, nan, 1, 0},   {"scale infinite", 0, 0, 400, 300, inf, 1, 0},
      {"scale huge", 0, 0, 400, 300, huge, huge, 0}, {"scale 0", 0, 0, 400, 300, 0, 0, 0},
      {"x infinite", inf, 0, 400, 300, 1, 1, 0},  {"x NaN", nan, 0, 400, 300, 1, 1, 0},
      {"x huge", huge, 0, 400, 300, 1, 1, 0},     {"size infinite", 0, 0, inf, 300, 1, 1, 0},
      {"size NaN", 0, 0, nan, nan, 1, 1, 0},      {"size huge", 0, 0, huge, huge, 1, 1, 0},
      {"rotation NaN", 0, 0, 400, 300, 1, 1, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window->SetXY(c.x, c.y);
    window->SetSize(c.w, c.h);
    window->SetScale(c.sx, c.sy);
    window->set_rotation(c.rotation);
    Update();
    for (const char* path : {"bg", "list.row", "list.cell.icon", "masked.pic"}) {
      SCOPED_TRACE(path);
      const engine::Material& m = MaterialOf(path);
      ASSERT_TRUE(m.HasProperty("_ClipBox"));
      const engine::Vector4 box = m.GetVector("_ClipBox"), soft = m.GetVector("_ClipSoftness");
      for (float v : {box.x, box.y, box.z, box.w, soft.x, soft.y, soft.z, soft.w}) EXPECT_TRUE(std::isfinite(v)) << v;
    }
    window->SetXY(0, 0);
    window->SetSize(400, 300);
    window->SetScale(1, 1);
    window->set_rotation(0);
  }
  // Finite rectangles whose far edges or box pass the float range.
  const ClipState none;
  for (const ClipState& s : {ClipState::Rect(ClipState::Rect(none, 2e38f, 0, 2e38f, 10), 2.5e38f, 0, 3e38f, 10),
                             ClipState::Rect(none, 3e38f, -3e38f, 1e-30f, 1e-30f, {3e38f, 3e38f, 0, 0})}) {
    const engine::Vector4 box = s.clipBox(), soft = s.clipSoftness();
    for (float v : {box.x, box.y, box.z, box.w, soft.x, soft.y, soft.z, soft.w}) EXPECT_TRUE(std::isfinite(v)) << v;
  }
}

// A list made virtual after it scrolled: its children stop moving with the scroll position, where
// they are drawn as well as where they are hit.
TEST_F(ClippingTest, AListMadeVirtualAfterScrollingDrawsItsChildrenWhereTheyAreHit) {
  auto list = UIObject::Make<UIList>();
  list->SetSize(100, 80);
  list->set_overflow(OverflowType::Scroll);
  list->scrollPane.viewSize = {100, 80};
  auto item = UIObject::Make<UIImage>();
  item->SetSize(100, 20);
  item->SetXY(0, 30);
  list->AddChild(item);
  list->SetScrollPos({0, 10});
  EXPECT_EQ(item->displayObject()->transform()->localPosition().y, -20.0f) << "scrolled up by 10";
  list->SetVirtual();
  EXPECT_EQ(item->LocalToGlobal({0, 0}).y, 30.0f);
  EXPECT_EQ(item->displayObject()->transform()->localPosition().y, -30.0f) << "drawn where it is hit";
  list->Dispose();
}

TEST_F(ClippingTest, DescriptionsRefuseBadClippingFields) {
  struct Case {
    const char* fields;
    const char* error;
  } cases[] = {
      {R"("overflow": "clip")", "\"overflow\" must be \"visible\", \"hidden\" or \"scroll\""},
      {R"("clipSoftness": [-1, 0])", "\"clipSoftness\" must not be negative"},
      {R"("mask": "n9")", "\"mask\" must name a child of the component"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string desc = std::string(R"({"id": "b1", "name": "Bad", "items": [{"id": "c0", "type": "component",
      "name": "W", "width": 10, "height": 10, )") + c.fields + R"(, "children": [{"type": "graph", "id": "n0"}]}]})";
    std::string err;
    EXPECT_EQ(UIPackage::AddPackage(std::string_view(desc), "Bad", nullptr, &err), nullptr);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

TEST_F(ClippingTest, MeshesSortWithTheirPanelChildrenAddedLaterToo) {
  window->SetTreeSortingOrder(2004);
  window->SetTreeSortingOrder(2005);
  EXPECT_EQ(At("bg")->sortingOrder(), 2005) << "the objects read it at once";
  Update();
  for (const char* path : {"bg", "list.row", "list.cell.icon", "masked.inner.pic"})
    EXPECT_EQ(At(path)->displayMesh()->renderer()->sortingOrder, 2005) << path;
  auto image = UIObject::Make<UIImage>();
  Comp("list.cell")->AddChild(image);
  Update();
  EXPECT_EQ(image->displayMesh()->renderer()->sortingOrder, 2005) << "added after the numbering";
  At("bg")->set_sortingOrder(3);
  EXPECT_EQ(At("bg")->displayMesh()->renderer()->sortingOrder, 3) << "an own order set later wins";
  Comp("list")->SetTreeSortingOrder(7);
  window->SetTreeSortingOrder(2010);
  Update();
  EXPECT_EQ(At("bg")->displayMesh()->renderer()->sortingOrder, 2010);
  EXPECT_EQ(image->displayMesh()->renderer()->sortingOrder, 2010) << "the later numbering above wins";
}

}  // namespace

