// The framework's own set of launcher services: what the soft restart's clearing of script
// registrations removes, and what it keeps.
#include "brask/launcher/launcher_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "brask/launcher/global_lua_env.h"
#include "brask/tools/fire.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_tween.h"

// Registers the same kinds of callbacks from a script and from the host, runs the clearing once,
// and checks each side separately.
TEST(LauncherServicesReset, ScriptRegistrationsGoAndTheToolkitsOwnStay) {
  engine::Engine engine;
  auto root = engine::GameObject::Create("PersistRoot");
  // With no services set, Current gives the framework's own set, which is the one under test.
  LauncherServices::Set(nullptr);
  GlobalLuaEnv& lua = GlobalLuaEnv::Instance();
  lua.Initialize();
  // `tick` is kept in a global so the same function can be looked up in the timers after the
  // clearing.
  lua.DoString(R"(
    CS.ZEditor.Fire.on("E", function() end, {})
    CS.Engine.UI.Tween.To(0, 1, 10):OnComplete(function() end)
    tick = function() end
    CS.Engine.UI.Timers.inst:Add(1, 0, tick)
  )");
  engine::ui::UITimers& timers = engine::ui::UIStage::inst().timers();
  // Kept in a variable because Exists finds a timer by its callback.
  const engine::ui::TimerCallback hostTimer([] {});
  timers.Add(1, 0, hostTimer);
  auto hostTween = engine::ui::UITween::To(0, 1, 10);
  hostTween->OnComplete(engine::ui::TweenCallback([](engine::ui::Tweener*) {}));
  // One tween from the script and one from the host; after the clearing only the host's may
  // remain.
  ASSERT_EQ(engine::ui::UITween::count(), 2u);
  ASSERT_FALSE(ZEditor::Fire::getInstace()._callbackDict.empty());

  LauncherServices::Current().ClearScriptRegistrations();

  EXPECT_TRUE(ZEditor::Fire::getInstace()._callbackDict.empty());
  EXPECT_EQ(engine::ui::UITween::count(), 1u);
  EXPECT_FALSE(hostTween->completed());
  EXPECT_TRUE(timers.Exists(hostTimer));
  EXPECT_EQ(lua.DoString("return tostring(CS.Engine.UI.Timers.inst:Exists(tick))")[0].text, "false");
  lua.Destroy();
  engine::ui::UIStage::Reset();
}
