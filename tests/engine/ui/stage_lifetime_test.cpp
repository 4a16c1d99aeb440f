// The stage's lifetime against its engine's: a stage left behind by its engine, or whose engine
// object was destroyed, or dropped inside its own update, touches nothing freed; scripts holding
// a replaced stage or its timers read them as destroyed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "tests/engine/ui/ui_lua_bind.h"

using namespace engine::ui;

namespace {

// A window with children on the root of a stage made before any engine object: the stage's
// slot is then the oldest static, destroyed last at exit.
void LeaveAStageBehindItsEngine() {
  UIStage::Reset();
  {
    engine::Engine engine;
    UIStage::inst();
    auto window = UIObject::Make<UIComponent>();
    window->SetSize(100, 100);
    window->set_overflow(OverflowType::Hidden);
    window->AddChild(UIObject::Make<UIImage>());
    Root::inst()->AddChild(window);
    engine.Step(1.0f / 60);
  }
  if (UIStage::exists()) std::exit(2);
  std::exit(0);
}

TEST(StageLifetime, AStageLeftBehindItsEngineEndsTheProcessCleanly) {
  // A fresh process, so the order its statics are made in is this test's own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LeaveAStageBehindItsEngine(), ::testing::ExitedWithCode(0), "");
}

TEST(StageLifetime, AStageWhoseObjectWasDestroyedIsNoLongerUpdated) {
  engine::Engine engine;
  UIStage::Reset();
  int oldUpdates = 0, newUpdates = 0;
  UIStage::inst().AddAfterUpdate([&] { ++oldUpdates; });
  engine.Step(1.0f / 60);
  ASSERT_EQ(oldUpdates, 1);
  // What a script can do: Object.DestroyImmediate(Stage.inst.gameObject); the next use of the
  // stage makes a new one.
  engine::Object::DestroyImmediate(UIStage::inst().gameObject());
  EXPECT_FALSE(UIStage::exists());
  UIStage::inst().AddAfterUpdate([&] { ++newUpdates; });
  engine.Step(1.0f / 60);
  engine.Step(1.0f / 60);
  EXPECT_EQ(oldUpdates, 1) << "the old stage's hook is gone";
  EXPECT_EQ(newUpdates, 2);
  UIStage::Reset();
}

TEST(StageLifetime, AStageReplacedInsideItsOwnUpdateFinishesIt) {
  engine::Engine engine;
  UIStage::Reset();
  int later = 0, fresh = 0;
  // A timer that destroys the stage's object and asks for the stage (a new one), with another
  // timer and an after-update callback behind it.
  UIStage::inst().timers().CallLater([&] {
    engine::Object::DestroyImmediate(UIStage::inst().gameObject());
    UIStage::inst().AddAfterUpdate([&] { ++fresh; });
  });
  UIStage::inst().timers().CallLater([&] { ++later; });
  UIStage::inst().AddAfterUpdate([&] { ++later; });
  engine.Step(1.0f / 60);
  EXPECT_EQ(later, 2) << "the update that dropped the stage runs to its end";
  engine.Step(1.0f / 60);
  EXPECT_EQ(later, 2);
  EXPECT_EQ(fresh, 1) << "the new stage updates from the next frame";
  UIStage::Reset();
}

TEST(StageLifetime, ScriptsHoldingAReplacedStageOrItsTimersReadThemAsDestroyed) {
  ui_lua_test::Bind();
  engine::Engine engine;
  UIStage::Reset();
  UIStage::inst();
  engine::script::LuaEnv env;
  env.DoString(R"(
    stage, timers = CS.Engine.UI.Stage.inst, CS.Engine.UI.Timers.inst
    assert(stage.width == CS.Engine.UI.Stage.inst.width)
    CS.Engine.Object.DestroyImmediate(stage.gameObject)
    local fresh = CS.Engine.UI.Stage.inst
    assert(fresh.gameObject ~= nil, "a new stage")
    for name, f in pairs({stage = function() return stage.width end,
                          timers = function() timers:CallLater(function() end) end}) do
      local ok, err = pcall(f)
      assert(not ok and tostring(err):find("destroyed"), name .. ": " .. tostring(err))
    end
    CS.Engine.UI.Timers.inst:CallLater(function() end)
  )", "stage");
  engine.Step(1.0f / 60);
  UIStage::Reset();
}

}  // namespace
