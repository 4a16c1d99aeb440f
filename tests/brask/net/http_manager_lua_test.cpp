// HttpManager as scripts see it: a request from Lua with a Lua callback, and HttpData made by
// a script.
#include <gtest/gtest.h>

#include <memory>

#include "brask/bindings.h"
#include "brask/net/http_manager.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "tests/support/http_test_server.h"
#include "tests/support/step_until.h"

namespace {

// Runs scripts through the Lua bindings of HttpManager and HttpData. SetUp gives the manager a
// host component from this test's engine before any script runs, then opens a fresh Lua
// environment. Script callbacks fill the global table `got`, and later Eval calls read it back,
// since the environment keeps its globals between chunks. StepUntil has to drive the engine in
// between, as answers are delivered in frames.
struct HttpLua : ::testing::Test {
  engine::Engine engine;
  brask_test::HttpTestServer server;
  std::unique_ptr<engine::script::LuaEnv> env;

  void SetUp() override {
    // The static runs its lambda for the first test only, so the bindings are registered once per
    // process while each test gets its own environment.
    static const bool bound = [] {
      engine::script::BindEngineCoreOnce();
      BindHttpManager();
      return true;
    }();
    (void)bound;
    auto host = engine::GameObject::Create("PersistRoot");
    Wexa::Brask::HttpManager::SetRoutineHost(host->AddComponent<engine::MonoBehaviour>());
    env = std::make_unique<engine::script::LuaEnv>();
  }
  void TearDown() override { env.reset(); }
  engine::script::LuaValue Eval(const std::string& chunk) {
    auto r = env->DoString(chunk, "test");
    return r.empty() ? engine::script::LuaValue{} : r[0];
  }
};

TEST_F(HttpLua, AScriptRequestCallsItsFunctionWithTheBody) {
  server.Route("/j", brask_test::Answer(200, "{\"v\":1}"));
  server.Route("/bad", brask_test::Answer(500, "x"));
  Eval("H = CS.Wexa.Brask.HttpManager; got = {}\n"
       "H.PostJson('" + server.url("/j") + "', '{}', function(ok, data, err) got.ok = ok; got.text = data.Text;"
       " got.bytes = data.Data end, 0, H.DefaultTimeoutMs)\n"
       "H.Get('" + server.url("/bad") + "', function(ok, data, err) got.bad = ok; got.nodata = data == nil;"
       " got.err = err end, 1, -1)");
  // A false `ok` also counts as arrived, because only nil means that the callback has not run.
  ASSERT_TRUE(brask_test::StepUntil(engine, [&] { return Eval("return got.ok ~= nil and got.bad ~= nil").boolean; }));
  EXPECT_TRUE(Eval("return got.ok").boolean);
  EXPECT_EQ(Eval("return got.text").text, "{\"v\":1}");
  EXPECT_EQ(Eval("return got.bytes").text, "{\"v\":1}");
  EXPECT_FALSE(Eval("return got.bad").boolean);
  EXPECT_TRUE(Eval("return got.nodata").boolean);
  EXPECT_EQ(Eval("return got.err").text, "HTTP/1.1 500 Internal Server Error");
  // One retry was asked for, so the failing route sees the first request and one more.
  EXPECT_EQ(server.count("/bad"), 2);
  EXPECT_EQ(Eval("return CS.Wexa.Brask.HttpManager.JsonContentType").text, "application/json");
  EXPECT_EQ(Eval("return CS.Wexa.Brask.HttpType.Put").integer, 2);
}

TEST_F(HttpLua, ScriptsMakeHttpDataFromBytes) {
  EXPECT_EQ(Eval("return CS.Wexa.Brask.HttpData('abc').Text").text, "abc");
  EXPECT_EQ(Eval("local d = CS.Wexa.Brask.HttpData(); d.Data = 'xy'; return d.Text").text, "xy");
}

}  // namespace
