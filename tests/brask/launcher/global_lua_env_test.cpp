// The Lua environment: flags, the module searcher, the main table, cached requires, the
// maintenance step and disposal.
#include "brask/launcher/global_lua_env.h"

#include <gtest/gtest.h>

#include "brask/launcher/lua_loader.h"
#include "brask/log/lua_exception.h"
#include "engine/core/log.h"
#include "engine/script/lua_stack.h"
#include "tests/brask/launcher/boot_fixture.h"

using boot_test::BootTest;
using boot_test::Log;
using engine::script::LuaScriptError;

namespace {

// The environment is a process-wide singleton, so the set-up starts a new one for the test and the
// base class's TearDown disposes it.
class GlobalLuaEnvTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    lua().Initialize();
  }
  static GlobalLuaEnv& lua() { return GlobalLuaEnv::Instance(); }
  // The first result of a chunk run in the global table.
  template <class T>
  T Eval(const std::string& chunk) {
    // `chunk` has to be an expression, since "return " is put in front of it.
    auto r = lua().DoString("return " + chunk, "eval");
    // No result reads as false, zero or an empty string, so a check for a real value fails instead
    // of indexing an empty list.
    if (r.empty()) return T{};
    // The branches have different types, so the choice is made at compile time. The type of the
    // Lua value is not checked against T.
    if constexpr (std::is_same_v<T, bool>) return r[0].boolean;
    else if constexpr (std::is_same_v<T, std::string>) return r[0].text;
    else return static_cast<T>(r[0].isInteger ? r[0].integer : r[0].number);
  }
};

TEST_F(GlobalLuaEnvTest, PlatformFlagsAreThoseOfAnAndroidReleaseBuild) {
  // The first round looks at the environment from SetUp, the second at the one created at the end
  // of the first round.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(Eval<bool>("UNITY_ANDROID == true"));
    // The flags must exist and be false: a flag that was not set is nil, and nil == false is false
    // in Lua.
    for (const char* flag : {"UNITY_EDITOR", "UNITY_DEBUG", "UNITY_IPHONE", "UNITY_HARMONY", "RESOURCE_CHECK"})
      EXPECT_TRUE(Eval<bool>(std::string(flag) + " == false")) << flag;
    lua().Initialize();  // every new environment has them
  }
}

TEST_F(GlobalLuaEnvTest, ModuleNamesBecomeChunkAddresses) {
  // `...` holds the name given to require. It stays "a.b.c" although the chunk is loaded from
  // "a/b/c.lua".
  services->chunks["a/b/c.lua"] = "return { where = (...) }";
  EXPECT_EQ(Eval<std::string>("require('a.b.c').where"), "a.b.c");
  EXPECT_EQ(services->loads, std::vector<std::string>{"a/b/c.lua"});
  // The rewritten address names the chunk in its errors.
  services->chunks["bad/mod.lua"] = "error('boom')";
  try {
    lua().DoString("require('bad.mod')", "caller");
    FAIL() << "no error";
  } catch (const LuaScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("bad/mod.lua"), std::string::npos) << e.what();
  }
}

TEST_F(GlobalLuaEnvTest, SearcherEdgeCases) {
  // Loader takes the name by reference and leaves the rewritten address in it, even when no chunk
  // is found: "x.y" becomes "x/y.lua".
  std::string name = "x.y";
  EXPECT_EQ(LuaLoader::Loader(name), std::nullopt);
  EXPECT_EQ(name, "x/y.lua");
  services->loads.clear();
  // The debugger's module never reaches the assets.
  std::string emmy = "emmy_core.lua";
  // Starts with old content to show that the call empties it. The result is true with no bytes:
  // the name is handled, yet there is nothing to run, so require still fails below.
  std::optional<std::string> bytes = std::string("stale");
  EXPECT_TRUE(LuaLoader::LoadLuaFile(emmy, bytes));
  EXPECT_EQ(bytes, std::nullopt);
  EXPECT_THROW(lua().DoString("require('emmy_core')"), LuaScriptError);
  EXPECT_TRUE(services->loads.empty());
  // A missing asset is "not found here": require reports the module as missing.
  try {
    lua().DoString("require('no.such')");
    FAIL() << "no error";
  } catch (const LuaScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("no.such"), std::string::npos) << e.what();
  }
  EXPECT_EQ(services->loads, std::vector<std::string>{"no/such.lua"});
}

TEST_F(GlobalLuaEnvTest, BuiltInModulesOpen) {
  EXPECT_EQ(Eval<std::string>("type(require('rapidjson').encode)"), "function");
  EXPECT_EQ(Eval<std::string>("type(require('pb'))"), "table");
  // No chunk was asked for, so both modules come from the environment itself.
  EXPECT_TRUE(services->loads.empty());
}

TEST_F(GlobalLuaEnvTest, RequireRunsOnceUntilForceGC) {
  // `runs` is a global of the environment and counts the executions. The second return value shows
  // that a cached require keeps the whole result list.
  services->chunks["m.lua"] = "runs = (runs or 0) + 1 return runs, 'x'";
  auto first = lua().Require("m.lua");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[0].integer, 1);
  EXPECT_EQ((*first)[1].text, "x");
  EXPECT_EQ((*lua().Require("m.lua"))[0].integer, 1);
  EXPECT_EQ(Eval<int>("runs"), 1);
  // Drops the cached results but keeps the environment, so the chunk runs again and its counter
  // goes from 1 to 2.
  lua().ForceGC(false);
  EXPECT_EQ((*lua().Require("m.lua"))[0].integer, 2);
  // The address is used as given, without the module-name rewriting.
  EXPECT_EQ(services->loads, (std::vector<std::string>{"m.lua", "m.lua"}));
}

TEST_F(GlobalLuaEnvTest, ARequireThatFailsIsNotCached) {
  engine::LogCapture logs;
  // Fails on the first run and succeeds on the second; `tries` survives the failure because the
  // environment does.
  services->chunks["flaky.lua"] = "tries = (tries or 0) + 1 if tries == 1 then error('first time') end return tries";
  // An error in the chunk comes back as no value and a warning, not as an exception.
  EXPECT_EQ(lua().Require("flaky.lua"), std::nullopt);
  EXPECT_TRUE(logs.ContainsSubstring(engine::LogType::Warning, "xLua Error: "));
  EXPECT_TRUE(logs.ContainsSubstring(engine::LogType::Warning, "first time"));
  auto second = lua().Require("flaky.lua");
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)[0].integer, 2);
  // Counts the successful second run alone; the failed one left no entry.
  EXPECT_EQ(lua().requiredCount(), 1u);
}

TEST_F(GlobalLuaEnvTest, TheMainChunkRunsInItsOwnTable) {
  // Reads fall back to the globals, while assignments land in the chunk's own table. `hasSelf` is
  // computed inside the chunk, so `self` must be in the table before the chunk runs.
  services->chunks["main.lua"] = R"(
    local fromGlobal = string.format("%d", 7)   -- globals are found through the fallback
    answer = fromGlobal
    function start() return 1 end
    hasSelf = self ~= nil
  )";
  auto main = lua().LoadMain("main.lua");
  EXPECT_EQ(main.Get<std::string>("answer"), "7");
  EXPECT_TRUE(main.Get<bool>("hasSelf"));
  EXPECT_TRUE(main.Get<engine::script::LuaFunction>("start").alive());
  EXPECT_EQ(main.Get<GlobalLuaEnv*>("self"), &lua());
  // Top-level assignments stay in the table.
  EXPECT_TRUE(Eval<bool>("answer == nil and start == nil"));
  EXPECT_FALSE(lua().mainMissing());
}

TEST_F(GlobalLuaEnvTest, AMainChunkErrorStillGivesItsTable) {
  engine::LogCapture logs;
  // `start` is assigned before the error and `update` after it, so the table returned keeps the
  // first and lacks the second.
  services->chunks["main.lua"] = "function start() end\nerror('late failure')\nfunction update() end";
  auto main = lua().LoadMain("main.lua");
  EXPECT_TRUE(main.Get<engine::script::LuaFunction>("start").alive());
  EXPECT_TRUE(main.Get<engine::script::LuaFunction>("update").empty());
  auto warnings = logs.messages(engine::LogType::Warning);
  // One failure gives one warning, with the prefix and the Lua message in the same text.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("xLua Error: ", 0), 0u);
  EXPECT_NE(warnings[0].find("late failure"), std::string::npos);
}

TEST_F(GlobalLuaEnvTest, AMissingMainChunkIsReportedToTheErrorReporter) {
  // No "main.lua" was put into the fake chunks, so the load finds nothing. The result is still a
  // live, usable table, and mainMissing tells this case from a main script that ran.
  std::vector<std::string> titles;
  Wexa::Brask::LuaException::luaCallback = Wexa::Brask::LuaExceptionCallback(
      [&](const std::string& title, const std::string&, bool isLua) { titles.push_back(title + (isLua ? " lua" : " host")); });
  auto main = lua().LoadMain("main.lua");
  EXPECT_TRUE(main.alive());
  EXPECT_TRUE(lua().mainMissing());
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_NE(titles[0].find("main.lua"), std::string::npos);
  EXPECT_NE(titles[0].find(" host"), std::string::npos);
  // The callback holds a reference to `titles`, which ends with this test.
  Wexa::Brask::LuaException::luaCallback = nullptr;
}

TEST_F(GlobalLuaEnvTest, ScriptErrorsPassTheErrorReporterOnceAndReachTheCaller) {
  // Only reports marked as Lua errors are collected, so a second report of the same failure would
  // make the count 2.
  std::vector<std::string> texts;
  Wexa::Brask::LuaException::luaCallback = Wexa::Brask::LuaExceptionCallback(
      [&](const std::string&, const std::string& text, bool isLua) { if (isLua) texts.push_back(text); });
  EXPECT_THROW(lua().DoString("error('reported\\nline two')", "chunk"), LuaScriptError);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("reported"), std::string::npos);
  Wexa::Brask::LuaException::luaCallback = nullptr;
}

TEST_F(GlobalLuaEnvTest, TickRunsOnlyWhenGameTimeAdvanced) {
  // The first step moves game time above zero, so Tick has a new time to stamp.
  engine.Step(0.1f);
  lua().Tick(0);
  const float first = lua().lastGcTime();
  EXPECT_GT(first, 0.f);
  // With a scale of zero the next step is a frame in which game time stands still, so Tick must
  // leave the stamp as it is.
  engine::Time::set_timeScale(0);
  engine.Step(0.1f);
  lua().Tick(0);
  EXPECT_EQ(lua().lastGcTime(), first);
  // Time runs again, and the stamp moves on with it.
  engine::Time::set_timeScale(1);
  engine.Step(0.1f);
  lua().Tick(0);
  EXPECT_GT(lua().lastGcTime(), first);
}

TEST_F(GlobalLuaEnvTest, DestroyAndInitializeNeverLeaveTwoEnvironments) {
  EXPECT_NE(lua().GetRawLuaL(), 0);
  services->chunks["m.lua"] = "return {}";
  auto kept = lua().Require("m.lua");
  ASSERT_TRUE(kept);
  // A handle into the environment, kept to see what becomes of outside references when that
  // environment is disposed.
  auto table = (*kept)[0].table();
  EXPECT_TRUE(table.alive());
  lua().Initialize();  // over a live environment: the old one is disposed
  // The old handle reports itself dead instead of pointing into the new environment.
  EXPECT_FALSE(table.alive());
  EXPECT_EQ(lua().requiredCount(), 0u);
  // Fills the cache of the new environment, so the count after Destroy shows that entries were
  // removed.
  lua().Require("m.lua");
  lua().Destroy();
  EXPECT_EQ(lua().GetRawLuaL(), 0);
  EXPECT_EQ(lua().requiredCount(), 0u);
  // Nothing to do without an environment.
  lua().Tick(0);
  lua().ForceGC(true);
  lua().Destroy();
  EXPECT_EQ(lua().LuaEnv(), nullptr);
}

TEST_F(GlobalLuaEnvTest, ScriptsReachTheEnvironmentThroughItsSingleton) {
  EXPECT_TRUE(Eval<bool>("CS.Wexa.Brask.Singleton(CS.GlobalLuaEnv).Instance:GetRawLuaL() ~= 0"));
  services->chunks["s.lua"] = "return 41 + 1";
  // Scripts see the result list counted from 1, so [1] is the chunk's first value, 42.
  EXPECT_EQ(Eval<int>("CS.Wexa.Brask.Singleton(CS.GlobalLuaEnv).Instance:Require('s.lua')[1]"), 42);
  EXPECT_EQ(Eval<int>("CS.Wexa.Brask.Singleton(CS.GlobalLuaEnv).Instance:DoString('return 5')[1]"), 5);
  // The environment cannot be replaced or closed from a script running in it.
  EXPECT_THROW(lua().DoString("CS.Wexa.Brask.Singleton(CS.GlobalLuaEnv).Instance:Destroy()"), LuaScriptError);
  EXPECT_THROW(lua().DoString("CS.Wexa.Brask.Singleton(CS.GlobalLuaEnv).Instance:Initialize()"), LuaScriptError);
  // Both refused calls left the running environment in place; carrying either out would have freed
  // the state the script runs in.
  EXPECT_NE(lua().GetRawLuaL(), 0);
}

}  // namespace
