// Groups scale, skew and turn their members about the group's centre; members switch pivots
// without moving; relation offsets pass down through groups.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

// Left edge of the drawn box: a pivot that is not the anchor keeps its point of the box fixed.
float Left(const UIObject& o) {
  // p is the pivot's distance from the left edge in unscaled pixels.
  const float p = o.pivot().x * o.width();
  // As an anchor, x() is the pivot point itself, so the edge lies p * scale to its left. Otherwise
  // x() is the unscaled left edge, and scaling about the pivot moves it: x 0, p 100, scale 2 gives
  // 0 + 100 * (1 - 2) = -100.
  return o.pivotAsAnchor() ? o.x() - p * o.scaleX() : o.x() + p * (1 - o.scaleX());
}

// Members are children of root, beside the group and not inside it; only set_group ties them to
// it. The group covers 200 x 100 from the origin, so its centre is (100, 50).
struct GroupTest : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<UIComponent> root;
  std::shared_ptr<UIGroup> group;
  void SetUp() override {
    UIStage::Reset();
    root = UIObject::Make<UIComponent>();
    group = UIObject::Make<UIGroup>();
    group->SetSize(200, 100);
    root->AddChild(group);
  }
  void TearDown() override { UIStage::Reset(); }
  // Position and size must be set before InitGroupFields, which works out the group pivot from
  // them. A null g gives an ungrouped object.
  std::shared_ptr<UIObject> Member(float x, float w, UIGroup* g) {
    auto m = UIObject::Make<UIGraph>();
    m->SetXY(x, 0);
    m->SetSize(w, 50);
    root->AddChild(m);
    m->set_group(g);
    m->InitGroupFields();
    return m;
  }
};

TEST_F(GroupTest, ScalingAGroupScalesMembersAboutItsCentre) {
  auto m = Member(0, 100, group.get());
  EXPECT_FLOAT_EQ(m->groupPivot.x, 1);  // the group's centre x = 100 is the member's right edge
  EXPECT_FLOAT_EQ(m->groupPivot.y, 1);
  EXPECT_FLOAT_EQ(m->groupPosition.x, 100);

  // The member switches to the group's centre as pivot; x() stays 0 because the pivot is no
  // anchor, and only the drawn edge moves.
  group->SetScale(2, 2);
  EXPECT_TRUE(m->isFromGroup);
  EXPECT_FLOAT_EQ(m->pivot().x, 1);
  EXPECT_FLOAT_EQ(m->x(), 0);
  EXPECT_FLOAT_EQ(m->scaleX(), 2);
  EXPECT_FLOAT_EQ(Left(*m), -100);

  // The member's own scale goes back to its own pivot first, keeping the box where it is.
  m->SetScale(3, 3);
  EXPECT_FALSE(m->isFromGroup);
  // With pivot 0 the left edge is x() itself, so x() takes over the drawn -100 before the new
  // scale applies.
  EXPECT_FLOAT_EQ(m->pivot().x, 0);
  EXPECT_FLOAT_EQ(m->x(), -100);
  EXPECT_FLOAT_EQ(m->scaleX(), 3);

  // The group adds its change to the member's own scale: 1.5 + (2.5 - 2) = 2, where multiplying
  // would give 1.875.
  m->SetScale(1.5f, 1.5f);
  group->SetScale(2.5f, 2.5f);  // a further 0.5
  EXPECT_FLOAT_EQ(m->scaleX(), 2);
}

TEST_F(GroupTest, PivotSwitchKeepsTheBoxInPlace) {
  struct Case {
    bool anchor;
    float scale, pivotX;
  } cases[] = {{false, 1, 0}, {false, 2, 0.5f}, {false, 0.5f, 1}, {true, 1, 0}, {true, 2, 0.25f}, {true, 3, 1}};
  for (const Case& c : cases) {
    auto m = Member(30, 80, group.get());
    m->SetPivot(c.pivotX, 0, c.anchor);
    // Repeated because Member ran it before this pivot and its anchor flag were set.
    m->InitGroupFields();
    m->SetScale(c.scale, c.scale);
    const float before = Left(*m);
    // True switches to the group's pivot, false back to the member's own; neither may move the
    // drawn box.
    m->ChangeProperty(true);
    EXPECT_FLOAT_EQ(Left(*m), before) << c.anchor << " " << c.scale << " " << c.pivotX;
    m->ChangeProperty(false);
    EXPECT_FLOAT_EQ(Left(*m), before);
    EXPECT_FLOAT_EQ(m->pivot().x, c.pivotX);
    EXPECT_EQ(m->pivotAsAnchor(), c.anchor);
  }
}

TEST_F(GroupTest, ZeroSizedMemberTakesTwiceItsPivot) {
  // Built by hand, since Member would give it a height of 50. With no size to divide by, the group
  // pivot is twice the own one: 2 * 0.5 = 1 and 2 * 0.25 = 0.5.
  auto m = UIObject::Make<UIGraph>();
  root->AddChild(m);
  m->SetPivot(0.5f, 0.25f);
  m->set_group(group.get());
  m->InitGroupFields();
  EXPECT_FLOAT_EQ(m->groupPivot.x, 1);
  EXPECT_FLOAT_EQ(m->groupPivot.y, 0.5f);
}

TEST_F(GroupTest, RotationAndSkewGoToMembersAndThroughNestedGroups) {
  auto m = Member(0, 100, group.get());
  auto inner = UIObject::Make<UIGroup>();
  root->AddChild(inner);
  inner->set_group(group.get());
  inner->InitGroupFields();
  // A member of inner only, so the group's changes can reach it only through inner.
  auto deep = Member(50, 20, inner.get());

  group->SetRotationZ(30);
  EXPECT_FLOAT_EQ(m->rotation(), 30);
  EXPECT_FLOAT_EQ(deep->rotation(), 30);
  EXPECT_FLOAT_EQ(group->rotation(), 30);
  EXPECT_FLOAT_EQ(group->displayObject()->transform()->localEulerAngles().z, 0);  // never turns
  EXPECT_FLOAT_EQ(m->displayObject()->transform()->localEulerAngles().z, 330);  // -30, normalised
  group->SetRotationX(10);
  EXPECT_FLOAT_EQ(deep->rotationX(), 10);

  group->SetSkew(5, 0);
  EXPECT_FLOAT_EQ(m->skew().x, 5);
  EXPECT_FLOAT_EQ(deep->skew().x, 5);
  group->SetScale(2, 2);
  EXPECT_FLOAT_EQ(deep->scaleX(), 2);
  EXPECT_FLOAT_EQ(inner->scaleX(), 2);
}

TEST_F(GroupTest, GroupedInItselfStopsAtTheGuards) {
  group->set_group(group.get());
  group->SetScale(2, 2);
  group->SetRotationZ(15);
  // Nothing is checked for this call except that it returns: a group that is its own member would
  // otherwise recurse without end.
  group->InitOwnerRelationOffset(1, 2);
  EXPECT_FLOAT_EQ(group->scaleX(), 2);
  EXPECT_FLOAT_EQ(group->rotation(), 15);
}

TEST_F(GroupTest, RelationOffsetPassesDownThroughGroups) {
  auto m = Member(0, 100, group.get());
  auto inner = UIObject::Make<UIGroup>();
  root->AddChild(inner);
  // InitGroupFields is not run on inner here: the offset needs only the group link.
  inner->set_group(group.get());
  auto deep = Member(50, 20, inner.get());
  // Same parent but no group, so its offset has to stay 0.
  auto outside = Member(0, 10, nullptr);
  m->relationOffset = {7, 7};  // replaced, not added to
  group->InitOwnerRelationOffset(3, -4);
  for (UIObject* o : {static_cast<UIObject*>(group.get()), m.get(), static_cast<UIObject*>(inner.get()), deep.get()}) {
    EXPECT_FLOAT_EQ(o->relationOffset.x, 3);
    EXPECT_FLOAT_EQ(o->relationOffset.y, -4);
  }
  EXPECT_FLOAT_EQ(outside->relationOffset.x, 0);
  auto orphan = UIObject::Make<UIGroup>();  // no parent: no members
  orphan->InitOwnerRelationOffset(1, 1);
  EXPECT_FLOAT_EQ(orphan->relationOffset.x, 1);
}

}  // namespace

// SetRotationXYZ leaves the objects exactly as the three one-axis setters would: UI fields and
// transforms, for a plain object with a pivot, a group passing the turn to its members, and a
// member turned on its own after its group (its pivot switches back first) or as by its group
// (its pivot stays at the group's centre).
TEST_F(GroupTest, OneCallRotationLeavesWhatTheThreeSettersLeave) {
  struct Case {
    const char* what;
    bool onGroup, groupFirst, pivoted, fromGroup;
  } cases[] = {
      {"plain object with a pivot", false, false, true, false},
      {"group with members", true, false, false, false},
      {"member after its group turned", false, true, false, false},
      {"member after its group turned, as by its group", false, true, false, true},
  };
  // Every float the turn can change, in one list.
  auto snapshot = [](const std::vector<std::shared_ptr<UIObject>>& objects) {
    std::vector<float> out;
    for (const auto& o : objects) {
      const engine::Transform* t = o->displayObject()->transform();
      const engine::Quaternion q = t->localRotation();
      const engine::Vector3 p = t->localPosition(), s = t->localScale();
      for (float f : {o->x(), o->y(), o->pivot().x, o->pivot().y, o->rotationX(), o->rotationY(), o->rotation(),
                      o->isFromGroup ? 1.0f : 0.0f, q.x, q.y, q.z, q.w, p.x, p.y, p.z, s.x, s.y, s.z})
        out.push_back(f);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> results[2];
    for (int way = 0; way < 2; ++way) {
      SetUp();
      auto a = Member(0, 100, group.get()), b = Member(120, 60, group.get());
      if (c.pivoted) a->SetPivot(0.5f, 0.25f);
      a->SetScale(1.5f, 2);
      if (c.groupFirst) group->SetRotationZ(20);
      UIObject& turned = c.onGroup ? static_cast<UIObject&>(*group) : *a;
      for (engine::Vector3 r : {engine::Vector3(10, 0, 45), engine::Vector3(10, 33, -70), engine::Vector3(0, 0, 0)}) {
        if (way == 0) {
          turned.SetRotationX(r.x, c.fromGroup);
          turned.SetRotationY(r.y, c.fromGroup);
          turned.SetRotationZ(r.z, c.fromGroup);
        } else {
          turned.SetRotationXYZ(r.x, r.y, r.z, c.fromGroup);
        }
        const auto s = snapshot({a, b, group});
        results[way].insert(results[way].end(), s.begin(), s.end());
      }
      TearDown();
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i)
      EXPECT_EQ(std::bit_cast<uint32_t>(results[0][i]), std::bit_cast<uint32_t>(results[1][i])) << "value " << i;
  }
}
