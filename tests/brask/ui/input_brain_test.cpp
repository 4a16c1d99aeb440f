// Single-pointer input: scripted touch and mouse sequences against the four events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brask/bindings.h"
#include "brask/ui/input_brain.h"
#include "engine/core/engine.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace Wexa::Brask;
using engine::Vector2;
using engine::Vector3;

namespace {

// One frame of scripted input: the touch positions (engine pixels, bottom-left origin), or the
// mouse when `mouse` is set; `before` runs before the frame is stepped.
struct Frame {
  // A finger's place in this list becomes its touch id, so a finger keeps the same index from
  // frame to frame.
  std::vector<Vector2> touches;
  // Left false, the frame reports touch support even when it has no fingers; true switches that
  // off for the frame.
  bool mouse = false;
  bool button = false;
  Vector2 mousePos;
  std::function<void(InputBrain&)> before;
};

// Fingers are given in id order: T({{100, 100}, {500, 500}}) is finger 0 at 100,100 and finger 1
// at 500,500.
Frame T(std::vector<Vector2> t) {
  Frame f;
  f.touches = std::move(t);
  return f;
}
// No fingers and no button, so it ends a touch press and a mouse press alike.
Frame None() { return Frame{}; }
Frame M(bool held, Vector2 p) {
  Frame f;
  f.mouse = true;
  f.button = held;
  f.mousePos = p;
  return f;
}

// %g prints whole coordinates without decimals (100, not 100.000000). The suffix appears only when
// the flag is true, so an expected text without " ui" also checks that the flag was false.
std::string Fmt(const char* kind, Vector3 p, bool ui) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s %g,%g%s", kind, p.x, p.y, ui ? " ui" : "");
  return buf;
}

struct InputFixture : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<engine::GameObject> persist = engine::GameObject::Create("PersistRoot");
  InputBrain* brain = nullptr;
  // Grows over all Play calls of a test; tests that want only the later events clear it first.
  std::vector<std::string> seen;
  std::vector<Frame> frames;
  // Points into frames while Play runs. When null, as in a bare engine.Step, the input source
  // reports an empty touch frame.
  const Frame* current = nullptr;
  float dt = 0.016f;

  void SetUp() override {
    engine.screen.width = 1080;
    engine.screen.height = 1920;
    engine::ui::UIStage::Reset();
    brain = InputBrain::instance();
    ASSERT_NE(brain, nullptr);
    brain->AddDownListener([this](Vector3 p, bool ui) { seen.push_back(Fmt("down", p, ui)); });
    brain->AddClickListener([this](Vector3 p, bool ui) { seen.push_back(Fmt("click", p, ui)); });
    brain->AddUpListener([this](Vector3 p, bool ui) { seen.push_back(Fmt("up", p, ui)); });
    brain->AddMoveListener([this](Vector3 p, bool ui, int32_t n) {
      seen.push_back(Fmt("move", p, ui) + " n=" + std::to_string(n));
    });
    // Asked for the input of a frame, this overwrites touches, touch support, button 0 and pointer
    // position, so nothing carries over from the previous frame.
    engine.inputSource = [this](int64_t, engine::InputState& s) {
      s.touches.clear();
      const Frame f = current ? *current : Frame{};
      s.touchSupported = !f.mouse;
      s.mouseButtons[0] = f.button;
      s.mousePosition = {f.mousePos.x, f.mousePos.y, 0};
      int id = 0;
      // The phase is Moved even on the first frame of a press, so the expected downs and ups have
      // to come from touches appearing and vanishing, not from the phase.
      for (Vector2 p : f.touches) s.touches.push_back({id++, p, {}, engine::TouchPhase::Moved, 1});
    };
  }
  void TearDown() override { engine::ui::UIStage::Reset(); }

  // Returns everything in seen, including events from earlier calls. The frames are stored in the
  // member first because current points at its elements during the steps.
  std::vector<std::string> Play(std::vector<Frame> f) {
    frames = std::move(f);
    for (size_t i = 0; i < frames.size(); ++i) {
      // Runs while current still names the previous frame; a Lock or Unlock here is in force when
      // this frame's input is read.
      if (frames[i].before) frames[i].before(*brain);
      current = &frames[i];
      engine.Step(dt);
    }
    current = nullptr;
    return seen;
  }
};

using V = std::vector<std::string>;

TEST_F(InputFixture, TouchSequencesGiveTheFourEventsWithTheirPositions) {
  // The touch limit of 16 applies to one frame's step, not to the whole path: 100 to 117 is 17 and
  // starts a move, while 100, 110, 120 adds up to 20 and still clicks. Five held frames of 0.05 s
  // span 0.2 s from first to last, which is too long for a click. With two fingers the move
  // carries finger 0's position and n=2.
  struct Case {
    const char* name;
    float dt;
    std::vector<Frame> frames;
    V expected;
    // The state straight after the last listed frame, so a case without a closing None() ends in
    // Down or Moving.
    InputBrain::InputState end;
  } cases[] = {
      {"tap", 0.016f, {T({{100, 100}}), None()}, {"down 100,100", "click 100,100", "up 100,100"}, InputBrain::InputState::Up},
      {"a step past 16 moves without an event, the next differing frame sends one; a small last step still clicks",
       0.016f,
       {T({{100, 100}}), T({{117, 100}}), T({{117, 100}}), T({{130, 100}}), None()},
       {"down 100,100", "move 130,100 n=1", "click 130,100", "up 130,100"},
       InputBrain::InputState::Up},
      {"10 pixels a frame stays a press and clicks", 0.016f,
       {T({{100, 100}}), T({{110, 100}}), T({{120, 100}}), None()},
       {"down 100,100", "click 120,100", "up 120,100"},
       InputBrain::InputState::Up},
      {"held 0.2 s gives no click", 0.05f,
       {T({{100, 100}}), T({{100, 100}}), T({{100, 100}}), T({{100, 100}}), T({{100, 100}}), None()},
       {"down 100,100", "up 100,100"},
       InputBrain::InputState::Up},
      {"off the edge ends the press without a click; back on screen is a new press", 0.016f,
       {T({{100, 100}}), T({{-1, 100}}), T({{100, 100}})},
       {"down 100,100", "up 100,100", "down 100,100"},
       InputBrain::InputState::Down},
      {"the right edge itself is on screen", 0.016f, {T({{1080, 1920}})}, {"down 1080,1920"}, InputBrain::InputState::Down},
      {"a second finger only counts", 0.016f,
       {T({{100, 100}, {500, 500}}), T({{120, 100}, {500, 500}}), T({{140, 100}, {510, 500}})},
       {"down 100,100", "move 140,100 n=2"},
       InputBrain::InputState::Moving},
      {"mouse: a one-pixel step moves, the move reports one touch, the click compares to the pointer", 0.016f,
       {M(true, {10, 10}), M(true, {12, 10}), M(true, {13, 10}), M(false, {13, 10})},
       {"down 10,10", "move 13,10 n=1", "click 13,10", "up 13,10"},
       InputBrain::InputState::Up},
      {"mouse: released two pixels away is no click", 0.016f,
       {M(true, {10, 10}), M(false, {12, 10})},
       {"down 10,10", "up 10,10"},
       InputBrain::InputState::Up},
  };
  for (Case& c : cases) {
    seen.clear();
    brain->Unlock();
    dt = c.dt;
    EXPECT_EQ(Play(std::move(c.frames)), c.expected) << c.name;
    EXPECT_EQ(brain->state(), c.end) << c.name;
    // End any press the case left open so the next case starts from Up.
    Play({None()});
  }
}

// The finger lifts in the None() frame while the brain is locked, so that release goes unreported.
// The finger present in the unlock frame then counts as a new press, giving two downs and no up
// between them.
TEST_F(InputFixture, LockDuringAPressSendsNoUpAndUnlockStartsANewPress) {
  auto lock = T({{100, 100}});
  lock.before = [](InputBrain& b) { b.Lock(); };
  auto unlock = T({{100, 100}});
  unlock.before = [](InputBrain& b) { b.Unlock(); };
  EXPECT_EQ(Play({T({{100, 100}}), lock, None(), unlock}), (V{"down 100,100", "down 100,100"}));
  EXPECT_EQ(brain->state(), InputBrain::InputState::Down);
}

// The button covers 10 to 110 on both axes, so the press at 50,50 from the top left is on it. The
// step to x 300 leaves it and starts the move silently; the one to 310 sends the move with the
// flag now false, and click and up keep that value.
TEST_F(InputFixture, APressOverUIIsFlaggedAndAMoveRefreshesTheFlag) {
  auto& stage = engine::ui::UIStage::inst();
  auto button = engine::ui::UIObject::Make<engine::ui::UIButton>();
  button->SetSize(100, 100);
  button->SetXY(10, 10);
  stage.root()->AddChild(button);
  engine.Step(dt);  // the stage takes the screen size
  // Drops whatever the sizing step may have reported.
  seen.clear();
  // UI (50, 50) from the top left is engine (50, 1870).
  EXPECT_EQ(Play({None(), T({{50, 1870}}), T({{300, 1870}}), T({{310, 1870}}), None()}),
            (V{"down 50,1870 ui", "move 310,1870 n=1", "click 310,1870", "up 310,1870"}));
}

// Two adds of one listener give two calls for the first press. One removal takes off a single
// entry, so the second press brings the count to 3, where it stays after Clear.
TEST_F(InputFixture, ListenersAreAddedPerCallAndClearRemovesThemAll) {
  int calls = 0;
  ActionVector3Bool f([&](Vector3, bool) { ++calls; });
  brain->AddDownListener(f);
  brain->AddDownListener(f);
  Play({T({{1, 1}}), None()});
  EXPECT_EQ(calls, 2);
  brain->RemoveDownListener(f);
  Play({None(), T({{1, 1}}), None()});
  EXPECT_EQ(calls, 3);
  // Clear also drops the fixture's own four listeners, which is why seen stays empty for the last
  // press.
  brain->Clear();
  seen.clear();
  Play({None(), T({{1, 1}}), None()});
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(seen.empty());
}

TEST_F(InputFixture, ScriptsReceivePositionFlagAndCountThroughTheSingleton) {
  engine::script::BindEngineCoreOnce();
  // A static local runs the binding once per process, even when the test is repeated.
  static const bool bound = [] { BindInputBrain(); return true; }();
  (void)bound;
  engine::script::LuaEnv env;
  env.DoString(R"(
    local B = CS.Wexa.Brask
    brain = B.MonoSingleton(B.InputBrain).instance
    got = {}
    function onDown(p, ui) got[#got + 1] = string.format('down %g,%g,%g %s', p.x, p.y, p.z, tostring(ui)) end
    function onMove(p, ui, n) got[#got + 1] = string.format('move %g,%g %s %d', p.x, p.y, tostring(ui), n) end
    brain:AddDownListener(onDown)
    brain:AddMoveListener(onMove)
  )", "test");
  // The step from 5 to 40 passes 16 and only starts the move; the differing frame at 41 is the one
  // onMove hears.
  Play({T({{5, 6}}), T({{40, 6}}), T({{41, 6}})});
  EXPECT_EQ(env.DoString("return table.concat(got, ';')", "test")[0].text, "down 5,6,0 false;move 41,6 false 1");
  // The script environment is a local and goes before the fixture's engine, so its functions are
  // taken off the brain while it still exists.
  env.DoString("brain:RemoveDownListener(onDown) brain:RemoveMoveListener(onMove)", "test");
  // Fetching the singleton again has to give a value that Lua compares equal to the one stored
  // earlier.
  EXPECT_TRUE(env.DoString("return brain == CS.Wexa.Brask.MonoSingleton(CS.Wexa.Brask.InputBrain).instance", "test")[0].boolean);
}

}  // namespace
