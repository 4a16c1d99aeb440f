// Touches from scripts' point of view: handlers that dispose what they were called on, and the
// data list item events carry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_list.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "tests/engine/ui/ui_lua_bind.h"

using namespace engine::ui;
using engine::Vector2;

namespace {

// The button spans 200 to 250 on both axes, so a press at (220, 220) lands on it. Each Cell is
// filled by a graph of its own size, so the object under a finger can be a part of the list item.
const char* kPackage = R"({"id": "t1", "name": "Touch", "items": [
  {"id": "c1", "type": "component", "name": "Cell", "width": 100, "height": 20,
   "children": [{"type": "graph", "id": "g", "name": "g", "width": 100, "height": 20}]},
  {"id": "c0", "type": "component", "name": "Window", "width": 400, "height": 300, "children": [
     {"type": "graph", "id": "b", "name": "button", "x": 200, "y": 200, "width": 50, "height": 50},
     {"type": "list", "id": "l", "name": "list", "defaultItem": "c1", "numItems": 4, "width": 100, "height": 100}]}]})";

struct TouchEventsTest : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  // A press at `pressAt` (UI pixels, top-left origin): down on one frame, up on the next.
  Vector2 pressAt;
  bool down = false;
  void SetUp() override {
    ui_lua_test::Bind();
    engine.screen.width = 1080;
    engine.screen.height = 1920;
    UIStage::Reset();
    UIPackage::RemoveAllPackages();
    std::string err;
    ASSERT_NE(UIPackage::AddPackage(std::string_view(kPackage), "touch", nullptr, &err), nullptr) << err;
    // The test's points count y from the top and the engine's touches from the bottom, hence 1920
    // - y: a press at y 220 is handed over as 1700. While down is false the list stays empty, and
    // that absence is the release.
    engine.inputSource = [this](int64_t, engine::InputState& s) {
      s.touches.clear();
      if (down) s.touches.push_back({0, {pressAt.x, 1920 - pressAt.y}, {}, engine::TouchPhase::Began, 1});
    };
    engine.Step(0.016f);
  }
  void TearDown() override {
    UIStage::Reset();
    UIPackage::RemoveAllPackages();
  }
  // Handlers run inside Step, so their effects can be checked as soon as this returns.
  void Press(Vector2 at) {
    pressAt = at;
    down = true;
    engine.Step(0.016f);
    down = false;
    engine.Step(0.016f);
  }
  // A window on the stage, held only by the stage.
  UIComponent* ShowWindow() {
    // The local shared pointer ends with this method, so callers may use the returned raw pointer
    // only while the root keeps the window.
    auto w = std::static_pointer_cast<UIComponent>(UIPackage::CreateObject("Touch", "Window"));
    UIStage::inst().root()->AddChild(w);
    return w.get();
  }
};

TEST_F(TouchEventsTest, ATouchEndHandlerMayDisposeItsWindow) {
  UIComponent* win = ShowWindow();
  UIObject* button = win->GetChild("button");
  // The handlers sit on the window while the press hits its child, so the event has to travel up
  // to reach them.
  ASSERT_EQ(UIStage::inst().HitTest({220, 220}), button);
  {
    engine::script::LuaEnv env;
    env.Global().Set("win", static_cast<UIObject*>(win));
    env.DoString(R"(
      clicks = 0
      win:onTouchEnd("+", function() win:Dispose() end)
      win:onClick("+", function() clicks = clicks + 1 end)
    )");
    // The release frame brings the touch end first, and the Dispose in its handler must keep the
    // click of that same release from counting. win and button are not used after this.
    Press({220, 220});
    EXPECT_EQ(env.Global().Get<int64_t>("clicks"), 0) << "no click on a window that went in its touch-end handler";
    EXPECT_EQ(UIStage::inst().root()->numChildren(), 0);
    // The stage goes on: a new window takes presses.
    UIComponent* next = ShowWindow();
    int ends = 0;
    next->GetChild("button")->onTouchEnd.Add(EventCallback([&](std::shared_ptr<EventContext>) { ++ends; }));
    Press({220, 220});
    EXPECT_EQ(ends, 1);
  }
}

TEST_F(TouchEventsTest, ListItemEventsCarryTheItemAsData) {
  UIComponent* win = ShowWindow();
  auto* list = static_cast<UIList*>(win->GetChild("list"));
  ASSERT_EQ(list->numChildren(), 4);
  for (int i = 0; i < list->numChildren(); ++i) {
    list->GetChildAt(i)->set_name("item" + std::to_string(i));
    // Rows start at y 0, 30, 60 and 90 and are 20 high, so y 70 falls between 60 and 80, in the
    // row named "item2".
    list->GetChildAt(i)->SetXY(0, 30.f * i);
  }
  const Vector2 at{10, 70};  // inside the third item only
  ASSERT_NE(UIStage::inst().HitTest(at), nullptr);
  engine::script::LuaEnv env;
  env.Global().Set("list", static_cast<UIObject*>(list));
  env.DoString(R"(
    seen = {}
    list:onTouchItem("+", function(ctx) seen[#seen + 1] = "touch " .. ctx.data.name end)
    list:onClickItem("+", function(ctx) seen[#seen + 1] = "click " .. ctx.data.name end)
  )");
  Press(at);
  // Joining the entries checks their order and number too: one touch, then one click.
  env.DoString("result = table.concat(seen, ', ')");
  EXPECT_EQ(env.Global().Get<std::string>("result"), "touch item2, click item2");
}

}  // namespace
