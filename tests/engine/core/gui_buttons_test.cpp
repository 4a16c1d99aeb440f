// The immediate-mode button model: presses by label and occurrence or by point land on the next
// pass, on one button each, and are dropped when nothing matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

using namespace engine;

namespace {

class Panel : public MonoBehaviour {
  BRASK_TYPE(Panel, "Tests", MonoBehaviour)
 public:
  std::vector<std::string> pressed;
  bool draw = true;
  void OnGUI() override {
    if (!draw) return;
    if (GUI::Button(Rect(0, 0, 80, 40), "Start")) pressed.push_back("Start@0");
    if (GUI::Button(Rect(100, 0, 80, 40), "Start")) pressed.push_back("Start@100");
    if (GUI::Button(Rect(200, 0, 80, 40), "GC")) pressed.push_back("GC");
  }
};

struct GuiTest : ::testing::Test {
  Engine engine;
  Panel* panel = nullptr;
  void SetUp() override { panel = GameObject::Create("panel")->AddComponent<Panel>(); }
};

TEST_F(GuiTest, PressesLandOnTheNextPassOnOneButtonEach) {
  struct Case {
    const char* name;
    void (*press)(GUIState&);
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"first by label", [](GUIState& g) { g.PressLabel("Start"); }, {"Start@0"}},
      {"second of a label", [](GUIState& g) { g.PressLabel("Start", 1); }, {"Start@100"}},
      {"an occurrence that is not drawn", [](GUIState& g) { g.PressLabel("Start", 2); }, {}},
      {"an unknown label", [](GUIState& g) { g.PressLabel("Nope"); }, {}},
      {"by point", [](GUIState& g) { g.PressAt({210, 10}); }, {"GC"}},
      {"a point beside every button", [](GUIState& g) { g.PressAt({90, 10}); }, {}},
      {"two presses of one button", [](GUIState& g) { g.PressLabel("GC"); g.PressAt({250, 30}); }, {"GC"}},
      {"two buttons", [](GUIState& g) { g.PressLabel("GC"); g.PressLabel("Start", 1); }, {"Start@100", "GC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel->pressed.clear();
    c.press(engine.gui);
    EXPECT_TRUE(panel->pressed.empty());  // nothing before the pass
    engine.Step(0.016f);
    EXPECT_EQ(panel->pressed, c.want);
    // Used or not, a press does not carry over to later passes.
    panel->pressed.clear();
    engine.Step(0.016f);
    EXPECT_TRUE(panel->pressed.empty());
  }
}

TEST_F(GuiTest, ThePassRecordsTheDrawnButtonsAndButtonsOutsideItAreNeverPressed) {
  engine.Step(0.016f);
  ASSERT_EQ(engine.gui.buttons().size(), 3u);
  EXPECT_EQ(engine.gui.buttons()[1].label, "Start");
  EXPECT_EQ(engine.gui.buttons()[1].rect, Rect(100, 0, 80, 40));
  engine.gui.PressLabel("GC");
  EXPECT_FALSE(GUI::Button(Rect(200, 0, 80, 40), "GC"));  // outside OnGUI
  // A panel that stops drawing drops the press that would have hit it.
  panel->draw = false;
  engine.Step(0.016f);
  EXPECT_TRUE(engine.gui.buttons().empty());
  panel->draw = true;
  engine.Step(0.016f);
  EXPECT_TRUE(panel->pressed.empty());
}

}  // namespace
