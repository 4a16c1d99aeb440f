// Destroying an object from inside a host call on that same object: the call must not go on
// with freed memory (ASan), and a call whose arguments destroyed its object refuses to run.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_env.h"
#include "test_classes.h"

using engine::script::LuaEnv;
using engine::script::LuaScriptError;

namespace {

// A value whose fields destroy `target` as they are read.
const char* const kBomb = R"(
  local E = CS.Engine
  function bomb(target)
    return setmetatable({}, {__index = function() E.Object.DestroyImmediate(target) return 1 end})
  end
)";

class DestroyInCall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the scene owns the object, so destroying it frees it.
    auto go = engine::GameObject::Create("doomed");
    relay = go->AddComponent<bindtest::Relay>();
    env.Global().Set("go", go.get());
    env.Global().Set("relay", relay);
    handle = engine::Handle<engine::GameObject>(go);
    env.DoString(kBomb);
  }
  std::string ErrorOf(const std::string& code) {
    try {
      env.DoString(code);
    } catch (const LuaScriptError& e) {
      return e.what();
    }
    return "";
  }
  bool bound_ = (bindtest::BindAll(), true);
  engine::Engine eng;
  LuaEnv env;
  bindtest::Relay* relay = nullptr;
  engine::Handle<engine::GameObject> handle;
};

TEST_F(DestroyInCall, ArgumentsThatDestroyTheirObjectStopTheCall) {
  const char* cases[] = {
      "go.transform.position = bomb(go)",  // property setter
      "go.transform:Translate(bomb(go))",  // method
      "relay.aim = bomb(go)",              // field
  };
  for (const char* code : cases) {
    SetUp();
    EXPECT_NE(ErrorOf(code).find("attempt to use a destroyed"), std::string::npos) << code;
    EXPECT_FALSE(handle.alive()) << code;
  }
}

// An object passed as an argument and destroyed by a later one reads as null, or refuses the
// call where the parameter cannot be null.
TEST_F(DestroyInCall, ArgumentObjectsDestroyedByLaterArgumentsNeverReachTheCall) {
  auto other = engine::GameObject::Create("other");
  env.Global().Set("other", other.get());
  engine::Handle<engine::GameObject> otherHandle(other);
  other.reset();
  EXPECT_EQ(env.DoString("return relay:Aim(other.transform, bomb(other))")[0].integer, -1);
  EXPECT_FALSE(otherHandle.alive());

  other = engine::GameObject::Create("other");
  env.Global().Set("other", other.get());
  other.reset();
  EXPECT_NE(ErrorOf("relay:Follow(other, bomb(other))").find("attempt to use a destroyed Engine.GameObject"), std::string::npos);
}

TEST_F(DestroyInCall, AMethodWhoseCallbackDestroysItsObjectFinishes) {
  auto r = env.DoString("return relay:Call(function() CS.Engine.Object.DestroyImmediate(go) end), go:IsNull()");
  EXPECT_EQ(r[0].integer, 1);
  EXPECT_TRUE(r[1].boolean);
  EXPECT_FALSE(handle.alive());
}

}  // namespace
