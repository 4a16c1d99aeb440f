// The framework's own set of launcher services: what the soft restart's clearing of script
// registrations removes, and what it keeps.
#include "brask/launcher/launcher_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "brask/launcher/global_lua_env.h"
#include "brask/log/local_log.h"
#include "brask/log/real_time_log.h"
#include "brask/tools/fire.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_tween.h"

// Registers one of each kind from a script and a timer and a tween from C++, then checks that one
// clearing call tells the two owners apart.
TEST(LauncherServicesReset, ScriptRegistrationsGoAndTheToolkitsOwnStay) {
  engine::Engine engine;
  auto root = engine::GameObject::Create("PersistRoot");
  // Null makes Current() return the framework's own services, which are what is tested here.
  LauncherServices::Set(nullptr);
  GlobalLuaEnv& lua = GlobalLuaEnv::Instance();
  lua.Initialize();
  // tick and heard are globals on purpose: later DoString chunks look them up again.
  lua.DoString(R"(
    CS.ZEditor.Fire.on("E", function() end, {})
    CS.Engine.UI.Tween.To(0, 1, 10):OnComplete(function() end)
    tick = function() end
    CS.Engine.UI.Timers.inst:Add(1, 0, tick)
    heard = 0
    CS.Wexa.Brask.LocalLog.AttachLuaLog(function() heard = heard + 1 end)
    CS.Wexa.Brask.RealTimeLog.customDispatcher = function() end
  )");
  engine::ui::UITimers& timers = engine::ui::UIStage::inst().timers();
  // Kept in a variable because Exists finds a timer by its callback.
  const engine::ui::TimerCallback hostTimer([] {});
  timers.Add(1, 0, hostTimer);
  auto hostTween = engine::ui::UITween::To(0, 1, 10);
  hostTween->OnComplete(engine::ui::TweenCallback([](engine::ui::Tweener*) {}));
  // One script tween plus one host tween. These asserts prove the registrations took effect;
  // without them the empty checks below could pass for nothing.
  ASSERT_EQ(engine::ui::UITween::count(), 2u);
  ASSERT_FALSE(ZEditor::Fire::getInstace()._callbackDict.empty());
  ASSERT_TRUE(Wexa::Brask::RealTimeLog::s_customDispatcher);
  engine::Debug::Log("heard");
  ASSERT_EQ(lua.DoString("return heard")[0].integer, 1);

  LauncherServices::Current().ClearScriptRegistrations();

  EXPECT_TRUE(ZEditor::Fire::getInstace()._callbackDict.empty());
  // Of the two tweens only the host's is left, still running.
  EXPECT_EQ(engine::ui::UITween::count(), 1u);
  EXPECT_FALSE(hostTween->completed());
  EXPECT_TRUE(timers.Exists(hostTimer));
  EXPECT_EQ(lua.DoString("return tostring(CS.Engine.UI.Timers.inst:Exists(tick))")[0].text, "false");
  // Log listeners and the real-time dispatcher are script registrations too.
  engine::Debug::Log("not heard");
  // The count stays at 1 from the first line, so the second one did not reach the listener.
  EXPECT_EQ(lua.DoString("return heard")[0].integer, 1);
  EXPECT_FALSE(Wexa::Brask::RealTimeLog::s_customDispatcher);
  lua.Destroy();
  engine::ui::UIStage::Reset();
}
