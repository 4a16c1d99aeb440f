/*
 * Checks how transforms combine and how Euler angles are read. The fixture's parent is moved,
 * turned and scaled at once, so a step applied in the wrong order changes the result. The child
 * starts at the root with only a position, and the tests attach it with or without keeping its
 * world placement.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"

using namespace engine;

namespace {

// The tolerance is absolute and holds for each axis on its own.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct TransformTest : ::testing::Test {
  Engine engine;
  std::shared_ptr<GameObject> parent = GameObject::Create("parent");
  std::shared_ptr<GameObject> child = GameObject::Create("child");
  void SetUp() override {
    parent->transform()->set_localPosition({10, 0, 0});
    parent->transform()->set_localEulerAngles({0, 90, 0});
    parent->transform()->set_localScale({2, 2, 2});
    child->transform()->set_localPosition({1, 2, 3});
  }
};

}  // namespace

TEST_F(TransformTest, SetParentKeepingWorldPosition) {
  // Keeping the world placement means new local values: the position becomes (-1.5, 1, -4.5) and
  // the scale 0.5, which the parent's scale of 2 and yaw of 90 turn back into (1, 2, 3) and 1.
  child->transform()->SetParent(parent->transform(), true);
  ExpectNear(child->transform()->position(), {1, 2, 3});
  ExpectNear(child->transform()->lossyScale(), {1, 1, 1});
  EXPECT_LT(Quaternion::Angle(child->transform()->rotation(), Quaternion::identity()), 1e-2f);
  // Back to the root: still the same place.
  child->transform()->SetParent(nullptr, true);
  ExpectNear(child->transform()->localPosition(), {1, 2, 3});
}

TEST_F(TransformTest, SetParentKeepingLocalValues) {
  child->transform()->SetParent(parent->transform(), false);
  ExpectNear(child->transform()->localPosition(), {1, 2, 3});
  // Yaw 90 maps +X to -Z and +Z to +X; scale 2; then translate by (10,0,0).
  ExpectNear(child->transform()->position(), {10 + 6, 4, -2});
  ExpectNear(child->transform()->lossyScale(), {2, 2, 2});
}

TEST_F(TransformTest, PointRoundTrip) {
  child->transform()->SetParent(parent->transform(), false);
  child->transform()->set_localEulerAngles({30, 10, 45});
  Vector3 p{0.5f, -1, 7};
  // Goes out through the child's and the parent's transforms and back, so the inverse must undo
  // both in reverse order.
  ExpectNear(child->transform()->InverseTransformPoint(child->transform()->TransformPoint(p)), p);
}

TEST(Euler, RoundTripsAndOrder) {
  struct Case { Vector3 e; };
  for (Vector3 e : {Vector3{10, 20, 30}, Vector3{80, 0, 0}, Vector3{350, 45, 120}, Vector3{0, 270, 5}}) {
    Vector3 back = Quaternion::Euler(e).eulerAngles();
    // Different angles can describe the same rotation, so the rotations are compared first. The
    // angles themselves are compared next, which works because these inputs are already in the
    // form that eulerAngles returns.
    EXPECT_LT(Quaternion::Angle(Quaternion::Euler(back), Quaternion::Euler(e)), 1e-2f) << ToString(e);
    ExpectNear(back, e, 1e-2f);
  }
  // Z first, then X, then Y: rotating +Y by (90, 0, 90) gives -X first (Z), then stays on X axis.
  Vector3 v = Quaternion::Euler(90, 0, 90) * Vector3{0, 1, 0};
  ExpectNear(v, {-1, 0, 0});
  // Pure yaw: +Z turns to +X.
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), {1, 0, 0});
}

TEST_F(TransformTest, NoCycles) {
  child->transform()->SetParent(parent->transform());
  // This would make each the parent of the other, and a walk up to the root would never end. The
  // call is refused and the parent stays at the root.
  parent->transform()->SetParent(child->transform());
  EXPECT_EQ(parent->transform()->parent(), nullptr);
}

TEST_F(TransformTest, LastSetEulerIsKept) {
  child->transform()->set_localEulerAngles({0, 0, 400});
  // The hint keeps the angles as they were set, while localEulerAngles gives 400 - 360 = 40.
  EXPECT_EQ(child->transform()->localEulerAnglesHint(), (Vector3{0, 0, 400}));
  ExpectNear(child->transform()->localEulerAngles(), {0, 0, 40}, 1e-2f);
}
