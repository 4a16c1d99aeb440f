// The editor event bus as editor scripts use it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brask/bindings.h"
#include "brask/tools/fire.h"
#include "brask/tools/fire_id.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"

namespace {

// Each test gets a new Lua environment, but the registrations in Fire are static and outlast it,
// so they are cleared on both sides of a test.
struct FireLua : ::testing::Test {
  std::unique_ptr<engine::script::LuaEnv> env;

  void SetUp() override {
    // A static initialised by a lambda binds the classes once per process, however many tests use
    // the fixture.
    static const bool bound = [] {
      engine::script::BindEngineCoreOnce();
      BindFire();
      return true;
    }();
    (void)bound;
    ZEditor::Fire::clear();
    env = std::make_unique<engine::script::LuaEnv>();
    // fired empties calls, fires the event and joins what was recorded, so g and then f called
    // with 1 read as "g:1,f:1" and no call at all reads as an empty string.
    Run(R"(
      Fire = CS.ZEditor.Fire
      calls = {}
      function record(name) return function(args) calls[#calls + 1] = name .. ":" .. tostring(args and args[1]) end end
      f, g, h = record("f"), record("g"), record("h")
      t1, t2 = {}, {}
      function fired(id, arg) calls = {}; Fire.fire(id, {arg}); return table.concat(calls, ",") end
    )");
  }
  void TearDown() override {
    // Must come before env.reset(): the registered callbacks are functions of this environment and
    // have to be released while it is still open.
    ZEditor::Fire::clear();
    env.reset();
  }
  void Run(const std::string& chunk) { env->DoString(chunk, "test"); }
  // Gives the text of the first result only, so callers wrap booleans and numbers in tostring.
  std::string Text(const std::string& expr) { return env->DoString("return " + expr, "test")[0].text; }
};

}  // namespace

TEST_F(FireLua, ACallbackBelongsToOneEventAndOneOwner) {
  // In "moved to another event" the second on takes f away from E1, so E1 gives nothing and E2
  // gives "f:2". With owners 1 and 1.0, un(1) removes both, as Lua holds them equal. The long
  // strings are built in different ways, so they match only if their text is compared.
  struct Case {
    const char* name;
    const char* script;
    const char* fireE1;
    const char* fireE2;
  } cases[] = {
      {"moved to another event", "Fire.on('E1', f, t1); Fire.on('E2', f, t1)", "", "f:2"},
      {"same event, another owner: stays with the first", "Fire.on('E1', f, t1); Fire.on('E1', f, t2); Fire.un(t2)",
       "f:1", ""},
      {"remove by owner", "Fire.on('E1', f, t1); Fire.on('E1', g, t1); Fire.on('E2', h, t2); Fire.un(t1)", "", "h:2"},
      {"remove one callback", "Fire.on('E1', f, t1); Fire.on('E1', g, t1); Fire.un(f)", "g:1", ""},
      {"registration order", "Fire.on('E1', g, t1); Fire.on('E1', f, t2); Fire.on('E1', h, t1)", "g:1,f:1,h:1", ""},
      {"the same function twice is one callback", "Fire.on('E1', f, t1); Fire.on('E1', f, t1)", "f:1", ""},
      {"nobody registered", "", "", ""},
      {"after clear", "Fire.on('E1', f, t1); Fire.clear()", "", ""},
      // Owners that are values compare by value, as Lua compares them.
      {"number owners are two owners", "Fire.on('E1', f, 1); Fire.on('E2', g, 2); Fire.un(2)", "f:1", ""},
      {"a number owner is itself", "Fire.on('E1', f, 1); Fire.on('E2', g, 2); Fire.un(1)", "", "g:2"},
      {"1 and 1.0 are one owner", "Fire.on('E1', f, 1); Fire.on('E2', g, 1.0); Fire.un(1)", "", ""},
      {"1.5 and 2.5", "Fire.on('E1', f, 1.5); Fire.on('E2', g, 2.5); Fire.un(2.5)", "f:1", ""},
      {"boolean owners", "Fire.on('E1', f, true); Fire.on('E2', g, false); Fire.un(false)", "f:1", ""},
      {"true is not 1", "Fire.on('E1', f, true); Fire.on('E2', g, 1); Fire.un(true)", "", "g:2"},
      {"long strings by their text", "Fire.on('E1', f, ('x'):rep(100)); Fire.on('E2', g, ('y'):rep(100)); Fire.un(('x'):rep(50) .. ('x'):rep(50))",
       "", "g:2"},
      {"the string '1' is not 1", "Fire.on('E1', f, '1'); Fire.on('E2', g, 1); Fire.un('1')", "", "g:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one environment and one bus, so each starts by dropping the registrations of
    // the one before.
    Run("Fire.clear()");
    Run(c.script);
    // E1 is fired with 1 and E2 with 2, so the number after the colon shows which event reached
    // the callback.
    EXPECT_EQ(Text("fired('E1', 1)"), c.fireE1);
    EXPECT_EQ(Text("fired('E2', 2)"), c.fireE2);
  }
}

TEST_F(FireLua, ChangesDuringAFiringApplyToTheNextOne) {
  Run(R"(
    function adder(args) calls[#calls + 1] = "adder"; Fire.on('E', g, t2) end
    function remover(args) calls[#calls + 1] = "remover"; Fire.un(f) end
    Fire.on('E', remover, t1)
    Fire.on('E', f, t1)
    Fire.on('E', adder, t1)
  )");
  // The firing works on the callbacks present when it began: f still runs after remover has
  // removed it, and the g that adder registers waits.
  EXPECT_EQ(Text("fired('E', 1)"), "remover,f:1,adder");
  // Now f is gone and g runs. adder registers g once more here, which still leaves a single g.
  EXPECT_EQ(Text("fired('E', 1)"), "remover,adder,g:1");
}

TEST_F(FireLua, ErrorsReachTheCallerAndStopTheFiring) {
  Run(R"(
    Fire.on('E', function() error("boom") end, t1)
    Fire.on('E', f, t1)
    ok, err = pcall(Fire.fire, 'E', {1})
    calledAfter = #calls
    noOwner, ownerErr = pcall(Fire.on, 'E', g, nil)
  )");
  EXPECT_EQ(Text("tostring(ok)"), "false");
  EXPECT_NE(Text("tostring(err)").find("boom"), std::string::npos);
  // calls is still the empty table from SetUp, so 0 means that f, registered after the failing
  // callback, was not reached.
  EXPECT_EQ(Text("tostring(calledAfter)"), "0");
  EXPECT_EQ(Text("tostring(noOwner)"), "false");
  EXPECT_NE(Text("tostring(ownerErr)").find("owner"), std::string::npos);
  // The owner-less call registered nothing.
  EXPECT_EQ(Text("fired('E2', 1)"), "");
}

TEST_F(FireLua, TheIdsAreTheSharedListEachItsOwnName) {
  std::ifstream in(std::string(BRASK_FIXTURES) + "/tools/fire_ids.txt");
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) expected.push_back(line);
  // Also catches a fixture file that did not open: the list would be empty, and the loop below
  // would pass without checking anything.
  ASSERT_EQ(expected.size(), 132u);
  ASSERT_EQ(ZEditor::FireID::kAll.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ZEditor::FireID::kAll[i], expected[i]);
    // Reads each id through the Lua binding too, so an id present in kAll but not bound for
    // scripts fails here.
    EXPECT_EQ(Text("CS.ZEditor.FireID." + expected[i]), expected[i]);
  }
  EXPECT_STREQ(ZEditor::FireID::STORY_REFRESH_LEFT_DELATENULL, "STORY_REFRESH_LEFT_DELATENULL");
}
