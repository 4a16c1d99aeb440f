// List helpers: re-rendering shown items of virtual lists, rendering plain lists, re-running the
// pool's init callback, and item touches reported only while the item is in the list.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/package_description.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"

using namespace engine::ui;

namespace {

// The shown counts in the tests below rest on this cell height: 20 high in a view 100 high gives
// five full cells.
const char* kCells = R"({"id": "lp", "name": "Cells", "items": [
  {"id": "c1", "type": "component", "name": "Cell", "width": 50, "height": 20}]})";

// The engine is a member, so it is built before SetUp and outlives TearDown. Packages are held
// statically, so both ends clear them and no test sees another's cells.
struct ListTest : ::testing::Test {
  engine::Engine engine;
  std::vector<std::pair<int32_t, std::string>> rendered;
  void SetUp() override {
    UIPackage::RemoveAllPackages();
    std::string err;
    ASSERT_NE(UIPackage::AddPackage(std::string_view(kCells), "cells", nullptr, &err), nullptr) << err;
  }
  void TearDown() override { UIPackage::RemoveAllPackages(); }
  // The renderer is attached after the items are set, so filling the list records nothing and
  // rendered starts out empty. The lambda writes into the fixture, so a list must not be rendered
  // after its test ends.
  std::shared_ptr<UIList> List(bool isVirtual, int32_t items) {
    auto l = UIObject::Make<UIList>();
    l->defaultItem = "ui://Cells/Cell";
    l->scrollPane.viewSize = {50, 100};
    if (isVirtual) l->SetVirtual();
    l->set_numItems(items);
    l->itemRenderer = ListItemRenderer([this](int32_t i, UIObject* o) {
      rendered.emplace_back(i, o->displayObject()->name());
    });
    return l;
  }
};

TEST_F(ListTest, VirtualListsReRenderShownItemsByItemIndex) {
  auto l = List(true, 30);
  ASSERT_EQ(l->numChildren(), 6);  // 100 / 20 lines, plus one
  l->ShowFrom(10);
  // Drops anything recorded while moving to item 10, leaving items 10 to 15 shown and the record
  // empty. Index 2 is then item 10 + 2 = 12.
  rendered.clear();
  l->refreshByIndex(2);  // counts from the first shown item
  EXPECT_EQ(rendered, (std::vector<std::pair<int32_t, std::string>>{{12, "12"}}));
  rendered.clear();
  // This call takes an item index, not a position among the shown ones: 11 lies within 10 to 15
  // and is rendered, while the other three arguments are ignored without an exception.
  l->refreshByChild(11);
  l->refreshByChild(-1);
  l->refreshByChild(9);   // not shown
  l->refreshByChild(30);  // beyond the items
  EXPECT_EQ(rendered, (std::vector<std::pair<int32_t, std::string>>{{11, "11"}}));
  rendered.clear();
  l->refreshAll();
  ASSERT_EQ(rendered.size(), 6u);
  EXPECT_EQ(rendered.front().first, 10);
  EXPECT_EQ(rendered.back(), (std::pair<int32_t, std::string>{15, "15"}));
  rendered.clear();
  l->callRender(ListItemRenderer([&](int32_t, UIObject*) { rendered.emplace_back(0, ""); }));
  EXPECT_TRUE(rendered.empty()) << "callRender skips virtual lists";
}

// Item sizes a script can set: a tiny or broken first item in a wide view must give a count
// within the items, never an overflowed one.
TEST_F(ListTest, TinyOrBrokenItemSizesKeepTheShownCountWithinTheItems) {
  // With a view of 1e7, a size of 1e-30 asks for 1e37 items, far beyond int32_t. Zero would divide
  // to infinity, and NaN fails every ordered comparison, so a plain range check can let it
  // through.
  for (float size : {1e-30f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    for (ListLayoutType layout : {ListLayoutType::SingleColumn, ListLayoutType::FlowHorizontal}) {
      auto l = List(true, 30);
      l->layout = layout;
      l->scrollPane.viewSize = {1e7f, 1e7f};
      ASSERT_GT(l->numChildren(), 0);
      l->GetChildAt(0)->SetSize(size, size);
      // Set again after both the view and the first child have changed, so the counts read below
      // follow the new sizes.
      l->set_numItems(30);
      const int32_t shown = l->numChildren();
      EXPECT_GE(shown, 1) << size;
      EXPECT_LE(shown, 30) << size;
      EXPECT_GE(l->lineItemCount(), 1) << size;
      // A line's capacity may exceed the 30 items, so it is held to the description limit instead.
      EXPECT_LE(l->lineItemCount(), DescriptionLimits::kMaxListItems) << size;
    }
  }
}

TEST_F(ListTest, PlainListsRenderThroughCallRenderAndRefuseRefresh) {
  auto l = List(false, 3);
  EXPECT_THROW(l->refreshAll(), std::logic_error);
  EXPECT_THROW(l->refreshByChild(0), std::logic_error);
  EXPECT_THROW(l->callRender(nullptr), std::logic_error);
  std::vector<int32_t> seen;
  l->callRender(ListItemRenderer([&](int32_t i, UIObject* o) {
    EXPECT_EQ(l->GetChildAt(i), o);
    seen.push_back(i);
  }));
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
  // Having items is what makes the calls above throw: with none, even a null renderer is accepted.
  auto empty = List(false, 0);
  EXPECT_NO_THROW(empty->refreshAll());
  EXPECT_NO_THROW(empty->callRender(nullptr));
}

TEST_F(ListTest, ReInitRunsThePoolCallbackOverChildrenOrPooledObjects) {
  auto l = List(false, 3);
  l->RemoveChildToPool(l->GetChildAt(2));
  std::vector<UIObject*> seen;
  // Set after the list is filled and one child pooled, so only the explicit runs below are seen:
  // callReInit visits the two remaining children, the pool's reInit the one pooled object.
  l->itemPool().initCallback = engine::Delegate<void(UIObject*)>([&](UIObject* o) { seen.push_back(o); });
  l->callReInit();
  EXPECT_EQ(seen, (std::vector<UIObject*>{l->GetChildAt(0), l->GetChildAt(1)}));
  seen.clear();
  l->itemPool().reInit();
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ListTest, TouchItemOnlyWhileTheItemIsInTheList) {
  auto l = List(false, 2);
  int touches = 0;
  l->onTouchItem.Add(EventCallback([&](std::shared_ptr<EventContext>) { ++touches; }));
  // Holds a reference of its own, so the item can still be touched after it has left the list.
  auto item = std::static_pointer_cast<UIObject>(l->GetChildAt(0)->shared_from_this());
  auto touch = [&] {
    auto ctx = std::make_shared<EventContext>();
    ctx->sender = ctx->initiator = item.get();
    item->onTouchBegin(ctx);
  };
  touch();
  EXPECT_EQ(touches, 1);
  l->RemoveChildToPool(item.get());
  touch();
  EXPECT_EQ(touches, 1);
}

TEST_F(ListTest, ListEntranceStaggersByLineOrByPositionInTheLine) {
  UIStage::Reset();
  UIStage::inst();
  // Item 5 shows the difference: by row it waits 5 * 0.03 = 0.15 s, by column it is first in the
  // second column and waits 0.
  struct Case {
    AnimUnitType unit;
    std::vector<float> delays;  // of the six shown items, in steps of 0.03 s
  } cases[] = {
      {AnimUnitType::None, {0, 1, 2, 3, 4, 5}},    // single column: rows of one item
      {AnimUnitType::Row, {0, 1, 2, 3, 4, 5}},
      {AnimUnitType::Column, {0, 1, 2, 3, 4, 0}},  // five items fit a column: by position in it
      {AnimUnitType::Cell, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    auto l = List(true, 30);
    l->PlayUIAnimation(AnimOrientation::Horizontal, false, 100, 1, 1, 0, c.unit);
    ASSERT_EQ(l->numChildren(), 6);
    for (int i = 0; i < 6; ++i) {
      // No engine step has run since the call, so each item still stands at its starting offset of
      // 100. Stopping puts it back at 0 instead of leaving it there.
      EXPECT_TRUE(l->GetChildAt(i)->isAniPlaying);
      EXPECT_NEAR(l->GetChildAt(i)->aniDelay, c.delays[i] * 0.03f, 1e-6) << static_cast<int>(c.unit) << " " << i;
      EXPECT_FLOAT_EQ(l->GetChildAt(i)->x(), 100);
    }
    l->StopAllUIAnimation();
    EXPECT_FLOAT_EQ(l->GetChildAt(5)->x(), 0);
  }
  auto plain = List(false, 3);  // enters as one object
  plain->PlayUIAnimation(AnimOrientation::Horizontal, false, 100, 0, 1, 0);
  EXPECT_TRUE(plain->isAniPlaying);
  EXPECT_FALSE(plain->GetChildAt(0)->isAniPlaying);
  EXPECT_FLOAT_EQ(plain->x(), 100);
  UIStage::Reset();
}

}  // namespace
