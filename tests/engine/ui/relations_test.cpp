// Relations: owners follow their targets' moves and resizes, and every move a relation makes on
// a move of the target (or on the owner's own resize) is kept in relationOffset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_relations.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;
using RT = RelationType;
using engine::Vector2;

namespace {

struct RelationTest : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<UIComponent> root;
  void SetUp() override {
    UIStage::Reset();
    root = UIObject::Make<UIComponent>();
    root->SetSize(400, 300);
  }
  void TearDown() override { UIStage::Reset(); }
  // Position and size are set before the box gets a parent or a relation, so tests start from a
  // relationOffset of zero. The root holds a reference too, so a box outlives the returned pointer
  // until it is disposed.
  std::shared_ptr<UIObject> Box(float x, float y, float w, float h) {
    auto o = UIObject::Make<UIGraph>();
    o->SetXY(x, y);
    o->SetSize(w, h);
    root->AddChild(o);
    return o;
  }
};

struct Geometry {
  float x, y, w, h;
};
// Uses EXPECT rather than ASSERT so that one wrong edge does not hide the other three; the label
// names the kind, since the callers run in a loop.
void ExpectGeometry(const UIObject& o, Geometry g, const std::string& what) {
  EXPECT_FLOAT_EQ(o.x(), g.x) << what;
  EXPECT_FLOAT_EQ(o.y(), g.y) << what;
  EXPECT_FLOAT_EQ(o.width(), g.w) << what;
  EXPECT_FLOAT_EQ(o.height(), g.h) << what;
}

// Owner at (10, 20) sized 30 x 40, target at (100, 100) sized 50 x 50.
struct KindCase {
  RT kind;
  // The plain edge kinds shift the owner, while the Ext kinds move one edge and hold the opposite
  // one. For LeftExt_Left the left edge goes from 10 to 20 and the right edge stays at 40, so the
  // width drops from 30 to 20.
  Geometry moved;       // after the target moves by (10, 5)
  // Holds changes of position, not of size: RightExt_Left widens the owner from 30 to 40 with x
  // still 10, so its offset is zero.
  Vector2 movedOffset;  // relationOffset after that move
  // Depends on which point of the target is tied. Growing 50 x 50 to 70 x 60 leaves the left edge
  // at 100, moves the centre from 125 to 135 and the right edge from 150 to 170, so the Left_Left,
  // Left_Center and Left_Right owners end at x 10, 20 and 30.
  Geometry resized;     // instead, after the target grows by (20, 10)
};
// A new kind needs a row here to be covered, as nothing compares the table's length with
// kRelationTypeCount. Worked row: for LeftExt_Right a resize takes the target's right edge 20
// further, so the owner's left edge goes from 10 to 30 and, with its right edge held at 40, 10 of
// width remains.
const KindCase kKindCases[] = {
    {RT::Left_Left, {20, 20, 30, 40}, {10, 0}, {10, 20, 30, 40}},
    {RT::Left_Center, {20, 20, 30, 40}, {10, 0}, {20, 20, 30, 40}},
    {RT::Left_Right, {20, 20, 30, 40}, {10, 0}, {30, 20, 30, 40}},
    {RT::Center_Center, {20, 20, 30, 40}, {10, 0}, {20, 20, 30, 40}},
    {RT::Right_Left, {20, 20, 30, 40}, {10, 0}, {10, 20, 30, 40}},
    {RT::Right_Center, {20, 20, 30, 40}, {10, 0}, {20, 20, 30, 40}},
    {RT::Right_Right, {20, 20, 30, 40}, {10, 0}, {30, 20, 30, 40}},
    {RT::Top_Top, {10, 25, 30, 40}, {0, 5}, {10, 20, 30, 40}},
    {RT::Top_Middle, {10, 25, 30, 40}, {0, 5}, {10, 25, 30, 40}},
    {RT::Top_Bottom, {10, 25, 30, 40}, {0, 5}, {10, 30, 30, 40}},
    {RT::Middle_Middle, {10, 25, 30, 40}, {0, 5}, {10, 25, 30, 40}},
    {RT::Bottom_Top, {10, 25, 30, 40}, {0, 5}, {10, 20, 30, 40}},
    {RT::Bottom_Middle, {10, 25, 30, 40}, {0, 5}, {10, 25, 30, 40}},
    {RT::Bottom_Bottom, {10, 25, 30, 40}, {0, 5}, {10, 30, 30, 40}},
    {RT::Width, {10, 20, 30, 40}, {0, 0}, {10, 20, 50, 40}},
    {RT::Height, {10, 20, 30, 40}, {0, 0}, {10, 20, 30, 50}},
    {RT::Size, {10, 20, 30, 40}, {0, 0}, {10, 20, 50, 50}},
    {RT::LeftExt_Left, {20, 20, 20, 40}, {10, 0}, {10, 20, 30, 40}},
    {RT::LeftExt_Right, {20, 20, 20, 40}, {10, 0}, {30, 20, 10, 40}},
    {RT::RightExt_Left, {10, 20, 40, 40}, {0, 0}, {10, 20, 30, 40}},
    {RT::RightExt_Right, {10, 20, 40, 40}, {0, 0}, {10, 20, 50, 40}},
    {RT::TopExt_Top, {10, 25, 30, 35}, {0, 5}, {10, 20, 30, 40}},
    {RT::TopExt_Bottom, {10, 25, 30, 35}, {0, 5}, {10, 30, 30, 30}},
    {RT::BottomExt_Top, {10, 20, 30, 45}, {0, 0}, {10, 20, 30, 40}},
    {RT::BottomExt_Bottom, {10, 20, 30, 45}, {0, 0}, {10, 20, 30, 50}},
};

TEST_F(RelationTest, EachKindFollowsTheTargetAndCountsOnlyTheMovesOfATargetMove) {
  for (const KindCase& c : kKindCases) {
    const std::string what = RelationTypeName(c.kind);
    auto target = Box(100, 100, 50, 50);
    auto owner = Box(10, 20, 30, 40);
    owner->relations().Add(target.get(), c.kind);
    // Moves on both axes in one call, so a horizontal kind also proves that it ignores the
    // vertical part: Left_Left ends at x 20 with y still 20.
    target->SetXY(110, 105);
    ExpectGeometry(*owner, c.moved, what + " after a move");
    EXPECT_FLOAT_EQ(owner->relationOffset.x, c.movedOffset.x) << what;
    EXPECT_FLOAT_EQ(owner->relationOffset.y, c.movedOffset.y) << what;

    // A fresh pair, because the first owner has already moved and the resize column is measured
    // from the starting geometry.
    auto target2 = Box(100, 100, 50, 50);
    auto owner2 = Box(10, 20, 30, 40);
    owner2->relations().Add(target2.get(), c.kind);
    target2->SetSize(70, 60);
    ExpectGeometry(*owner2, c.resized, what + " after a resize");
    // A resize of the target moves nothing about a pivot at (0, 0): nothing counts.
    EXPECT_FLOAT_EQ(owner2->relationOffset.x, 0) << what;
    EXPECT_FLOAT_EQ(owner2->relationOffset.y, 0) << what;
  }
}

TEST_F(RelationTest, KindNamesRoundTrip) {
  // Walks the enum by its integer values, which relies on the kinds being numbered from 0 without
  // gaps up to kRelationTypeCount.
  for (int32_t i = 0; i < kRelationTypeCount; ++i) {
    RelationType t;
    // ASSERT, because t has no initial value and comparing it after a failed parse would mean
    // nothing.
    ASSERT_TRUE(ParseRelationType(RelationTypeName(static_cast<RT>(i)), t)) << i;
    EXPECT_EQ(t, static_cast<RT>(i));
  }
  RelationType t;
  EXPECT_FALSE(ParseRelationType("left-middle", t));
  EXPECT_FALSE(ParseRelationType("", t));
}

TEST_F(RelationTest, ASizeRelationResizesAboutThePivotAndCountsOnlyThatMove) {
  // The parent's growth of 100 takes the width from 100 to 200, and a pivot that is not an anchor
  // pulls x back by pivot times growth. With pivot 0.5, x goes from 50 to 50 - 0.5 * 100 = 0,
  // which is counted as -50; with pivot 1 it goes to -50, counted as -100.
  struct Case {
    Vector2 pivot;
    bool anchor;
    float x, offset;  // after the parent grows by 100
  } cases[] = {
      {{0, 0}, false, 50, 0},
      {{0.5f, 0}, false, 0, -50},  // the pivot stays: x moves back by half the growth
      {{1, 0}, false, -50, -100},
      {{0.5f, 0}, true, 50, 0},  // an anchored pivot is the position: nothing moves
  };
  for (const Case& c : cases) {
    // The previous pass left the root 500 wide. Going back to 400 before the new box is tied means
    // that its relation sees just the growth from 400 to 500.
    root->SetSize(400, 300);
    auto o = Box(50, 0, 100, 10);
    o->SetPivot(c.pivot.x, c.pivot.y, c.anchor);
    o->relations().Add(root.get(), RT::Width);
    root->SetSize(500, 300);
    EXPECT_FLOAT_EQ(o->width(), 200) << c.pivot.x;
    EXPECT_FLOAT_EQ(o->x(), c.x) << c.pivot.x << " anchor " << c.anchor;
    EXPECT_FLOAT_EQ(o->relationOffset.x, c.offset) << c.pivot.x << " anchor " << c.anchor;
    // Unties this box from the root, so the next pass's size changes do not reach it.
    o->Dispose();
  }
}

// Two relations and a centred pivot all have a say in x here, and their effects must not add up to
// a shift. The box starts with its centre at 150 + 50 = 200, half of 400; with the parent at 600
// it is 300 wide and must be back at x 150, which puts the centre at 300.
TEST_F(RelationTest, StretchedAndCentredKeepsTheCentreOnTheParents) {
  auto o = Box(150, 0, 100, 10);  // centred in 400
  o->SetPivot(0.5f, 0);
  o->relations().Add(root.get(), RT::Center_Center);
  o->relations().Add(root.get(), RT::Width);
  root->SetSize(600, 300);
  EXPECT_FLOAT_EQ(o->width(), 300);
  EXPECT_FLOAT_EQ(o->x() + o->width() / 2, 300);
}

// The root does not change here; the owner resizes itself, and the point tied to the root has to
// stay where it was. Center_Center has its centre at 100 + 25 = 125, so a width of 60 needs x 95.
// Right_Right holds the edge at 150, so x becomes 90. With an anchored centre pivot x is the
// centre itself: the left edge is at 75, and holding it at width 60 puts x at 75 + 30 = 105.
TEST_F(RelationTest, TheOwnersOwnResizeKeepsItsTiedPointAndCountsTheMove) {
  struct Case {
    RT kind;
    Vector2 pivot;
    bool anchor;
    float x;  // after the owner grows by 10; the offset is x - 100
  } cases[] = {
      {RT::Left_Left, {0, 0}, false, 100},
      {RT::Center_Center, {0, 0}, false, 95},
      {RT::Right_Right, {0, 0}, false, 90},
      {RT::Left_Left, {0.5f, 0}, true, 105},  // anchored: it grew about its centre
      {RT::Center_Center, {0.5f, 0}, true, 100},
      {RT::Width, {0, 0}, false, 100},
  };
  for (const Case& c : cases) {
    auto o = Box(100, 0, 50, 10);
    o->SetPivot(c.pivot.x, c.pivot.y, c.anchor);
    o->relations().Add(root.get(), c.kind);
    o->SetSize(60, 10);
    EXPECT_FLOAT_EQ(o->x(), c.x) << RelationTypeName(c.kind);
    // The correction is booked as a relation move even though no target moved, so the offset
    // equals the distance from the starting x of 100.
    EXPECT_FLOAT_EQ(o->relationOffset.x, c.x - 100) << RelationTypeName(c.kind);
    o->Dispose();
  }
}

// The ties run a to b to c to g, each owner following the one before it, and g then passes its
// move to its members. Moving a alone must therefore reach m1 and m2.
TEST_F(RelationTest, OffsetsAddUpAlongAChainAndGroupMembersTakeTheirGroups) {
  auto a = Box(0, 0, 10, 10);
  auto b = Box(20, 0, 10, 10);
  auto c = Box(40, 0, 10, 10);
  auto g = UIObject::Make<UIGroup>();
  g->SetXY(60, 0);
  g->SetSize(40, 10);
  root->AddChild(g);
  auto m1 = Box(60, 0, 10, 10), m2 = Box(80, 0, 10, 10);
  m1->set_group(g.get());
  m2->set_group(g.get());
  // A value the group could not produce by itself, so the later checks can tell replacing from
  // adding: adding would give 22 in x and 7 in y.
  m2->relationOffset = {7, 7};  // replaced by the group's
  b->relations().Add(a.get(), RT::Left_Left);
  c->relations().Add(b.get(), RT::Right_Left);
  g->relations().Add(c.get(), RT::Left_Right);
  g->relations().Add(c.get(), RT::Top_Top);

  // Two separate moves, of 10 and then 5, show that the offset accumulates to 15 instead of
  // holding the last step.
  a->SetXY(10, 0);
  a->SetXY(15, 3);  // only x ties: y stays
  // The cast gives the braced list a single pointer type; with a UIGroup pointer among UIObject
  // pointers its element type could not be deduced.
  for (UIObject* o : {b.get(), c.get(), static_cast<UIObject*>(g.get())}) {
    EXPECT_FLOAT_EQ(o->relationOffset.x, 15) << o->name();
    EXPECT_FLOAT_EQ(o->relationOffset.y, 0);
  }
  EXPECT_FLOAT_EQ(c->x(), 55);
  EXPECT_FLOAT_EQ(g->x(), 75);
  // The group carried its members along, and they hold its offset.
  EXPECT_FLOAT_EQ(m1->x(), 75);
  EXPECT_FLOAT_EQ(m2->x(), 95);
  EXPECT_FLOAT_EQ(m1->relationOffset.x, 15);
  EXPECT_FLOAT_EQ(m2->relationOffset.x, 15);
  EXPECT_FLOAT_EQ(m2->relationOffset.y, 0);

  // The target's vertical move counts for the group's y tie only.
  c->SetXY(c->x(), 4);
  // c went from y 0 to 4, and g is tied to it by Top_Top as well as Left_Right, so g and its
  // members take the 4. b stays at 0 because a move runs from target to owner and b is c's target.
  EXPECT_FLOAT_EQ(g->relationOffset.y, 4);
  EXPECT_FLOAT_EQ(m1->relationOffset.y, 4);
  EXPECT_FLOAT_EQ(m1->y(), 4);
  EXPECT_FLOAT_EQ(b->relationOffset.y, 0);
}

TEST_F(RelationTest, AMemberTiedToItsGroupMovesOnceWithIt) {
  auto g = UIObject::Make<UIGroup>();
  g->SetSize(100, 100);
  root->AddChild(g);
  auto tied = Box(0, 0, 10, 10), loose = Box(20, 0, 10, 10);
  tied->set_group(g.get());
  loose->set_group(g.get());
  // Gives this member two reasons to move in x, its own relation and its group. If both applied, a
  // group move of 10 would put it at 20.
  tied->relations().Add(g.get(), RT::Left_Left);
  g->SetXY(10, 5);
  EXPECT_FLOAT_EQ(tied->x(), 10);  // by its relation only
  EXPECT_FLOAT_EQ(tied->y(), 5);  // by the group
  EXPECT_FLOAT_EQ(loose->x(), 30);  // carried by the group
  EXPECT_FLOAT_EQ(loose->y(), 5);
}

TEST_F(RelationTest, CyclesStopWhereTheyComeBack) {
  auto a = Box(0, 0, 10, 10), b = Box(20, 0, 10, 10), c = Box(40, 0, 10, 10);
  // With these three ties a follows b, b follows c and c follows a, so a move of a travels to c,
  // then b, and arrives back at a.
  a->relations().Add(b.get(), RT::Left_Left);
  b->relations().Add(c.get(), RT::Left_Left);
  c->relations().Add(a.get(), RT::Left_Left);
  // A second loop, for widths, in which a and b are each other's targets.
  a->relations().Add(b.get(), RT::Width);
  b->relations().Add(a.get(), RT::Width);

  a->SetXY(5, 0);
  // a must stay at 5; taking its own move back through b would make it 10.
  EXPECT_FLOAT_EQ(a->x(), 5);
  EXPECT_FLOAT_EQ(c->x(), 45);
  EXPECT_FLOAT_EQ(b->x(), 25);
  // Nothing stale is applied later: b's own move moves a by exactly that move.
  b->SetXY(35, 0);
  // b moved from 25 to 35, so a goes from 5 to 15. A larger step would mean that the move cut off
  // earlier had been kept and applied now.
  EXPECT_FLOAT_EQ(a->x(), 15);
  EXPECT_FLOAT_EQ(c->x(), 55);

  a->SetSize(20, 10);
  EXPECT_FLOAT_EQ(b->width(), 20);
  // The growth of 10 goes to b and must not come back, which would make a 30 wide.
  EXPECT_FLOAT_EQ(a->width(), 20);
}

TEST_F(RelationTest, ALongChainStopsWithoutGrowingTheStack) {
  std::vector<std::shared_ptr<UIObject>> chain{Box(0, 0, 1, 1)};
  // Each box is tied to the one before it, so a move of the first would have to pass through 1999
  // links to reach the last.
  for (int i = 1; i < 2000; ++i) {
    chain.push_back(Box(0, 0, 1, 1));
    chain[i]->relations().Add(chain[i - 1].get(), RT::Left_Left);
  }
  chain[0]->SetXY(1, 0);
  // The limit lies somewhere beyond the 50th link and before the last one; the test does not fix
  // the exact depth, so that can change between those bounds.
  EXPECT_FLOAT_EQ(chain[50]->x(), 1);
  EXPECT_FLOAT_EQ(chain.back()->x(), 0);
  // The far end did not take a stale move either.
  chain[0]->SetXY(2, 0);
  EXPECT_FLOAT_EQ(chain[50]->x(), 2);
  EXPECT_FLOAT_EQ(chain.back()->x(), 0);
}

TEST_F(RelationTest, DisposingEitherSideUnties) {
  auto target = Box(0, 0, 10, 10);
  auto owner = Box(20, 0, 10, 10);
  auto other = Box(40, 0, 10, 10);
  owner->relations().Add(target.get(), RT::Left_Left);
  other->relations().Add(target.get(), RT::Left_Left);
  // One of two owners on the same target goes first; the target's next move must skip it and still
  // reach the remaining owner, taking it from 20 to 25.
  other->Dispose();
  other.reset();
  target->SetXY(5, 0);
  EXPECT_FLOAT_EQ(owner->x(), 25);
  target->Dispose();
  target.reset();
  // The owner keeps the item of a disposed target, with a null target, so code that walks items()
  // has to expect null. ASSERT guards the indexing that follows.
  ASSERT_EQ(owner->relations().items().size(), 1u);
  EXPECT_EQ(owner->relations().items()[0]->target(), nullptr);
  owner->SetXY(0, 0);  // nothing to tell, nothing to follow

  // Removing the last kind drops the item and the tie.
  auto t2 = Box(0, 0, 10, 10);
  owner->relations().Add(t2.get(), RT::Left_Left);
  owner->relations().Add(t2.get(), RT::Left_Left);  // kept once
  // The kind was added twice but stored once, so a single Remove must clear it. Were it stored
  // twice, the tie would survive and the move of t2 would take the owner to x 50.
  owner->relations().Remove(t2.get(), RT::Left_Left);
  EXPECT_FALSE(owner->relations().Contains(t2.get()));
  t2->SetXY(50, 0);
  EXPECT_FLOAT_EQ(owner->x(), 0);
}

TEST_F(RelationTest, AHandlerDisposingTheOwnerMidStepIsSafe) {
  auto target = Box(0, 0, 10, 10);
  auto owner = Box(20, 0, 10, 10);
  owner->relations().Add(target.get(), RT::Left_Left);
  // The second tie leaves work to do after the first: the target moves on both axes, and the
  // handler disposes the owner as soon as its position changes.
  owner->relations().Add(target.get(), RT::Top_Top);
  // The handler captures a raw pointer because a shared one, stored in the owner's own event,
  // would keep the owner alive through itself.
  UIObject* raw = owner.get();
  owner->onPositionChanged.Add(EventCallback([raw](std::shared_ptr<EventContext>) { raw->Dispose(); }));
  owner.reset();  // the parent holds it until the handler disposes it
  target->SetXY(5, 5);
  // The target is the one child left, which shows that the handler ran and the owner was removed.
  EXPECT_EQ(root->numChildren(), 1);
}

// The empty target makes bar follow the panel that contains it, while tip names its sibling by id,
// n0, not by name. Together they form a chain from panel to bar to tip.
const char* kPackage = R"({"id": "rl", "name": "Rel", "items": [
  {"id": "c0", "type": "component", "name": "Panel", "width": 200, "height": 100, "children": [
     {"type": "graph", "id": "n0", "name": "bar", "x": 0, "y": 90, "width": 200, "height": 10,
      "relations": [{"target": "", "kinds": ["width", "bottom-bottom"]}]},
     {"type": "graph", "id": "n1", "name": "tip", "x": 150, "y": 0, "width": 10, "height": 10,
      "relations": [{"target": "n0", "kinds": ["right-right"]}]}]}]})";

TEST_F(RelationTest, PackageRelationsAreTiedWhenBuilt) {
  UIPackage::RemoveAllPackages();
  std::string err;
  ASSERT_NE(UIPackage::AddPackage(std::string_view(kPackage), "rel", nullptr, &err), nullptr) << err;
  auto panel = std::static_pointer_cast<UIComponent>(UIPackage::CreateObject("Rel", "Panel"));
  ASSERT_NE(panel, nullptr);
  // Grows the panel by 100 and 50, starting from the authored 200 x 100. The bar's width goes from
  // 200 to 300 and its y from 90 to 140, and tip follows the bar's right edge from 150 to 250.
  panel->SetSize(300, 150);
  UIObject* bar = panel->GetChild("bar");
  UIObject* tip = panel->GetChild("tip");
  EXPECT_FLOAT_EQ(bar->width(), 300);
  EXPECT_FLOAT_EQ(bar->y(), 140);
  EXPECT_FLOAT_EQ(bar->relationOffset.y, 0);  // a resize of the target counts no moves
  EXPECT_FLOAT_EQ(tip->x(), 250);             // the bar's right edge moved by 100
  UIPackage::RemoveAllPackages();

  const std::string bad = R"({"id": "rb", "name": "Bad", "items": [
    {"id": "c0", "type": "component", "name": "P", "children": [
       {"type": "graph", "id": "n0", "name": "g", "relations": [{"target": "", "kinds": ["left-middle"]}]}]}]})";
  // An unknown kind rejects the whole package instead of dropping one relation, and the message
  // has to quote the offending name.
  EXPECT_EQ(UIPackage::AddPackage(std::string_view(bad), "bad", nullptr, &err), nullptr);
  EXPECT_NE(err.find("unknown relation kind \"left-middle\""), std::string::npos) << err;
}

}  // namespace
