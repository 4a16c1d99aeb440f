// Scripts drive the screen effects through CS.Wexa.Brask.PostProcessManager.
#include <gtest/gtest.h>

#include "brask/bindings.h"
#include "brask/render/post_process_manager.h"
#include "brask/render/volume_effects.h"
#include "engine/core/engine.h"
#include "engine/render/pipeline.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"

TEST(PostProcessManagerLua, ScriptsSwitchAndTuneEffectsAndRequestACapture) {
  // A static local is initialised once per process, so repeating the test does not register the
  // bindings again.
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    BindPostProcessManager();
    return true;
  }();
  (void)bound;
  engine::Engine engine;
  engine.screen.width = 16, engine.screen.height = 8;
  Wexa::Brask::PostProcessManager::Reset();
  auto* volume = engine::GameObject::Create("Volume")->AddComponent<engine::render::Volume>();
  // The script reaches this same profile through the volume's profile property, so its changes can
  // be read back here.
  auto* profile = volume->profile();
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
  // The script passed x = 2 and y = -1; the update limits each to 0 to 1.
  EXPECT_EQ(inv->center.value(), (engine::Vector2{1, 0}));
  // Switching off an effect that the profile lacks must not add it.
  EXPECT_FALSE(profile->Has<Wexa::Brask::Threshold>());
  engine.Step(0.016f);  // no camera: the request waits for a frame that reaches the screen
  EXPECT_TRUE(Wexa::Brask::PostProcessManager::captureFrame());
  // This test has no fixture, so it resets the manager's static state itself for whatever runs
  // next.
  Wexa::Brask::PostProcessManager::Reset();
}
