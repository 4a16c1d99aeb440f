// Scripts drive the screen effects through CS.Wexa.Brask.PostProcessManager.
#include <gtest/gtest.h>

#include "brask/bindings.h"
#include "brask/render/post_process_manager.h"
#include "brask/render/volume_effects.h"
#include "engine/core/engine.h"
#include "engine/render/pipeline.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"

namespace {
// The engine's classes and the post-processing manager, once per test process.
void BindOnce() {
  // A function-local static is initialised once, so the lambda runs on the first call and later
  // calls skip it. Each test can then call this without depending on which of them runs first.
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    BindPostProcessManager();
    return true;
  }();
  (void)bound;
}
}  // namespace

// A Lua table stands in for the vector, and values from a script are clamped like those from C++:
// the centre (2, -1) arrives as (1, 0).
TEST(PostProcessManagerLua, ScriptsSwitchAndTuneEffectsAndRequestACapture) {
  BindOnce();
  engine::Engine engine;
  engine.screen.width = 16, engine.screen.height = 8;
  // The manager's state is static and survives the engine of the previous test, so it is cleared
  // before use and again at the end.
  Wexa::Brask::PostProcessManager::Reset();
  auto* volume = engine::GameObject::Create("Volume")->AddComponent<engine::render::Volume>();
  auto* profile = volume->profile();
  // Declared after the engine and therefore destroyed before it.
  auto env = std::make_unique<engine::script::LuaEnv>();
  env->DoString(R"(
    local P = CS.Wexa.Brask.PostProcessManager
    local profile = CS.Engine.GameObject.Find("Volume"):GetComponent("Volume").profile
    assert(CS.Engine.VolumeProfile() ~= nil)
    P.UpdateInvertEffect(profile, true, {x = 2, y = -1}, 0.5)
    P.UpdateThresholdEffect(profile, false, 1, 1, 0.5)
    P.StartCaptureFrame()
    requested = P.captureFrame
  )", "test");
  EXPECT_TRUE(env->DoString("return requested", "test")[0].boolean);
  auto* inv = profile->TryGet<Wexa::Brask::Invert>();
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->center.value(), (engine::Vector2{1, 0}));
  // Switching off an effect the profile does not have adds no component.
  EXPECT_FALSE(profile->Has<Wexa::Brask::Threshold>());
  engine.Step(0.016f);  // no camera: the request waits for a frame that reaches the screen
  EXPECT_TRUE(Wexa::Brask::PostProcessManager::captureFrame());
  Wexa::Brask::PostProcessManager::Reset();
}

// The limit is 4096 for each side separately and is itself allowed. So 4097 fails even beside 16,
// while 4096 x 4096 passes.
TEST(PostProcessManagerLua, SizesAboveTheLargestTextureAreRefusedAndAFrameAtLargeSizesStaysBounded) {
  BindOnce();
  engine::Engine engine;
  engine.screen.width = 64, engine.screen.height = 36;
  Wexa::Brask::PostProcessManager::Reset();
  auto env = std::make_unique<engine::script::LuaEnv>();
  struct Case {
    const char* call;
    bool ok;
  } cases[] = {
      {"CS.Engine.Screen.SetResolution(16384, 16384)", false},
      {"CS.Engine.Screen.SetResolution(4097, 16)", false},
      {"CS.Engine.Screen.SetResolution(16, 32768)", false},
      {"CS.Engine.RenderTexture(32768, 1)", false},
      {"CS.Engine.RenderTexture(1, 4097)", false},
      {"CS.Engine.RenderTexture(4096, 4096)", true},
      {"CS.Engine.Screen.SetResolution(4096, 4096)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    int w = engine::Screen::width(), h = engine::Screen::height();
    // pcall turns a refusal into false and a message, so that the test can check the text instead
    // of ending in a script error.
    auto r = env->DoString(std::string("local ok, err = pcall(function() return ") + c.call + " end) return ok, tostring(err)", "test");
    EXPECT_EQ(r[0].boolean, c.ok);
    if (!c.ok) {
      EXPECT_NE(r[1].text.find("larger than the largest"), std::string::npos) << r[1].text;
      EXPECT_NE(r[1].text.find("4096"), std::string::npos) << r[1].text;
      EXPECT_EQ(engine::Screen::width(), w);  // a refused size changes nothing
      EXPECT_EQ(engine::Screen::height(), h);
    }
  }

  // Below the limit, what a frame holds is a fixed number of frame-sized textures, whatever the
  // effects, the captures and the number of frames: here 512 x 512 with everything on.
  engine::Screen::SetResolution(512, 512);
  auto* camera = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
  camera->GetAdditionalCameraData();
  auto* volume = engine::GameObject::Create("Volume")->AddComponent<engine::render::Volume>();
  using Wexa::Brask::PostProcessManager;
  PostProcessManager::StartPostProcess(camera);
  PostProcessManager::UpdateGaussianBlurEffect(volume->profile(), true, 4, 1, 3, 1);
  PostProcessManager::UpdateInvertEffect(volume->profile(), true, {0.5f, 0.5f}, 1);
  PostProcessManager::StartScreenCapture();
  auto& stats = engine::render::RenderStats::Get();
  int64_t before = stats.bytesAllocated;
  // The peak starts again from what is allocated now, so that the difference counts these frames
  // alone.
  stats.bytesAllocatedPeak = before;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      // A request covers one frame, so it is renewed for each.
      PostProcessManager::StartCaptureFrame();
      engine.Step(0.016f);
    }
    return stats.bytesAllocatedPeak - before;
  };
  int64_t afterTwo = frames(2);
  // The peak is not reset between the two calls, so equality means that ten more frames never went
  // above the first two.
  EXPECT_EQ(frames(10), afterTwo);
  // Ten textures of 512 x 512 at four bytes a pixel, 10 MiB in all.
  EXPECT_LE(afterTwo, int64_t{10} * 512 * 512 * 4);
  PostProcessManager::Reset();
}
