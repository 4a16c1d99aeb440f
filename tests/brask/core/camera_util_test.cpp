/*
 * Checks the camera helpers against a live engine: layer masks, view corners, placement, the dolly
 * lookup and camera stacking. Tests that need scene objects use a fixture with its own engine, so
 * objects do not carry over between tests. Expected corners are worked out by hand from the field
 * of view, the aspect and the distance.
 */
#include "brask/core/camera_util.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"

using engine::Camera;
using engine::CameraRenderType;
using engine::GameObject;
using engine::Vector3;
using Wexa::Brask::CameraUtil;

namespace {

// Layers wrap modulo 32: 37 lands on bit 5 together with 5, so {0, 5, 37} gives 0x21, and -1 lands
// on bit 31. Repeats are combined by OR and not added, so {3, 3} stays 8.
TEST(CameraUtilTest, CullingMaskSetsTheLowFiveBitsOfEveryLayer) {
  struct Case {
    std::vector<int32_t> layers;
    uint32_t mask;
  } cases[] = {
      {{}, 0u}, {{0, 5, 37}, 0x21u}, {{31}, 0x80000000u}, {{32}, 1u}, {{-1}, 0x80000000u}, {{3, 3}, 8u},
  };
  for (const Case& c : cases) EXPECT_EQ(CameraUtil::CalcCullingMask(c.layers), c.mask) << c.layers.size();
}

struct CameraFixture : ::testing::Test {
  engine::Engine engine;
  // The returned pointer outlives the temporary handle from Create, so the tests rely on the
  // object staying alive without it.
  Camera* Make(const char* name) { return GameObject::Create(name)->AddComponent<Camera>(); }
};

TEST_F(CameraFixture, ViewCornersUseThe32BitDegreeFactorAndComeInOrder) {
  Camera* cam = Make("cam");
  cam->transform()->set_position({1, 2, 3});
  cam->set_fieldOfView(60);
  cam->set_aspect(2);
  auto c = CameraUtil::getCameraFovPositionByDistance(cam, 10);
  // Follows the precision step by step: the angle in float, the tangent in double, then back to
  // float. The corners are compared exactly, so another order could differ in the last bit. Half
  // of 60 degrees gives 0.57735, times 10.
  const float h = static_cast<float>(std::tan(static_cast<double>(60.0f * 0.5f * 0.017453292f))) * 10.0f;
  const float w = h * 2;
  EXPECT_EQ(c[0], Vector3(1 - w, 2 + h, 13));  // top left
  EXPECT_EQ(c[1], Vector3(1 + w, 2 + h, 13));  // top right
  EXPECT_EQ(c[2], Vector3(1 - w, 2 - h, 13));  // bottom left
  EXPECT_EQ(c[3], Vector3(1 + w, 2 - h, 13));  // bottom right
  EXPECT_NEAR(h, 5.7735f, 1e-3f);
}

TEST_F(CameraFixture, ViewCornersFollowTheCamerasRotation) {
  Camera* cam = Make("cam");
  cam->set_fieldOfView(90);
  cam->set_aspect(1);
  CameraUtil::SetRotation(cam, 0, 90, 0);  // forward +x, right -z
  auto c = CameraUtil::getCameraFovPositionByDistance(cam, 1);
  // At 90 degrees and distance 1 the half height is 1, and so is the half width. Top left is
  // forward (1, 0, 0) plus up, minus right (0, 0, -1), which gives (1, 1, 1).
  Vector3 want[] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c[i].x, want[i].x, 1e-5f) << i;
    EXPECT_NEAR(c[i].y, want[i].y, 1e-5f) << i;
    EXPECT_NEAR(c[i].z, want[i].z, 1e-5f) << i;
  }
}

TEST_F(CameraFixture, PlacementIsLocalExceptTheRotationWhichIsWorld) {
  auto parent = GameObject::Create("rig");
  parent->transform()->set_position({5, 0, 0});
  parent->transform()->set_eulerAngles({0, 30, 0});
  Camera* cam = Make("cam");
  cam->transform()->SetParent(parent->transform(), false);
  CameraUtil::SetPosition(cam, 1, 2, 3);
  CameraUtil::SetRotation(cam, 10, 0, 0);
  CameraUtil::SetScale(cam, 2, 2, 2);
  EXPECT_EQ(cam->transform()->localPosition(), Vector3(1, 2, 3));
  Vector3 e = cam->transform()->eulerAngles();
  EXPECT_NEAR(e.x, 10, 1e-3f);
  // The parent is turned by 30 degrees about y. A rotation applied locally would leave about 30
  // here, while a world rotation gives 0.
  EXPECT_NEAR(e.y, 0, 1e-3f);
  EXPECT_EQ(cam->transform()->localScale(), Vector3(2, 2, 2));
  CameraUtil::SetPosition(nullptr, 1, 1, 1);  // nothing to place
}

TEST_F(CameraFixture, TheDollyBodyIsFoundOnlyForItsOwnType) {
  auto go = GameObject::Create("vcam");
  EXPECT_EQ(CameraUtil::GetCameraComponent(go.get(), engine::TrackedDolly::StaticType()), nullptr);
  auto* vcam = go->AddComponent<engine::VirtualCamera>();
  EXPECT_EQ(CameraUtil::GetCameraComponent(go.get(), engine::TrackedDolly::StaticType()), nullptr);
  auto* dolly = vcam->SetBody<engine::TrackedDolly>();
  EXPECT_EQ(CameraUtil::GetCameraComponent(go.get(), engine::TrackedDolly::StaticType()), dolly);
  // With the dolly in place, asking for another type still finds nothing, so the requested type
  // has to be the dolly's own.
  EXPECT_EQ(CameraUtil::GetCameraComponent(go.get(), engine::VirtualCameraComponent::StaticType()), nullptr);
  EXPECT_EQ(CameraUtil::GetCameraComponent(go.get(), engine::Camera::StaticType()), nullptr);
  EXPECT_EQ(CameraUtil::GetCameraComponent(nullptr, engine::TrackedDolly::StaticType()), nullptr);
}

TEST_F(CameraFixture, StackCamerasBecomeOverlaysAndAreAddedOnce) {
  Camera* base = Make("base");
  Camera* ui = Make("ui");
  CameraUtil::addStackCamera(base, ui);
  // The repeated call must leave one entry in the stack, which the comparison with a single camera
  // below confirms.
  CameraUtil::addStackCamera(base, ui);
  EXPECT_EQ(ui->GetAdditionalCameraData()->renderType(), CameraRenderType::Overlay);
  EXPECT_EQ(base->GetAdditionalCameraData()->renderType(), CameraRenderType::Base);
  EXPECT_EQ(base->GetAdditionalCameraData()->cameraStack(), (std::vector<Camera*>{ui}));
  Camera* other = Make("other");
  CameraUtil::addStackCamera(base, nullptr);
  CameraUtil::addStackCamera(nullptr, other);
  // Looks for the component itself, so data attached to the camera by the call without a base
  // would be noticed.
  EXPECT_EQ(other->gameObject()->GetComponent<engine::AdditionalCameraData>(), nullptr);
  EXPECT_EQ(base->GetAdditionalCameraData()->cameraStack().size(), 1u);
}

}  // namespace
