/*
 * Runs small Lua scripts against bound host classes and checks what crosses the border in both
 * directions: arguments, results, object identity, callbacks and errors. The fixture registers the
 * bindings, then opens one Lua environment per test; scripts reach classes through the CS table,
 * and host objects are handed over as globals. Failures are checked by the text of the script
 * error. Tests that use engine objects also create an Engine, and to expire an object they destroy
 * it, drop their own pointer and step the engine once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_env.h"
#include "test_classes.h"

using engine::script::LuaEnv;
using engine::script::LuaScriptError;

namespace {

class Binding : public ::testing::Test {
 protected:
  std::vector<engine::script::LuaValue> Run(const std::string& code) { return env.DoString(code); }
  std::string ErrorOf(const std::string& code) { return bindtest::ErrorOf(env, code); }
  // Members are initialised in the order of their declaration, so this one has to stay above env.
  // The comma expression runs BindAll for its effect and stores true.
  bool bound_ = (bindtest::BindAll(), true);  // before the environment installs the classes
  LuaEnv env;
};

}  // namespace

// The pick follows Lua's number subtypes: 2 is an integer and takes the int overload, while 2.5 is
// a float and takes the double one. The number of arguments separates the two-int form.
TEST_F(Binding, OverloadsArePickedByLuaArgumentTypes) {
  struct Case {
    const char* call;
    const char* picked;
  } cases[] = {
      {"c:Add(2)", "int"},     {"c:Add(2.5)", "double"}, {"c:Add('x')", "string"},
      {"c:Add(1, 2)", "int,int"},
  };
  for (auto& k : cases) {
    // The call is stored in v first, so c.last is read after the overload has recorded its name.
    auto r = Run(std::string("local c = CS.Wexa.Brask.Counter() local v = ") + k.call + " return c.last, v");
    EXPECT_EQ(r[0].text, k.picked) << k.call;
  }
  auto r = Run("local c = CS.Wexa.Brask.Counter() return c:Add(2.5), c:Add('hi')");
  EXPECT_DOUBLE_EQ(r[0].number, 2.5);
  EXPECT_EQ(r[1].text, "hi!");
  // When no overload accepts the arguments, the call raises an error instead of falling back to a
  // near match.
  EXPECT_NE(ErrorOf("CS.Wexa.Brask.Counter():Add({})").find("no overload of 'Add' takes these arguments"), std::string::npos);
}

TEST_F(Binding, PropertiesFieldsStaticsAndConversions) {
  auto r = Run(R"(
    local C = CS.Wexa.Brask.Counter
    local c = C()
    c.count = 4              -- property setter
    c.value = c.value + 1    -- field
    C.created = 9            -- static field
    return c.count, C.Twice(21), C.created, #c:Doubled({1, 2, 3}), c:Doubled({5})[1], c:Bytes('a\0b')
  )");
  // The setter stores 4 and the field write adds 1, and the property then reads 5, so property and
  // field share one value.
  EXPECT_EQ(r[0].integer, 5);
  EXPECT_EQ(r[1].integer, 42);
  EXPECT_EQ(r[2].integer, 9);
  // Writing the static through Lua changes the host class's own variable, not a copy in the class
  // table.
  EXPECT_EQ(bindtest::Counter::created, 9);
  EXPECT_EQ(r[3].integer, 3);
  EXPECT_EQ(r[4].integer, 10);
  // The expected string is built with its length of 3, since a plain literal would end at the zero
  // byte and hide a truncated result.
  EXPECT_EQ(r[5].text, std::string("a\0b", 3));
  EXPECT_NE(ErrorOf("CS.Wexa.Brask.Counter().nosuch = 1").find("cannot set 'nosuch' of Wexa.Brask.Counter"), std::string::npos);
  EXPECT_NE(ErrorOf("CS.Wexa.Brask.Counter():Add()").find("no overload"), std::string::npos);
  // With a dot the 5 lands in the place of self, so it is argument 1 that gets refused.
  EXPECT_NE(ErrorOf("CS.Wexa.Brask.Counter().Echo64(5)").find("bad argument #1"), std::string::npos)
      << "calling with '.' passes no self";
}

TEST_F(Binding, SixtyFourBitIdsCrossBitForBit) {
  // This id is above the largest signed 64-bit integer, so Lua holds it as a negative integer with
  // the same bits. The checks cast back to unsigned before comparing.
  const uint64_t big = (uint64_t{1} << 63) + 12345;
  auto c = std::make_shared<bindtest::Counter>();
  LuaEnv& e = env;
  e.Global().Set("c", c);
  e.Global().Set("big", big);
  auto r = Run("return c:Echo64(big), c:Echo64(math.mininteger), c:Echo64(-1), c:EchoU32(4294967295), c:EchoI64(math.maxinteger), big == c:Echo64(big)");
  EXPECT_EQ(static_cast<uint64_t>(r[0].integer), big);
  EXPECT_EQ(static_cast<uint64_t>(r[1].integer), uint64_t{1} << 63);
  EXPECT_EQ(static_cast<uint64_t>(r[2].integer), UINT64_MAX);
  // An unsigned 32-bit result fits into Lua's 64-bit integer and therefore stays positive.
  EXPECT_EQ(r[3].integer, 4294967295);
  EXPECT_EQ(r[4].integer, INT64_MAX);
  EXPECT_TRUE(r[5].boolean);
  auto fn = Run("return function(v) return v end")[0].function();
  // The same bits have to survive the other way round, when host code calls a Lua function and
  // reads its result.
  EXPECT_EQ(fn.Call<uint64_t>(UINT64_MAX - 1), UINT64_MAX - 1);
}

// Integer parameters: Lua's own rule for floats, the signed or unsigned range of the width.
TEST_F(Binding, IntegerArgumentsFollowLuasRuleAndMustFitTheirWidth) {
  // An integer parameter takes what Lua can turn into an integer exactly, and then accepts both
  // the signed and the unsigned range of its width. For 32 bits that is -2^31 to 2^32 - 1:
  // 0xFFFFFFFF wraps to -1, while 2^32 + 1 is refused rather than cut down to 1. Self counts as
  // argument 1, so the errors name argument 2.
  struct Case {
    const char* call;
    std::optional<int64_t> result;  // nullopt: refused with `error`
    const char* error;
  } cases[] = {
      {"c:EchoI32(7)", 7, nullptr},
      {"c:EchoI32(2^31)", INT32_MIN, nullptr},         // an exact float in the unsigned range
      {"c:EchoI32(0xFFFFFFFF)", -1, nullptr},          // a bit pattern on purpose
      {"c:EchoI32(-2^31)", INT32_MIN, nullptr},
      {"c:EchoI32(2^32 + 1)", std::nullopt, "bad argument #2 (4294967297 does not fit System.Int32)"},
      {"c:EchoI32(4294967297)", std::nullopt, "bad argument #2 (4294967297 does not fit System.Int32)"},
      {"c:EchoI32(-2^31 - 1)", std::nullopt, "does not fit System.Int32"},
      {"c:EchoU32(-1)", 4294967295, nullptr},
      {"c:EchoU32(2^32)", std::nullopt, "does not fit System.UInt32"},
      {"c:EchoU8(255)", 255, nullptr},
      {"c:EchoU8(256)", std::nullopt, "bad argument #2 (256 does not fit System.Byte)"},
      {"c:EchoI32(1.0)", 1, nullptr},
      {"c:EchoI32(1.5)", std::nullopt, "bad argument #2 (number has no integer representation)"},
      {"c:EchoI32('1.5')", std::nullopt, "number has no integer representation"},
      {"c:EchoI32({})", std::nullopt, "bad argument #2 (System.Int32 expected, got table)"},
      {"c:Echo64(math.mininteger)", INT64_MIN, nullptr},  // 2^63 as an id, bit for bit
      {"c:Echo64(2^63)", std::nullopt, "bad argument #2 (number has no integer representation)"},
      {"c:EchoI64(0.5)", std::nullopt, "number has no integer representation"},
  };
  env.Global().Set("c", std::make_shared<bindtest::Counter>());
  for (const Case& k : cases) {
    if (k.result) {
      auto r = Run(std::string("return ") + k.call);
      ASSERT_EQ(r.size(), 1u) << k.call;
      // The expected value is an int64_t, so signed and unsigned results of each width can be
      // compared without another conversion.
      EXPECT_EQ(r[0].integer, *k.result) << k.call;
    } else {
      EXPECT_NE(ErrorOf(std::string("return ") + k.call).find(k.error), std::string::npos) << k.call << ": " << ErrorOf(std::string("return ") + k.call);
    }
  }
  // Results of Lua functions read by host code follow the same rule.
  auto fn = Run("return function(v) return v end")[0].function();
  // 4294967295 lies in the unsigned range and comes back as -1. Two more is out of range and
  // throws, as does a fraction.
  EXPECT_EQ(fn.Call<int32_t>(int64_t{4294967295}), -1);
  EXPECT_THROW(fn.Call<int32_t>(int64_t{4294967297}), LuaScriptError);
  EXPECT_THROW(fn.Call<int32_t>(2.5), LuaScriptError);
}

TEST_F(Binding, SameHostObjectGivesTheSameUserdata) {
  auto c = std::make_shared<bindtest::Counter>();
  engine::Engine eng;
  auto go = engine::GameObject::Create("hero");
  env.Global().Set("c", c);
  env.Global().Set("c2", c);
  env.Global().Set("go", go.get());
  // rawequal skips any __eq metamethod, so true means the very same userdata and not just an equal
  // one. The collection in between must not disturb the entries of objects that are still
  // referenced, and each route to the object, whether global, property or Find, has to end at the
  // same userdata.
  auto r = Run(R"(
    local t1, t2 = go.transform, go.transform
    collectgarbage()
    return rawequal(c, c2), rawequal(t1, t2), rawequal(go, t1.gameObject), rawequal(go, CS.Engine.GameObject.Find('hero'))
  )");
  for (size_t i = 0; i < r.size(); ++i) EXPECT_TRUE(r[i].boolean) << i;
}

TEST_F(Binding, SameLuaFunctionGivesEqualDelegatesAndRemoveThenAddWorks) {
  auto h = std::make_shared<bindtest::Holder>();
  env.Global().Set("h", h);
  // Remove can only find the handler if the same Lua function yields an equal delegate each time
  // it is passed. The count goes 1, 0, 1, so the call with 5 reaches f once and hits ends at 5.
  auto r = Run(R"(
    local hits = 0
    local function f(v) hits = hits + v end
    local same = h:Same(f, f)
    local other = h:Same(f, function() end)
    h:Add(f)
    h:Remove(f)
    local afterRemove = h.count
    h:Add(f)
    h:Call(5)
    return same, other, afterRemove, h.count, hits
  )");
  EXPECT_TRUE(r[0].boolean);
  EXPECT_FALSE(r[1].boolean);
  EXPECT_EQ(r[2].integer, 0);
  EXPECT_EQ(r[3].integer, 1);
  EXPECT_EQ(r[4].integer, 5);
  // Events: obj:event("+", f) / ("-", f).
  auto e = Run(R"(
    local c, n = CS.Wexa.Brask.Counter(), 0
    local function f(v) n = n + v end
    c:changed('+', f) c:Fire(2) c:changed('-', f) c:Fire(100)
    return n
  )");
  // Fire(2) is heard, and Fire(100) comes after the removal and adds nothing.
  EXPECT_EQ(e[0].integer, 2);
}

TEST_F(Binding, CallbackOfAnUnlistedTypeIsRefused) {
  EXPECT_NE(ErrorOf("CS.Unlisted():Take(function() end)").find("outside the callback-type list"), std::string::npos);
  // Nil needs no callback wrapper, so it passes even for a type that is not on the list.
  EXPECT_EQ(ErrorOf("CS.Unlisted():Take(nil)"), "");
}

// The holder outlives the environment whose function it stores. The first call runs the Lua
// function and makes n 3. After the block has closed the environment, the delegate does nothing
// but log one warning.
TEST_F(Binding, DelegateHeldByHostIsANoOpOnceItsEnvironmentIsDisposed) {
  engine::LogCapture log;
  auto h = std::make_shared<bindtest::Holder>();
  {
    LuaEnv local;
    local.Global().Set("h", h);
    // The function is stored in the holder as h->cb and keeps adding to the global n of this
    // environment.
    local.DoString("n = 0; h:SetCallback(function(v) n = n + v end)");
    h->cb(3);
    EXPECT_EQ(local.Global().Get<int>("n"), 3);
  }
  h->cb(4);  // the state is closed: must not be touched
  EXPECT_EQ(log.Count(engine::LogType::Warning, "Lua call ignored: its Lua environment was disposed"), 1u);
}

TEST_F(Binding, DestroyedEngineObjectRaisesAScriptErrorAndReadsAsNull) {
  engine::Engine eng;
  auto go = engine::GameObject::Create("doomed");
  auto* sp = go->AddComponent<bindtest::Spawner>();
  env.Global().Set("go", go.get());
  env.Global().Set("sp", sp);
  // While the object lives, both null checks say false. Nil itself counts as null.
  auto r = Run("return sp:Hit(), go:IsNull(), CS.Engine.Object.IsNull(go), CS.Engine.Object.IsNull(nil)");
  EXPECT_EQ(r[0].integer, 1);
  EXPECT_FALSE(r[1].boolean);
  EXPECT_FALSE(r[2].boolean);
  EXPECT_TRUE(r[3].boolean);
  engine::Object::DestroyImmediate(go.get());
  // As long as this pointer is held the object stays in memory, so it is dropped before the step.
  go.reset();
  eng.Step(0.016f);  // the scene lets the object go; the userdata now holds an expired reference
  // Null checks and tostring have to keep working on a destroyed object, because scripts use them
  // to find out. Every use in the loop below must raise an error instead.
  auto n = Run("return go:IsNull(), CS.Engine.Object.IsNull(sp), tostring(sp)");
  EXPECT_TRUE(n[0].boolean);
  EXPECT_TRUE(n[1].boolean);
  EXPECT_EQ(n[2].text, "null");
  for (const char* code : {"sp:Hit()", "return sp.hits", "return go.name", "go:SetActive(false)"})
    EXPECT_NE(ErrorOf(code).find("attempt to use a destroyed"), std::string::npos) << code;
}

// Methods are found without a C call where that keeps properties working: through the methods
// table itself for classes without properties, through per-userdata tables for ownIndex ones.
TEST_F(Binding, MethodLookupKeepsPropertiesAndSelfApart) {
  // The first result shows the two lookup forms: a class without properties has a table as
  // __index, and Counter, which has properties, has a function. Two Service objects with levels 10
  // and 20 are then bumped separately, one through a method taken out first, and reach 11 and 21.
  // Tables kept per object must not mix up their selves.
  auto r = Run(R"(
    local kinds = type(getmetatable(CS.Wexa.Brask.Singleton(CS.Single).Instance).__index) .. ' ' .. type(getmetatable(CS.Wexa.Brask.Counter()).__index)
    local S = CS.Wexa.Brask.Service
    local a, b = S(), S()
    a.level = 10
    b.level = 20
    a:Bump()
    local bump = b.Bump
    bump(b)
    return kinds, a.level, b.level, a.nothing, rawequal(a, b), type(getmetatable(a).__index)
  )");
  EXPECT_EQ(r[0].text, "table function");
  EXPECT_EQ(r[1].integer, 11);
  EXPECT_EQ(r[2].integer, 21);
  // Reading an unknown name gives nil, while writing one raises an error.
  EXPECT_TRUE(r[3].isNil());
  EXPECT_FALSE(r[4].boolean);
  EXPECT_EQ(r[5].text, "table");
  EXPECT_NE(ErrorOf("CS.Wexa.Brask.Service().missing = 1").find("cannot set 'missing'"), std::string::npos);
  // A method taken from one object and given another works on the other, as with shared tables.
  EXPECT_EQ(Run("local S = CS.Wexa.Brask.Service local a, b = S(), S() a.Bump(b) return a.level, b.level")[1].integer, 1);
}

TEST_F(Binding, DestroyedOwnIndexObjectRaisesOnMethodsAndProperties) {
  engine::Engine eng;
  auto go = engine::GameObject::Create("tower");
  env.Global().Set("t", go->AddComponent<bindtest::Tower>());
  // The first call puts the method lookup to use while the tower is alive, so a method found
  // earlier must still notice the destruction afterwards.
  EXPECT_EQ(Run("t:Shoot() return t.shots")[0].integer, 1);
  engine::Object::DestroyImmediate(go.get());
  go.reset();
  eng.Step(0.016f);
  EXPECT_TRUE(Run("return CS.Engine.Object.IsNull(t)")[0].boolean);
  // Finding the method alone does not check the object, so both the method call and the property
  // read have to raise the error.
  for (const char* code : {"t:Shoot()", "return t.shots"})
    EXPECT_NE(ErrorOf(code).find("attempt to use a destroyed"), std::string::npos) << code;
}

TEST_F(Binding, WhiteAndBlackListsDecideWhatScriptsReach) {
  // White list: only the three listed members (and the accessor named with its "get_" prefix).
  auto w = Run(R"(
    local l = CS.Wexa.Brask.Launcherish()
    l.hasSDKInit = true
    l:ResetToLaunch()
    return l.hasSDKInit, l.InitBugly ~= nil, l.Secret, l.resets, l.level
  )");
  // Listed members work fully: the property can be written and read, and InitBugly is present. An
  // unlisted one reads as nil, as if the class did not have it.
  EXPECT_TRUE(w[0].boolean);
  EXPECT_TRUE(w[1].boolean);
  EXPECT_TRUE(w[2].isNil()) << "Secret is not on the white list";
  EXPECT_TRUE(w[3].isNil()) << "resets is not on the white list";
  EXPECT_EQ(w[4].integer, 3) << "get_level names the property level";
  // Black list: everything except Initialize and Reset; constructors are never filtered.
  auto b = Run(R"(
    local m = CS.Wexa.Brask.Managerish()
    return m.Initialize, m.Reset, m:Load(1), m.count, m.inits
  )");
  EXPECT_TRUE(b[0].isNil());
  EXPECT_TRUE(b[1].isNil());
  // Members that are not on the black list stay callable and readable. The filtered ones are gone
  // from the class, so calling one gives Lua's own error about a nil value.
  EXPECT_EQ(b[2].integer, 2);
  EXPECT_EQ(b[3].integer, 7);
  EXPECT_EQ(b[4].integer, 0);
  EXPECT_NE(ErrorOf("CS.Wexa.Brask.Managerish():Initialize()").find("attempt to call a nil value (method 'Initialize')"),
            std::string::npos);
}

TEST_F(Binding, ReachabilityUnderCS) {
  // Calling the generic name with a type argument selects the bound class for it. Two separate
  // selections lead to one instance, which the pings confirm: the second one, made through b,
  // returns 2.
  auto r = Run(R"(
    local S = CS.Wexa.Brask.Singleton(CS.Single)
    local a, b = S.Instance, CS.Wexa.Brask.Singleton(CS.Single).Instance
    return rawequal(a, b), a:Ping(), b:Ping(), type(CS.Wexa.Brask.Counter), type(CS.Engine.Transform), typeof(CS.Single) == CS.Single
  )");
  EXPECT_TRUE(r[0].boolean);
  EXPECT_EQ(r[1].integer, 1);
  EXPECT_EQ(r[2].integer, 2);
  EXPECT_EQ(r[3].text, "table");
  EXPECT_EQ(r[4].text, "table");
  EXPECT_TRUE(r[5].boolean);
  // Only combinations of type arguments that were bound can be selected. Others raise an error at
  // the selection itself.
  EXPECT_NE(ErrorOf("return CS.Wexa.Brask.Singleton(CS.Wexa.Brask.Counter)").find("has no binding for these type arguments"),
            std::string::npos);
}

TEST_F(Binding, EngineKernelFromLua) {
  engine::Engine eng;
  engine::LogCapture log;
  // The step comes before the script, so the script sees a delta of 0.25 and a frame count of 1.
  eng.Step(0.25f);
  auto r = Run(R"(
    local E = CS.Engine
    local go = E.GameObject('root')
    local child = E.GameObject('kid')
    child.transform:SetParent(go.transform)
    go.transform.position = E.Vector3(1, 2, 3)
    child.transform.localPosition = {x = 1, y = 0, z = 0}
    E.Debug.Log('hello ' .. go.name)
    E.Debug.LogWarning(42)
    local found = go.transform:Find('kid')
    E.Screen.sleepTimeout = E.Screen.NeverSleep
    return child.transform.position.x, go.transform.childCount, rawequal(found, child.transform),
           go:GetComponent('Transform') == go.transform, go:GetComponent(typeof(E.Transform)) == go.transform,
           E.Time.deltaTime, E.Time.frameCount, E.Application.platform == E.RuntimePlatform.Android,
           E.Screen.sleepTimeout, tostring(E.Vector3(1, 2, 3) + E.Vector3.one), (E.Vector3(1, 0, 0) * 2).x,
           (E.Quaternion.Euler(0, 90, 0) * E.Vector3.forward).x
  )");
  // The parent stands at x = 1 and the child is 1 further along, which gives 2. The child's local
  // position was set from a plain table with x, y and z, which is accepted in place of a Vector3.
  EXPECT_FLOAT_EQ(static_cast<float>(r[0].number), 2.0f);
  EXPECT_EQ(r[1].integer, 1);
  EXPECT_TRUE(r[2].boolean);
  EXPECT_TRUE(r[3].boolean);
  EXPECT_TRUE(r[4].boolean);
  EXPECT_FLOAT_EQ(static_cast<float>(r[5].number), 0.25f);
  EXPECT_EQ(r[6].integer, 1);
  EXPECT_TRUE(r[7].boolean);
  EXPECT_EQ(r[8].integer, -1);
  // The host reads the setting the script wrote, so both sides share one value.
  EXPECT_EQ(engine::Screen::sleepTimeout(), -1);
  EXPECT_EQ(r[9].text, "(2.00, 3.00, 4.00)");
  EXPECT_FLOAT_EQ(static_cast<float>(r[10].number), 2.0f);
  // A turn of 90 degrees about y carries forward onto x. The result goes through float sines,
  // hence the tolerance.
  EXPECT_NEAR(r[11].number, 1.0, 1e-5);
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "hello root"));
  // The number passed to LogWarning arrives as text.
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "42"));
}

TEST_F(Binding, TimeSettersRefuseValuesThatWouldStallTheFrameLoop) {
  engine::Engine eng;
  // Infinity, NaN and values with the wrong sign are refused, and so is a fixed step of 0. 1e300
  // is finite in Lua but too large for a float, where it would become infinite.
  const char* refused[] = {
      "CS.Engine.Time.timeScale = math.huge",       "CS.Engine.Time.timeScale = 0/0",
      "CS.Engine.Time.timeScale = -1",              "CS.Engine.Time.fixedDeltaTime = 0",
      "CS.Engine.Time.fixedDeltaTime = -0.02",      "CS.Engine.Time.fixedDeltaTime = 0/0",
      "CS.Engine.Time.fixedDeltaTime = 1e300",      "CS.Engine.Time.maximumDeltaTime = -math.huge",
  };
  for (const char* code : refused) EXPECT_NE(ErrorOf(code).find("must be a finite number"), std::string::npos) << code;
  auto r = Run(R"(
    local T = CS.Engine.Time
    T.timeScale = 2
    T.fixedDeltaTime = 1e-30
    return T.timeScale, T.fixedDeltaTime, T.maximumDeltaTime
  )");
  EXPECT_EQ(r[0].number, 2.0);
  EXPECT_EQ(static_cast<float>(r[1].number), 1e-30f);
  // The refused assignment above left the default maximum in place.
  EXPECT_FLOAT_EQ(static_cast<float>(r[2].number), 1.0f / 3.0f);
  // Scaled by 2, the frame covers 0.04 seconds. Catching up in fixed steps of 1e-30 would take
  // about 4e28 of them, so this returns only because the loop limits its work.
  eng.Step(0.02f);  // bounded although the step is tiny
  EXPECT_TRUE(std::isfinite(Run("return CS.Engine.Time.time")[0].number));
}

// Destroying an object from inside a host call on that same object: the call never goes on with
// freed memory (ASan), and a call whose arguments destroyed its object refuses to run.
namespace {
// `bomb(target)`: a value whose fields destroy `target` as they are read.
const char* const kBomb = R"(
  local E = CS.Engine
  function bomb(target)
    return setmetatable({}, {__index = function() E.Object.DestroyImmediate(target) return 1 end})
  end
)";
// An object only the scene owns (so destroying it frees it), as the script global `name`.
engine::Handle<engine::GameObject> SceneOnly(LuaEnv& env, const std::string& name) {
  // The local pointer ends with this function, and neither the script global nor the returned
  // handle keeps the object alive. The handle can still tell whether it lives.
  auto go = engine::GameObject::Create(name);
  env.Global().Set(name, go.get());
  return engine::Handle<engine::GameObject>(go);
}
}  // namespace

// Value tables are read raw, so a metamethod that would destroy the call's object never runs
// while the call reads its arguments; the object lives and the call sees plain fields.
TEST_F(Binding, ArgumentMetamethodsNeverRunWhileACallReadsThem) {
  engine::Engine eng;
  // The table that bomb returns is empty, so a normal read of x would go to __index and destroy
  // the target, while a raw read just finds nil.
  Run(kBomb);
  const char* cases[] = {
      "doomed.transform.position = bomb(doomed)",  // property setter
      "doomed.transform:Translate(bomb(doomed))",  // method
      "relay.aim = bomb(doomed)",                  // field
      "relay:Aim(doomed.transform, bomb(doomed))", // an object argument before the value
  };
  for (const char* code : cases) {
    auto doomed = SceneOnly(env, "doomed");
    // The relay sits on the doomed object, so destroying the object during a call on the relay
    // would take away the very component being called.
    env.Global().Set("relay", doomed->AddComponent<bindtest::Relay>());
    (void)ErrorOf(code);
    // Whether the call succeeds or raises an error does not matter here, only that reading its
    // arguments did not set off the destruction.
    EXPECT_TRUE(doomed.alive()) << code;
    // Each round removes its object before the next one creates another under the same name.
    engine::Object::DestroyImmediate(doomed.get());
  }
}

TEST_F(Binding, AMethodWhoseCallbackDestroysItsObjectFinishes) {
  engine::Engine eng;
  auto doomed = SceneOnly(env, "doomed");
  env.Global().Set("relay", doomed->AddComponent<bindtest::Relay>());
  // The callback destroys the relay's object while Call is still running on it. Lua evaluates the
  // returned values from left to right, so IsNull is asked only after Call has returned its 1.
  auto r = Run("return relay:Call(function() CS.Engine.Object.DestroyImmediate(doomed) end), doomed:IsNull()");
  EXPECT_EQ(r[0].integer, 1);
  EXPECT_TRUE(r[1].boolean);
  // The object may be kept for the length of the call but no longer, so once the script has
  // finished nothing holds it.
  EXPECT_FALSE(doomed.alive());
}
