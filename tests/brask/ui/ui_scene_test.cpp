// Ray casts from a camera through the pointer, and the screen-capture switch.
#include <gtest/gtest.h>

#include "brask/ui/ui_root_scene.h"
#include "engine/core/collider.h"
#include "engine/fx/virtual_camera.h"
#include "engine/render/render_texture.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "tests/brask/ui/ui_fixture.h"

using namespace ui_test;

namespace {

struct SceneTest : UIFixture {
  std::shared_ptr<engine::GameObject> camGo, box, flat;
  engine::Camera* cam = nullptr;
  // An orthographic size of 5 makes the 100 pixel height cover 10 world units, so 10 pixels are
  // one unit and the screen centre (100, 50) is the world's x = 0, y = 0. The box lies straight
  // ahead of the camera, and the flat 2D box spans x from 5 to 7, clear of that line.
  void Setup3D() {
    engine.screen.width = 200;
    engine.screen.height = 100;
    camGo = engine::GameObject::Create("Cam");
    cam = camGo->AddComponent<engine::Camera>();
    cam->set_orthographic(true);
    cam->set_orthographicSize(5);
    camGo->transform()->set_position({0, 0, -10});
    box = engine::GameObject::Create("Box");
    box->transform()->set_position({0, 0, 5});
    box->AddComponent<engine::BoxCollider>()->size = {2, 2, 2};
    flat = engine::GameObject::Create("Flat");
    flat->transform()->set_position({6, 0, 0});
    flat->AddComponent<engine::BoxCollider2D>()->size = {2, 2};
  }
  // The position takes effect only when the engine reads its input, so a frame is stepped at once.
  // The coordinates are captured by value because the source stays installed for later frames.
  void Pointer(float x, float y) {
    engine.inputSource = [x, y](int64_t, engine::InputState& s) {
      s.touchSupported = false;
      s.touches.clear();
      s.mousePosition = {x, y, 0};
    };
    engine.Step(0.016f);
  }
};

TEST_F(SceneTest, RaysThroughThePointerHitTheNearestBoxes) {
  Start();
  Setup3D();
  Pointer(100, 50);  // the screen centre: straight at the box
  EXPECT_EQ(UIRootScene::GetRaycastObj(cam), box.get());
  const engine::Vector3 p = UIRootScene::GetRayCastPoint(cam);
  // The box is 2 deep and centred at z = 5, so the ray from z = -10 meets its near face at 5 - 1 =
  // 4.
  EXPECT_NEAR(p.z, 4, 1e-4);
  EXPECT_EQ(UIRootScene::Get2DRaycastObj(cam), nullptr);
  Pointer(160, 50);  // x = 6 in the world: the 2D box only
  EXPECT_EQ(UIRootScene::GetRaycastObj(cam), nullptr);
  EXPECT_EQ(UIRootScene::Get2DRaycastObj(cam), flat.get());
  // With the collider off, the same pointer position finds nothing, and the point query answers
  // with a default vector.
  box->GetComponent<engine::BoxCollider>()->set_enabled(false);
  Pointer(100, 50);
  EXPECT_EQ(UIRootScene::GetRaycastObj(cam), nullptr);
  EXPECT_EQ(UIRootScene::GetRayCastPoint(cam), engine::Vector3());
}

TEST_F(SceneTest, APointerOverUIHitsNothing) {
  Start();
  Setup3D();
  auto button = engine::ui::UIObject::Make<engine::ui::UIButton>();
  // The button covers the whole screen, so the pointer that hit the box in the test before is now
  // over UI.
  button->SetSize(200, 100);
  engine::ui::UIStage::inst().root()->AddChild(button);
  Pointer(100, 50);
  EXPECT_EQ(UIRootScene::GetRaycastObj(cam), nullptr);
  EXPECT_EQ(UIRootScene::Get2DRaycastObj(cam), nullptr);
  EXPECT_EQ(UIRootScene::GetRayCastPoint(cam), engine::Vector3());
}

TEST_F(SceneTest, TheCaptureSwitchShowsTheObjectAndAimsItsCamera) {
  Start();
  auto capture = engine::GameObject::Create("ScreenCapture");
  auto scene = engine::GameObject::Create("Scene");
  scene->transform()->SetParent(capture->transform(), false);
  auto* camera = scene->AddComponent<engine::Camera>();
  scene->AddComponent<engine::VirtualCameraBrain>();
  auto shot = engine::GameObject::Create("Shot");
  shot->AddComponent<engine::VirtualCamera>();
  shot->transform()->set_position({3, 4, 5});
  root->screenCaptureTrans = capture->transform();
  // Hidden at the start, so the active state seen after the first call must come from the switch.
  capture->SetActive(false);
  auto rt = engine::MakeObject<engine::render::RenderTexture>(8, 8);
  UIRootScene::UpdateScreenCaptureShowState(*root, true, rt.get());
  EXPECT_TRUE(capture->activeSelf());
  EXPECT_EQ(camera->targetTexture(), rt.get());
  // No frame has run since the call, so the camera can only have reached the virtual camera's
  // position if the switch updated the brain itself.
  EXPECT_EQ(scene->transform()->position(), (engine::Vector3{3, 4, 5})) << "the brain updated at once";
  UIRootScene::UpdateScreenCaptureShowState(*root, false, nullptr);
  EXPECT_FALSE(capture->activeSelf());
  // Hiding with a null texture leaves the camera's earlier target in place.
  EXPECT_EQ(camera->targetTexture(), rt.get());
}

}  // namespace
