/*
 * Runs small Lua chunks through LuaEnv and checks what comes back: results, module lookup, how
 * errors travel, and when handles to Lua values are released. Each test builds its own LuaEnv, but
 * the script-error hook and the dispose-report hook are static, so a test that installs one clears
 * it before the locals its lambda captured go away. Lua failures arrive as LuaScriptError, while
 * C++ exceptions thrown by bound code keep their own type. Several tests compare lua_gettop before
 * and after a failure, because an error must leave the host's stack as it was.
 */
#include "engine/script/lua_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/core/log.h"
#include "engine/script/lua_stack.h"
#include "test_classes.h"
#include "tests/support/temp_dir.h"

using engine::LogCapture;
using engine::LogType;
using engine::script::LuaEnv;
using engine::script::LuaFunction;
using engine::script::LuaScriptError;
using engine::script::LuaTable;

namespace {

// Collects the text of every script error while it is in scope. The hook captures `this`, so the
// destructor has to remove it. It sets null rather than restoring an earlier hook, so two of these
// cannot be nested.
struct HookCount {
  std::vector<std::string> texts;
  HookCount() {
    LuaEnv::SetScriptErrorHook([this](const std::string& t) { texts.push_back(t); });
  }
  ~HookCount() { LuaEnv::SetScriptErrorHook(nullptr); }
};

}  // namespace

TEST(LuaEnv, ChunkRunsInItsEnvironmentTableAndReturnsEveryResult) {
  LuaEnv env;
  env.DoString("fallback = 'global'");
  // The main-table pattern: lookups fall back to _G, assignments stay in the table.
  auto mt = env.DoString("return setmetatable({}, {__index = _G})");
  ASSERT_EQ(mt.size(), 1u);
  LuaTable scoped = mt[0].table();
  // With `scoped` as the chunk's environment, `x = 5` lands in that table, while `fallback` is
  // missing there and is found in _G through __index. The trailing nil still counts as a result,
  // which makes four.
  auto r = env.DoString("x = 5; return fallback, 2, 'three', nil", "main.lua", scoped);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].text, "global");
  EXPECT_TRUE(r[1].isInteger);
  EXPECT_EQ(r[1].integer, 2);
  EXPECT_EQ(r[2].text, "three");
  EXPECT_TRUE(r[3].isNil());
  EXPECT_EQ(scoped.Get<int>("x"), 5);
  EXPECT_TRUE(env.DoString("return x")[0].isNil()) << "the assignment must not create a global";
}

TEST(LuaEnv, ModuleSearcherRewritesNameAndFallsThroughWhenNotFound) {
  LuaEnv env;
  std::vector<std::string> asked;
  // The name is passed by reference and the searcher may rewrite it. 'ui.login' becomes
  // 'ui/login.lua', which turns up as the chunk's source, while the module's own `...` still holds
  // the name given to require.
  env.AddSearcher([&](std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    for (char& c : name)
      if (c == '.') c = '/';
    name += ".lua";
    if (name == "ui/login.lua") return std::string("local n = ... ; return {name = n, chunk = debug.getinfo(1, 'S').source}");
    return std::nullopt;
  });
  auto r = env.DoString("local m = require('ui.login'); return m.name, m.chunk");
  EXPECT_EQ(r[0].text, "ui.login");
  EXPECT_EQ(r[1].text, "@ui/login.lua");
  try {
    // The searcher turns this into 'no/such.lua' and returns nullopt. The error must still quote
    // the name as the script wrote it.
    env.DoString("require('no.such')");
    FAIL() << "missing module must raise";
  } catch (const LuaScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("no module 'no.such' in the custom searchers"), std::string::npos) << e.what();
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"ui.login", "no.such"}));
}

TEST(LuaEnv, ScriptErrorPassesTheHookOnceAndResetsTheStack) {
  HookCount hook;
  LuaEnv env;
  const int top = lua_gettop(env.L());
  try {
    env.DoString("local function f() error('boom') end f()", "bag");
    FAIL();
  } catch (const LuaScriptError& e) {
    // rfind with position 0 is a prefix test: the message begins with the chunk name and line, and
    // the traceback follows on the next line.
    EXPECT_EQ(std::string(e.what()).rfind("bag:1: boom\nstack traceback:", 0), 0u) << e.what();
  }
  ASSERT_EQ(hook.texts.size(), 1u);
  EXPECT_EQ(hook.texts[0].rfind("bag:1: boom", 0), 0u);
  EXPECT_EQ(lua_gettop(env.L()), top);

  // error() with no value, and a syntax error at load time.
  EXPECT_THROW(env.DoString("error()"), LuaScriptError);
  // error() raises nil, so there is no message to pass on and the hook gets this fixed text.
  EXPECT_EQ(hook.texts.back(), "Unknown Lua Error");
  EXPECT_THROW(env.DoString("return +", "broken"), LuaScriptError);
  // One call for 'boom', one for the nil error and one for the syntax error: load failures pass
  // the hook too.
  EXPECT_EQ(hook.texts.size(), 3u);
  EXPECT_EQ(lua_gettop(env.L()), top);
}

TEST(LuaEnv, ErrorInsideNestedCallbackPassesTheHookExactlyOnce) {
  bindtest::BindAll();
  HookCount hook;
  LuaEnv env;
  // Lua → host (Holder:Call) → Lua callback that raises → back through the host → outer caller.
  EXPECT_THROW(env.DoString(R"(
    local h = CS.Wexa.Brask.Holder()
    h:Add(function(v) error('inner ' .. v) end)
    h:Call(7)
  )"),
               LuaScriptError);
  // The error unwinds through the callback and then the outer chunk. Reporting at both levels
  // would give two entries here.
  ASSERT_EQ(hook.texts.size(), 1u);
  EXPECT_NE(hook.texts[0].find("inner 7"), std::string::npos);
}

TEST(LuaEnv, HostExceptionReachesTheCallerAsItsOwnType) {
  bindtest::BindAll();
  HookCount hook;
  LuaEnv env;
  EXPECT_THROW(env.DoString("CS.Wexa.Brask.Counter():Fail()"), std::out_of_range);
  EXPECT_TRUE(hook.texts.empty()) << "host errors are raised as they are, not through the hook";
  // A script can still catch it and read its text.
  auto r = env.DoString("local ok, e = pcall(function() CS.Wexa.Brask.Counter():Fail() end) return ok, tostring(e)");
  EXPECT_FALSE(r[0].boolean);
  // Inside Lua the exception is an error value whose text is the marker followed by what().
  EXPECT_EQ(r[1].text, std::string(engine::script::kHostErrorMarker) + "counter overflow");
}

TEST(LuaEnv, TickReleasesDroppedHandlesAndDisposeReportsLiveCallbacks) {
  std::vector<std::string> reports;
  LuaEnv::SetDisposeReportHook([&](const std::string& name) { reports.push_back(name); });
  {
    LuaEnv env;
    auto f = env.DoString("return function() end")[0].function();
    {
      auto g = env.DoString("return function() end")[0].function();
      EXPECT_EQ(env.liveFunctionHandles(), 2);
    }
    // Dropping `g` only queues its release. The Lua reference is given up at the next Tick, which
    // takes the live count from 2 to 1.
    EXPECT_EQ(env.pendingReleases(), 1u);
    env.Tick();
    EXPECT_EQ(env.pendingReleases(), 0u);
    EXPECT_EQ(env.liveFunctionHandles(), 1);
    // `f` is still held here, and that is what triggers the report.
    env.Dispose();
    EXPECT_TRUE(env.disposed());
    EXPECT_EQ(env.L(), nullptr);
    env.Dispose();  // idempotent, no second report
  }
  // The destructor of `env` has also run by now, after the explicit Dispose, and must not have
  // added a report.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], LuaEnv::DisposeWithCallbacksText());
  {
    LuaEnv clean;
    clean.DoString("return function() end");
  }
  EXPECT_EQ(reports.size(), 1u) << "no handle held: nothing to report";
  LuaEnv::SetDisposeReportHook(nullptr);
}

TEST(LuaEnv, CallbackAfterDisposeIsALoggedNoOp) {
  LogCapture log;
  // Both handles are declared outside the inner block so that they outlive the environment they
  // came from.
  LuaFunction f;
  LuaTable t;
  int calls = 0;
  {
    LuaEnv env;
    f = env.DoString("n = 0; return function(x) n = n + x; return n end")[0].function();
    t = env.Global();
    EXPECT_EQ(f.Call<int>(2), 2);
    EXPECT_TRUE(f.alive());
    ++calls;
  }
  // The environment is gone; the handle must not touch the closed state (ASan watches).
  EXPECT_FALSE(f.alive());
  // A dead handle returns the default value of the requested type. While the environment lived, n
  // was 2, so the zeros here and from the table below cannot be stale reads.
  EXPECT_EQ(f.Call<int>(3), 0);
  f.Call<void>();
  EXPECT_EQ(t.Get<int>("n"), 0);
  // The two calls on `f` each log this warning; the table read does not add one with this text.
  EXPECT_EQ(log.Count(LogType::Warning, "Lua call ignored: its Lua environment was disposed"), 2u);
  // A newer environment is a different generation: the old handle stays dead.
  LuaEnv next;
  EXPECT_FALSE(f.alive());
  EXPECT_EQ(calls, 1);
}

TEST(LuaEnv, HandleDroppedOnAnotherThreadIsReleasedByTick) {
  LuaEnv env;
  auto f = env.DoString("return function() end")[0].function();
  // Assigning an empty handle drops the last reference on the worker thread. A lua_State must not
  // be used from two threads at once, so the drop only queues the release for Tick on the owning
  // thread. The join makes sure it is queued before the count is read.
  std::thread([g = std::move(f)]() mutable { g = LuaFunction(); }).join();
  EXPECT_EQ(env.pendingReleases(), 1u);
  env.Tick();
  EXPECT_EQ(env.pendingReleases(), 0u);
}

TEST(LuaEnv, StandardLibrariesAndBuiltins) {
  LuaEnv env;
  env.AddBuiltin("answer", [](lua_State* L) -> int {
    lua_pushinteger(L, 42);
    return 1;
  });
  auto r = env.DoString("return string.format('%d', 7), math.floor(2.5), require('answer'), type(CS), type(typeof)");
  EXPECT_EQ(r[0].text, "7");
  EXPECT_EQ(r[1].integer, 2);
  EXPECT_EQ(r[2].integer, 42);
  EXPECT_EQ(r[3].text, "table");
  EXPECT_EQ(r[4].text, "function");
}

// Host-side table access runs metamethods protected: a raising one is a script error.
TEST(LuaEnv, RaisingMetamethodsInHostTableAccessAreScriptErrors) {
  LuaEnv env;
  int hooked = 0;
  LuaEnv::SetScriptErrorHook([&](const std::string&) { ++hooked; });
  auto strict = env.DoString(R"(
    local t = setmetatable({present = 1}, {
      __index = function(_, k) error("undefined name " .. tostring(k)) end,
      __newindex = function(_, k) error("read-only " .. tostring(k)) end})
    return t
  )")[0].table();
  // A key that exists in the table never reaches __index, so this read does not raise.
  EXPECT_EQ(strict.Get<int>("present"), 1);
  struct Access {
    const char* what;
    std::function<void()> run;
    const char* error;
  } cases[] = {
      {"Get", [&] { strict.Get<int>("missing"); }, "undefined name missing"},
      {"GetAt", [&] { strict.GetAt<int>(3); }, "undefined name 3"},
      {"Set", [&] { strict.Set("fresh", 2); }, "read-only fresh"},
  };
  for (auto& c : cases) {
    const int top = lua_gettop(env.L());
    try {
      c.run();
      ADD_FAILURE() << c.what << " did not raise";
    } catch (const LuaScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
    }
    // The stack must be level even though the metamethod raised halfway through the access.
    EXPECT_EQ(lua_gettop(env.L()), top) << c.what;
  }
  EXPECT_EQ(hooked, 3);
  // Raw reads run no metamethod; plain tables need none.
  EXPECT_EQ(strict.RawGet<std::optional<int>>("missing"), std::nullopt);
  auto plain = env.NewTable();
  plain.Set("x", 5);
  EXPECT_EQ(plain.Get<int>("x"), 5);
  EXPECT_EQ(plain.GetAt<std::optional<int>>(1), std::nullopt);
  LuaEnv::SetScriptErrorHook(nullptr);
}

// require finds modules in package.preload and the custom searchers only.
TEST(LuaEnv, RequireNeverLoadsFilesOrNativeLibraries) {
  brask_test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "evil");
  {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // require could look for it.
    std::ofstream(dir.path() / "evil" / "mod.lua") << "return 'loaded from the current folder'";
  }
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  LuaEnv env;
  std::string error;
  try {
    // With this path, the stock Lua searcher would map 'evil.mod' to ./evil/mod.lua, which exists.
    // If require did succeed, `error` would stay empty and the check below would fail.
    env.DoString("package.path = './?.lua;' .. package.path; return require('evil.mod')");
  } catch (const LuaScriptError& e) {
    error = e.what();
  }
  // The working directory belongs to the whole process, so it is put back before the checks and
  // before `dir` is destroyed.
  std::filesystem::current_path(cwd);
  EXPECT_NE(error.find("module 'evil.mod' not found"), std::string::npos) << error;
  auto r = env.DoString("return #package.searchers, package.loadlib");
  // Stock Lua installs four searchers; the ones for Lua files and native libraries are absent
  // here.
  EXPECT_EQ(r[0].integer, 2);
  EXPECT_TRUE(r[1].isNil());
}

TEST(LuaEnv, AChunkThatDoesNotCompileRaisesALoadError) {
  LuaEnv env;
  EXPECT_THROW(env.DoString("function ("), engine::script::LuaLoadError);
  try {
    env.DoString("error('at run time')");
  } catch (const engine::script::LuaLoadError&) {
    ADD_FAILURE() << "a run-time error is no load error";
  } catch (const LuaScriptError&) {
  }
}
