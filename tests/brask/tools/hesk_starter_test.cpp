// The story editor's start: the built-in script over the story tools' modules, its four
// functions, and nothing of the game's start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brask/tools/hesk_config.h"
#include "brask/tools/hesk_starter.h"
#include "brask/tools/story_editor_util.h"
#include "engine/core/application.h"
#include "tests/brask/launcher/boot_fixture.h"

using boot_test::Log;
using Wexa::Editor::HeskEditor::HeskStarter;

namespace {

// The story tools' modules, each recording that it loaded; global.global defines the globals the
// start script's functions use.
const std::map<std::string, std::string> kModules = {
    {"base/utility/lua-env.lua", R"(
      CS.Probe.Record("module lua-env")
      return { init_records = function() CS.Probe.Record("init_records") end })"},
    {"config.lua", R"(CS.Probe.Record("module config"))"},
    {"base/index.lua", R"(CS.Probe.Record("module base.index"))"},
    {"brask/brask.lua", R"(CS.Probe.Record("module brask.brask"))"},
    {"global/global.lua", R"(
      CS.Probe.Record("module global.global")
      Fire = { update = function() CS.Probe.Record("Fire.update") end,
               fire = function(id, v) CS.Probe.Record("Fire.fire " .. id .. " " .. tostring(v)) end }
      FireId = { GAME_PAUSE_EVENT = "GAME_PAUSE_EVENT" }
      g_storyManager = { init = function(self) CS.Probe.Record("story init") end }
      g_input = { Clear = function(self) CS.Probe.Record("input cleared") end })"},
    {"ui/global/index.lua", R"(CS.Probe.Record("module ui.global.index"))"},
    {"battle/battle.lua", R"(CS.Probe.Record("module battle.battle"))"},
};

// Feeds the recording modules to the starter through the fixture's services, so the order of
// loading and calls can be read from one log. Adding the starter begins the asset loading, and
// FinishAssets lets the test choose when the completion, which runs the start script, arrives.
struct StarterTest : boot_test::BootTest {
  void SetUp() override {
    BootTest::SetUp();
    services->chunks = kModules;
    services->uiRoot = true;
    // Differs from what the starter sets, so the 60 found later is known to be its work.
    engine.app.targetFrameRate = -1;
  }
  HeskStarter* AddStarter(const char* name = "StoryEditor") {
    return engine::GameObject::Create(name)->AddComponent<HeskStarter>();
  }
  // Copies the log from an index on, so a check can leave out what earlier steps recorded.
  std::vector<std::string> Since(size_t from) const { return {Log().begin() + static_cast<long>(from), Log().end()}; }
};

TEST_F(StarterTest, TheStartScriptRequiresTheToolsModulesAndStartsOnceWithoutTheGamesStartUpSteps) {
  HeskStarter* starter = AddStarter();
  EXPECT_EQ(Log(), std::vector<std::string>{"assets.init"});
  engine.Step(0.02f);  // the component's start comes before the catalog: nothing to call yet
  EXPECT_EQ(Log(), (std::vector<std::string>{"assets.init", "touch"}));
  // The completion runs the whole script within this call. As the component has already started,
  // the script's start function follows right after the requires, giving "story init" at the end.
  services->FinishAssets();
  // The order is that of the requires in the start script; kModules is a map sorted by path and
  // has no influence on it.
  EXPECT_EQ(Since(2), (std::vector<std::string>{
                          "module lua-env", "init_records", "module config", "module base.index", "module brask.brask",
                          "module global.global", "module ui.global.index", "module battle.battle",
                          "story init"}));
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  EXPECT_TRUE(starter->scriptError().empty());
  EXPECT_TRUE(starter->gameObject()->dontDestroyOnLoad());
  // The script's functions stay in its own table; "self" is the starter.
  auto* env = GlobalLuaEnv::Instance().LuaEnv();
  EXPECT_TRUE(env->Global().RawGet<engine::script::LuaRef>("start").empty());
  EXPECT_EQ(starter->_scriptEnv.RawGet<engine::Object*>("self"), starter);

  // One frame calls update, and pausing fires the pause event with true outside a frame; the mark
  // keeps these apart from the loading entries.
  const size_t mark = Log().size();
  engine.Step(0.02f);
  engine.SetPaused(true);
  EXPECT_EQ(Since(mark), (std::vector<std::string>{"Fire.update", "touch", "Fire.fire GAME_PAUSE_EVENT true"}));
  engine::Object::DestroyImmediate(starter->gameObject());
  EXPECT_EQ(Log().back(), "input cleared");
  // Entries the game's own start-up would record; none may appear, and main.lua must not have been
  // loaded.
  EXPECT_TRUE(Only({"counter", "clear", "packet.attach", "rtlog.debugConnect", "rtlog.tryConnect", "net", "cfg.init"}).empty());
  EXPECT_TRUE(services->loads.end() == std::find(services->loads.begin(), services->loads.end(), "main.lua"));
}

TEST_F(StarterTest, NothingIsCalledBeforeTheCompletionAndStartRunsOnceEvenWhenTheComponentStartsLater) {
  HeskStarter* starter = AddStarter();
  // Pausing before the completion records nothing, because the script has not yet defined its
  // functions.
  engine.SetPaused(true);
  EXPECT_EQ(Log(), std::vector<std::string>{"assets.init"});
  services->FinishAssets();  // before the component's first frame
  // Two frames, so that a second call of start in a later frame would show up in the count.
  engine.Step(0.02f);
  engine.Step(0.02f);
  size_t inits = 0;
  for (auto& e : Log()) inits += e.rfind("story init", 0) == 0;
  EXPECT_EQ(inits, 1u);
  EXPECT_FALSE(starter->_luaStart);
}

TEST_F(StarterTest, ASecondStarterIsRefusedAndDoesNothing) {
  HeskStarter* first = AddStarter("first");
  HeskStarter* second = AddStarter("second");
  EXPECT_FALSE(first->refused());
  EXPECT_TRUE(second->refused());
  // One entry for two starters: the refused one has not begun another asset loading.
  EXPECT_EQ(Only({"assets.init"}).size(), 1u);
  services->FinishAssets();
  engine.Step(0.02f);
  // Destroying the refused starter must leave the first one registered as running.
  engine::Object::DestroyImmediate(second->gameObject());
  EXPECT_EQ(HeskStarter::running(), first);
  // Once the first is gone a new one may run.
  engine::Object::DestroyImmediate(first->gameObject());
  EXPECT_EQ(HeskStarter::running(), nullptr);
  EXPECT_FALSE(AddStarter("third")->refused());
}

TEST_F(StarterTest, AnErrorOfTheStartScriptIsReported) {
  // Replaces the last module the start script requires, before the starter is made, so the
  // requires before it succeed and the script stops just ahead of its functions.
  services->chunks["battle/battle.lua"] = "error('battle tables missing')";
  std::vector<std::string> errors;
  const int sink = engine::LogHub::Get().AddSink([&](engine::LogType t, const std::string& m, const std::string&) {
    if (t == engine::LogType::Error) errors.push_back(m);
  });
  HeskStarter* starter = AddStarter();
  services->FinishAssets();
  // The sink refers to the local vector, so it is removed before that goes out of scope.
  engine::LogHub::Get().RemoveSink(sink);
  EXPECT_NE(starter->scriptError().find("battle tables missing"), std::string::npos);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("HeskStarter: the start script failed"), std::string::npos);
  // The functions come after the requires: none was defined, none is called.
  EXPECT_TRUE(Only({"story init"}).empty());
  engine.Step(0.02f);
  EXPECT_TRUE(Only({"Fire.update"}).empty());
}

TEST_F(StarterTest, UtilRunsChunksInTheOneEnvironment) {
  // No starter is made here, so the test sets up the shared environment itself.
  GlobalLuaEnv::Instance().Initialize();
  using Wexa::Editor::StoryEditor::Util;
  EXPECT_EQ(Util::GetGlobalEnv(), GlobalLuaEnv::Instance().LuaEnv());
  auto values = Util::DoString("return 1, 'two'", "tool");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].integer, 1);
  EXPECT_EQ(values[1].text, "two");
  // The overload taking bytes runs the same kind of chunk; x_from_tool is assigned and read back
  // in the one call.
  const std::string bytes = "x_from_tool = 7 return x_from_tool";
  auto more = Util::DoString(std::vector<uint8_t>(bytes.begin(), bytes.end()), "tool");
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0].integer, 7);
  EXPECT_THROW(Util::DoString("error('no')", "tool"), engine::script::LuaScriptError);
}

}  // namespace
