/*
 * Drives GoUtil's static helpers over small engine hierarchies and checks the resulting transforms
 * and lookups. One fixture holds a parent and a child whose world and local coordinates differ, so
 * a helper that mixes up the two spaces gives a wrong number. The other builds name trees for
 * GetTransform. Each fixture owns an Engine, declared before the objects so that it is constructed
 * first and destroyed last. Helpers are called through both GameObject and Transform pointers, and
 * with null or destroyed ones, which must be ignored.
 */
#include "brask/core/go_util.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using Wexa::Brask::GoUtil;

namespace {

// Values that went through the parent's rotation carry float rounding, so they are compared within
// 1e-4. Values stored directly as local ones are compared exactly in the tests.
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// A parent moved, turned and scaled, so that world and local coordinates differ.
struct GoUtilFixture : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<GameObject> parent = GameObject::Create("parent");
  std::shared_ptr<GameObject> child = GameObject::Create("child");
  void SetUp() override {
    parent->transform()->set_position({10, 0, 0});
    parent->transform()->set_eulerAngles({0, 90, 0});
    // With false the child keeps its local values instead of its world placement; the local
    // position is then set explicitly below.
    child->transform()->SetParent(parent->transform(), false);
    child->transform()->set_localPosition({1, 2, 3});
  }
};

TEST_F(GoUtilFixture, PositionsInWorldOrLocalCoordinates) {
  GoUtil::SetPosition(child.get(), 4, 5, 6, false);
  EXPECT_EQ(child->transform()->localPosition(), Vector3(4, 5, 6));
  GoUtil::SetPosition(child->transform(), Vector3{4, 5, 6}, true);
  ExpectNear(child->transform()->position(), {4, 5, 6});
  // Setting one world axis must keep the other two: (4, 5, 6) becomes (4, 9, 6), although the
  // parent's turn maps a world axis onto a different local one.
  GoUtil::SetY(child.get(), 9, true);
  ExpectNear(child->transform()->position(), {4, 9, 6});
  GoUtil::SetX(child->transform(), 7, false);
  GoUtil::SetZ(child->transform(), 8, false);
  Vector3 local = child->transform()->localPosition();
  EXPECT_FLOAT_EQ(local.x, 7);
  EXPECT_FLOAT_EQ(local.z, 8);
  GoUtil::ResetPosition(child.get(), true);
  ExpectNear(child->transform()->position(), {0, 0, 0});
  GoUtil::ResetPosition(child->transform(), false);
  EXPECT_EQ(child->transform()->localPosition(), Vector3(0, 0, 0));
}

TEST_F(GoUtilFixture, RotationsAndScales) {
  GoUtil::SetEulerAngles(child.get(), 0, 30, 0, false);
  ExpectNear(child->transform()->localEulerAngles(), {0, 30, 0});
  GoUtil::SetEulerAngles(child->transform(), Vector3{0, 45, 0}, true);
  ExpectNear(child->transform()->eulerAngles(), {0, 45, 0});
  GoUtil::ResetEulerAngles(child.get(), true);
  ExpectNear(child->transform()->eulerAngles(), {0, 0, 0});
  // World rotation zero under a parent turned by 90 degrees needs a local turn of -90, which is
  // reported as 270.
  ExpectNear(child->transform()->localEulerAngles(), {0, 270, 0});
  GoUtil::SetScale(child.get(), 2, 3, 4);
  EXPECT_EQ(child->transform()->localScale(), Vector3(2, 3, 4));
  GoUtil::ResetScale(child->transform());
  EXPECT_EQ(child->transform()->localScale(), Vector3(1, 1, 1));
}

TEST_F(GoUtilFixture, InitTransformKeepsTheScale) {
  // Position, rotation and scale all start away from their defaults, so the checks tell the two
  // that are reset from the one that is kept.
  child->transform()->set_localEulerAngles({10, 20, 30});
  child->transform()->set_localScale({2, 2, 2});
  GoUtil::initTransform(child.get());
  EXPECT_EQ(child->transform()->localPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(child->transform()->localRotation(), Quaternion::identity());
  EXPECT_EQ(child->transform()->localScale(), Vector3(2, 2, 2));
}

TEST_F(GoUtilFixture, SetParentKeepsTheWorldPlacementOnlyWhenAsked) {
  auto other = GameObject::Create("other");
  other->transform()->set_position({0, 5, 0});
  Vector3 world = child->transform()->position();
  GoUtil::SetParent(child.get(), other.get(), true);
  EXPECT_EQ(child->transform()->parent(), other->transform());
  // The new parent is only shifted by (0, 5, 0), so keeping the world position leaves the local
  // one at world - (0, 5, 0).
  ExpectNear(child->transform()->position(), world);
  GoUtil::SetParent(child.get(), parent->transform(), false);
  EXPECT_EQ(child->transform()->parent(), parent->transform());
  // Moving back with false carries that local position over unchanged, which is why it is still
  // the value worked out under the other parent.
  ExpectNear(child->transform()->localPosition(), world - Vector3(0, 5, 0));
}

TEST_F(GoUtilFixture, SetParentWithANoneOrDestroyedParentDoesNothing) {
  auto gone = GameObject::Create("gone");
  // The transform is fetched before the destruction, and the shared_ptr keeps the C++ object
  // allocated afterwards, so the helpers get a non-null pointer to an object the engine counts as
  // destroyed.
  Transform* goneTransform = gone->transform();
  GameObject::DestroyImmediate(gone.get());
  GoUtil::SetParent(child.get(), gone.get(), true);
  GoUtil::SetParent(child.get(), goneTransform, false);
  GoUtil::SetParent(child.get(), static_cast<GameObject*>(nullptr), true);
  EXPECT_EQ(child->transform()->parent(), parent->transform());
  EXPECT_EQ(child->transform()->localPosition(), Vector3(1, 2, 3));
}

TEST_F(GoUtilFixture, NoneOrDestroyedObjectsAreLeftAlone) {
  auto gone = GameObject::Create("gone");
  Transform* t = gone->transform();
  GameObject::DestroyImmediate(gone.get());
  GoUtil::SetPosition(gone.get(), 1, 2, 3, true);
  GoUtil::SetX(t, 1, false);
  GoUtil::SetEulerAngles(gone.get(), 1, 2, 3, true);
  GoUtil::SetScale(t, 2, 2, 2);
  GoUtil::initTransform(gone.get());
  GoUtil::setActive(t, false);
  GoUtil::SetParent(gone.get(), parent.get(), true);
  // Even a search for the object's own name finds nothing once it is destroyed.
  EXPECT_EQ(GoUtil::GetTransform(gone.get(), "gone"), nullptr);
  GoUtil::SetPosition(static_cast<GameObject*>(nullptr), 1, 2, 3, true);
  GoUtil::ResetScale(static_cast<Transform*>(nullptr));
  // The values passed above differ from these defaults, so any setter that had written through the
  // destroyed transform would show here.
  EXPECT_EQ(t->localPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(t->localScale(), Vector3(1, 1, 1));
}

TEST_F(GoUtilFixture, SetActiveSwitchesTheTransformsObject) {
  GoUtil::setActive(child->transform(), false);
  EXPECT_FALSE(child->activeSelf());
  GoUtil::setActive(child->transform(), true);
  EXPECT_TRUE(child->activeSelf());
}

// root -> a -> (x, hidden -> x), b -> x : depth-first, active only.
struct GetTransformFixture : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<GameObject> root = GameObject::Create("root");
  // Adds a named child and returns a raw pointer. The local shared_ptr ends with the call, so the
  // tests depend on the hierarchy keeping the object alive.
  Transform* Add(Transform* parent, const char* name) {
    auto g = GameObject::Create(name);
    g->transform()->SetParent(parent, false);
    return g->transform();
  }
};

TEST_F(GetTransformFixture, FindsSelfFirstThenDescendantsDepthFirstAmongActiveObjects) {
  Transform* a = Add(root->transform(), "a");
  // This branch comes before a's direct child "x", so a search that entered inactive objects would
  // return hiddenX instead of ax.
  Transform* hidden = Add(a, "hidden");
  Transform* hiddenX = Add(hidden, "x");
  Transform* b = Add(root->transform(), "b");
  Transform* bx = Add(b, "x");
  Transform* ax = Add(a, "x");
  hidden->gameObject()->SetActive(false);

  EXPECT_EQ(GoUtil::GetTransform(root.get(), "root"), root->transform());
  EXPECT_EQ(GoUtil::GetTransform(root.get(), "x"), ax);  // a's subtree comes before b
  EXPECT_EQ(GoUtil::GetTransform(root.get(), "hidden"), nullptr);
  EXPECT_EQ(GoUtil::GetTransform(b->gameObject(), "x"), bx);
  // Names are matched with case, and an empty name matches none of these objects.
  EXPECT_EQ(GoUtil::GetTransform(root.get(), "X"), nullptr);
  EXPECT_EQ(GoUtil::GetTransform(root.get(), ""), nullptr);
  ax->gameObject()->SetActive(false);
  EXPECT_EQ(GoUtil::GetTransform(root.get(), "x"), bx);
  // An inactive start object ends the search at once, even when its own name is asked for.
  root->SetActive(false);
  EXPECT_EQ(GoUtil::GetTransform(root.get(), "root"), nullptr);
  (void)hiddenX;
}

TEST_F(GetTransformFixture, WalksAChainDeeperThanTheStackAllows) {
  // Each new object takes the chain so far, so building it costs no walk.
  std::shared_ptr<GameObject> top = GameObject::Create("bottom");
  Transform* bottom = top->transform();
  // The chain ends up 50,000 objects above "bottom", deep enough that one call frame per level
  // could exhaust the stack.
  for (int i = 0; i < 50000; ++i) {
    auto g = GameObject::Create("n");
    top->transform()->SetParent(g->transform(), false);
    top = g;
  }
  top->transform()->SetParent(root->transform(), false);
  EXPECT_EQ(GoUtil::GetTransform(root.get(), "bottom"), bottom);
  // A miss has to visit the whole chain, so this covers the full walk without an early hit.
  EXPECT_EQ(GoUtil::GetTransform(root.get(), "none"), nullptr);
}

}  // namespace
