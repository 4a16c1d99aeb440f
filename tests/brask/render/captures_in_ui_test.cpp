// Scripts ask for the captures and show them in a loader of the UI: the loader's texture holds the
// rendered pixels, shares the capture texture with the framework, and lets go of it cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "brask/bindings.h"
#include "brask/render/custom_renderer.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_widgets.h"
#include "tests/brask/render/frame_fixture.h"
#include "tests/support/png_out.h"

using namespace render_test;
using engine::ui::UILoader;

namespace {

struct ScriptedCapture : Frame {
  std::unique_ptr<engine::script::LuaEnv> env;
  std::shared_ptr<UILoader> loader;
  engine::Camera* sceneCamera = nullptr;

  void SetUp() override {
    Frame::SetUp();
    RegisterFrameworkBindings();
    sceneCamera = AddUIRoot();
    loader = engine::ui::UIObject::Make<UILoader>();
    loader->set_name("capture");
    engine::ui::Root::inst()->AddChild(loader);
    env = std::make_unique<engine::script::LuaEnv>();
    Run(R"(
      P = CS.Wexa.Brask.PostProcessManager
      loader = CS.Engine.UI.Root.inst:GetChild("capture")
    )");
  }
  void TearDown() override {
    env.reset();
    Frame::TearDown();
  }
  void Run(const char* chunk) { env->DoString(chunk, "test"); }
  RenderTexture* Shown() const {
    return loader->texture() ? dynamic_cast<RenderTexture*>(loader->texture()->nativeTexture()) : nullptr;
  }
};

TEST_F(ScriptedCapture, ARequestedBlurredFrameIsShownInTheLoaderUntilTheScriptDestroysIt) {
  Run("P.StartCaptureFrame()");
  engine.Step(0.016f);
  Run("assert(not P.captureFrame); P.ShowFrame(loader)");
  RenderTexture* shown = Shown();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown, PostProcessManager::texture().get());
  EXPECT_EQ(loader->texture()->uvRect(), (engine::Rect{0, 0, 1, 1}));
  EXPECT_LE(WorstDifferenceFromTheBlurredKnownImage(*shown), 1.0 / 255 + 1e-6);
  brask_test::SavePng(*shown, "ui_loader_blurred_frame");
  Run("assert(loader.texture.width == 64 and loader.texture.height == 36)");

  // A second loader shows the same wrapper; one letting go leaves the other showing it.
  auto other = engine::ui::UIObject::Make<UILoader>();
  PostProcessManager::ShowFrame(other.get());
  other->Dispose();
  EXPECT_EQ(Shown(), PostProcessManager::texture().get());

  // Destroying the frame texture empties the loader's wrapper; the texture goes with its last share.
  std::weak_ptr<RenderTexture> texture = PostProcessManager::texture();
  Run("P.DestroyFrameTexture()");
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_TRUE(texture.expired());
  loader->Dispose();
  engine.Step(0.016f);

  // The next request makes a new texture, at the UI's logical size.
  engine::ui::UIContentScaler* scaler = engine::ui::UIStage::inst().contentScaler();
  scaler->constantScaleFactor = 2;
  scaler->ApplyChange();
  Run("P.StartCaptureFrame()");
  engine.Step(0.016f);
  ASSERT_TRUE(PostProcessManager::texture());
  EXPECT_EQ(PostProcessManager::texture()->width(), 32);
  EXPECT_EQ(PostProcessManager::texture()->height(), 18);
}

TEST_F(ScriptedCapture, TheScreenCaptureRendersTheSceneCameraIntoTheLoadersTexture) {
  // The capture camera draws the known image flipped, so it differs from the main camera's.
  pipeline().renderer().sceneDrawer = [this](const engine::render::CameraData& c, RenderTexture& t) {
    const bool capture = c.camera == sceneCamera;
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) t.SetPixel(x, y, Known(capture ? t.width() - 1 - x : x, y, t.width(), t.height()));
  };
  Run("P.StartScreenCapture()");
  EXPECT_TRUE(sceneCamera->gameObject()->activeInHierarchy());
  engine.Step(0.016f);
  Run("P.ShowScreenCapture(loader, {0, 0, 32, 18})");
  RenderTexture* shown = Shown();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown, PostProcessManager::screenCaptureTexture().get());
  ASSERT_EQ(shown->width(), 32);
  ASSERT_EQ(shown->height(), 18);
  EXPECT_EQ(loader->texture()->uvRect(), (engine::Rect{0, 0, 0.5f, 0.5f}));
  Run("assert(loader.shader == 'UI/Image Linear')");
  EXPECT_EQ(loader->shader, engine::ui::ShaderConfig::imageLinearShader);
  double worst = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 32; ++x) {
      Color want = Known(31 - x, y, 32, 18), got = shown->GetPixel(x, y);
      worst = std::max({worst, static_cast<double>(std::fabs(got.r - want.r)), static_cast<double>(std::fabs(got.g - want.g)),
                        static_cast<double>(std::fabs(got.b - want.b))});
    }
  EXPECT_LE(worst, 0.5 / 255 + 1e-6);
  brask_test::SavePng(*shown, "ui_loader_screen_capture");

  // Hidden, the capture camera renders no more; the loader keeps the last capture.
  Run("P.StopScreenCapture()");
  EXPECT_FALSE(sceneCamera->gameObject()->activeInHierarchy());
  EXPECT_FALSE(CustomRenderer::enableScreenCapture);
  shown->Fill({0, 0, 0, 1});
  engine.Step(0.016f);
  EXPECT_EQ(shown->GetPixel(3, 3), (Color{0, 0, 0, 1}));

  // The loader letting go drops its wrapper and with it the wrapper's share of the texture.
  std::weak_ptr<engine::ui::UITexture> wrapper = loader->texture();
  const long shares = PostProcessManager::screenCaptureTexture().use_count();
  Run("loader.texture = nil");
  EXPECT_TRUE(wrapper.expired());
  EXPECT_EQ(PostProcessManager::screenCaptureTexture().use_count(), shares - 1);
}

TEST_F(ScriptedCapture, ALoaderThatOutlivesTheCaptureTexturesHoldsNothingDangling) {
  Run("P.StartScreenCapture(); P.StartCaptureFrame()");
  engine.Step(0.016f);
  Run("P.ShowScreenCapture(loader)");
  auto second = engine::ui::UIObject::Make<UILoader>();
  engine::ui::Root::inst()->AddChild(second);
  PostProcessManager::ShowFrame(second.get());
  PostProcessManager::Reset();
  // The loaders still hold their wrappers: the screen capture's keeps its texture alive, the
  // frame's is empty.
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Shown()->GetPixel(0, 0).a, 1);
  ASSERT_TRUE(second->texture());
  EXPECT_EQ(second->texture()->nativeTexture(), nullptr);
  engine.Step(0.016f);
  loader->Dispose();
  second->Dispose();
  engine.Step(0.016f);
}

}  // namespace
