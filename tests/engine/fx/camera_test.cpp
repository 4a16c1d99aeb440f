// The cameras live in engine/core; their tests sit with the other view models.
#include "engine/core/camera.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"

using engine::Camera;
using engine::GameObject;
using engine::Vector3;

namespace {

void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

struct CameraModelFixture : ::testing::Test {
  engine::Engine engine;
  // gtest builds a new fixture for each test, so each starts with its own engine and an aspect of
  // 200 / 100 = 2.
  void SetUp() override { engine::Screen::SetResolution(200, 100); }
  Camera* Make(const char* name, const char* tag = "Untagged") {
    auto g = GameObject::Create(name);
    g->set_tag(tag);
    // g is dropped on return; the scene keeps the game object, and so the returned camera, alive.
    return g->AddComponent<Camera>();
  }
};

TEST_F(CameraModelFixture, MainIsTheFirstEnabledCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  Make("ui");
  Camera* off = Make("off", "MainCamera");
  off->set_enabled(false);
  Camera* hidden = Make("hidden", "MainCamera");
  hidden->gameObject()->SetActive(false);
  Camera* main = Make("main", "MainCamera");
  Make("second", "MainCamera");
  EXPECT_EQ(Camera::main(), main);
  // Counted are ui, main and second; the disabled camera and the one on an inactive object are
  // left out.
  EXPECT_EQ(Camera::allCameras().size(), 3u);
  GameObject::DestroyImmediate(main->gameObject());
  EXPECT_EQ(Camera::main()->gameObject()->name(), "second");
}

TEST_F(CameraModelFixture, AspectFollowsTheScreenUntilSet) {
  Camera* c = Make("c");
  EXPECT_FLOAT_EQ(c->aspect(), 2.0f);
  c->set_aspect(0.5f);
  // The resize would make the aspect 1, but the set value of 0.5 holds until ResetAspect hands
  // control back to the screen.
  engine::Screen::SetResolution(100, 100);
  EXPECT_FLOAT_EQ(c->aspect(), 0.5f);
  c->ResetAspect();
  EXPECT_FLOAT_EQ(c->aspect(), 1.0f);
}

TEST_F(CameraModelFixture, PerspectiveRaysStartOnTheNearPlaneThroughThePoint) {
  Camera* c = Make("c");
  c->transform()->set_position({0, 1, 0});
  c->set_fieldOfView(90);
  c->set_nearClipPlane(1);
  engine::Ray centre = c->ScreenPointToRay({100, 50, 0});
  // The screen centre looks straight ahead, so the ray starts one near distance along +z from the
  // camera at (0, 1, 0).
  ExpectNear(centre.origin, {0, 1, 1});
  ExpectNear(centre.direction, {0, 0, 1});
  // Top right corner: tan(45) = 1 up, aspect 2 to the right.
  engine::Ray corner = c->ScreenPointToRay({200, 100, 0});
  ExpectNear(corner.origin, {2, 2, 1});
  // The direction runs from the camera position through the ray's origin: (2, 2, 1) - (0, 1, 0) =
  // (2, 1, 1).
  ExpectNear(corner.direction, Vector3(2, 1, 1).normalized());
}

TEST_F(CameraModelFixture, OrthographicRaysAreParallel) {
  Camera* c = Make("c");
  c->set_orthographic(true);
  c->set_orthographicSize(5);
  c->transform()->set_eulerAngles({0, 90, 0});
  // The half-width is the size 5 times the aspect 2. The turn of 90 degrees about y maps forward
  // to +x, where the expected 0.3 is the near distance, which this test leaves at its default.
  engine::Ray r = c->ScreenPointToRay({0, 0, 0});
  ExpectNear(r.direction, {1, 0, 0});
  // Bottom left: 10 to the left (right is -z, so +z) and 5 down, on the near plane.
  ExpectNear(r.origin, {0.3f, -5, 10});
}

TEST_F(CameraModelFixture, StacksHoldLiveCamerasAndClonesKeepSettings) {
  Camera* base = Make("base");
  Camera* overlay = Make("overlay");
  auto* data = base->GetAdditionalCameraData();
  EXPECT_EQ(base->GetAdditionalCameraData(), data);
  data->AddToStack(overlay);
  data->set_renderPostProcessing(true);
  EXPECT_TRUE(data->StackContains(overlay));
  base->set_depth(-2);
  base->set_cameraType(engine::CameraType::SceneView);
  // The cameras only refer to the target, so tex must stay held until the reset at the end, which
  // makes the clone's reference read as null.
  auto tex = GameObject::CreateTemplate("target");
  base->set_targetTexture(tex.get());
  auto copy = GameObject::Instantiate(*base->gameObject());
  Camera* cc = copy->GetComponent<Camera>();
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(cc->depth(), -2);
  EXPECT_EQ(cc->cameraType(), engine::CameraType::SceneView);
  EXPECT_EQ(cc->targetTexture(), tex.get());
  EXPECT_TRUE(copy->GetComponent<engine::AdditionalCameraData>()->renderPostProcessing());
  // Destroying the overlay is enough to take it off the stack; no removal call is made.
  GameObject::DestroyImmediate(overlay->gameObject());
  EXPECT_TRUE(data->cameraStack().empty());
  tex.reset();
  EXPECT_EQ(cc->targetTexture(), nullptr);
}

}  // namespace
