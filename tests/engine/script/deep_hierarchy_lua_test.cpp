// A script that builds a hierarchy far deeper than the stack and then walks it every way scripts
// can, and integer fields of value types given as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_env.h"

using engine::script::ClassBinder;
using engine::script::LuaEnv;

namespace {

// Static functions that take integer value types, given as tables.
struct IntFields {};

// 50,000 objects, each under the next one made (no walk to build it): `top` and `bottom`.
constexpr const char* kChain = R"(
  E = CS.Engine
  local below
  for i = 1, 50000 do
    local g = E.GameObject(i == 1 and 'bottom' or i == 50000 and 'top' or 'n')
    g.transform.localPosition = E.Vector3(1, 0, 0)
    if below then below.transform:SetParent(g.transform, false) end
    below = g
    if i == 1 then bottom = g end
  end
  top = below
  function gone(o) return not pcall(function() return o.name end) end)";

}  // namespace

// Each case builds its own Engine and LuaEnv and reruns `kChain`, so a chain destroyed by one case
// never affects the next. Code that recursed once per level would use 50,000 nested calls here and
// end the whole test process, not just fail one case.
TEST(DeepHierarchyLua, EveryWalkOfADeepChainRuns) {
  struct Case {
    const char* name;
    const char* code;  // returns "ok"
    // Set only by the Destroy case, whose first script returns 'ok' without testing anything.
    // Whether `bottom` is gone is asked by `check`, after the step.
    bool step = false;  // a frame runs between the code and `check`
    // Read only when `step` is set, so the cases that leave it at its default never run it.
    const char* check = "return 'ok'";
  };
  // Every link adds 1 on x, so `bottom` sits at world x = 50000 and its parent at 49999. Moving
  // `bottom` to world 0 therefore leaves localPosition.x at -49999. In the path case,
  // `path:sub(5)` drops the four characters 'top/', because Transform.Find starts from the
  // children of `top` while GameObject.Find needs the root's name.
  const std::vector<Case> cases = {
      {"DestroyImmediate", "E.Object.DestroyImmediate(top) return gone(bottom) and 'ok'"},
      {"Destroy", "E.Object.Destroy(top) return 'ok'", true, "return gone(bottom) and 'ok'"},
      {"scene load", "E.SceneManagement.SceneManager.LoadScene('Other') return gone(bottom) and 'ok'"},
      {"SetActive", R"(top:SetActive(false) assert(not bottom.activeInHierarchy)
        top:SetActive(true) return bottom.activeInHierarchy and 'ok')"},
      {"GetComponentInChildren and InParent", R"(
        assert(top:GetComponentInChildren(typeof(E.Transform)) == top.transform)
        assert(#top:GetComponentsInChildren(typeof(E.Transform)) == 50000)
        return bottom:GetComponentInParent(typeof(E.Transform)) == bottom.transform and 'ok')"},
      {"Find with a path", R"(
        local parts = {'top'} for i = 2, 49999 do parts[i] = 'n' end parts[50000] = 'bottom'
        local path = table.concat(parts, '/')
        assert(E.GameObject.Find(path) == bottom)
        return top.transform:Find(path:sub(5)) == bottom.transform and 'ok')"},
      {"world values", R"(
        local t = bottom.transform
        assert(t.position.x == 50000 and t.lossyScale.x == 1 and t.rotation.w == 1 and t.eulerAngles.y == 0)
        assert(t:InverseTransformPoint(E.Vector3(0, 0, 0)).x == -50000)
        t.position = E.Vector3(0, 0, 0)
        return t.localPosition.x == -49999 and 'ok')"},
      {"Instantiate", R"(
        local copy = E.Object.Instantiate(top)
        local n, t = 1, copy.transform
        while t.childCount > 0 do t = t:GetChild(0) n = n + 1 end
        E.Object.DestroyImmediate(copy)
        return n == 50000 and 'ok')"},
      {"DontDestroyOnLoad and scene roots", R"(
        E.Object.DontDestroyOnLoad(bottom)
        E.SceneManagement.SceneManager.LoadScene('Other')
        local roots = bottom.scene:GetRootGameObjects()
        return #roots == 1 and roots[1] == top and 'ok')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before `env`, so at the end of each pass the Lua state is closed first, while the
    // engine still exists.
    engine::Engine eng;
    LuaEnv env;
    // Leaves `E`, `top`, `bottom` and `gone` as globals. The case scripts are separate chunks and
    // could not see locals.
    env.DoString(kChain);
    auto r = env.DoString(c.code);
    // An ASSERT, because `r[0]` below would be undefined on an empty result. It ends the whole
    // test, so the remaining cases do not run.
    ASSERT_FALSE(r.empty());
    if (c.step) {
      eng.Step(0.1f);
      r = env.DoString(c.check);
      ASSERT_FALSE(r.empty());
    }
    // A script ending in `condition and 'ok'` returns false when the condition fails, and the text
    // then differs from "ok".
    EXPECT_EQ(r[0].text, "ok");
  }
}

TEST(DeepHierarchyLua, IntegerFieldsOfValueTablesFollowTheIntegerRule) {
  // A function-local static is initialised once per process, so repeating the test does not
  // register the class again. The binding is also in place before the LuaEnv below is made.
  static const bool bound = [] {
    ClassBinder<IntFields>("Test", "IntFields")
        .StaticMethod("Sum2", [](engine::Vector2Int v) { return v.x + v.y; })
        .StaticMethod("Sum3", [](engine::Vector3Int v) { return v.x + v.y + v.z; });
    return true;
  }();
  (void)bound;
  LuaEnv env;
  struct Case {
    const char* call;
    const char* result;  // the sum, or the error
  };
  // 4.0 is a Lua float with an integral value, so it is accepted. 1e300, NaN (0/0) and 0.5 have no
  // integer form. `2^40 // 1` is still a float, but an integral one, so it passes that test and
  // fails the next: 1099511627776 is too large for 32 bits. Each error names the field at fault.
  const std::vector<Case> cases = {
      {"Sum2({x = 3, y = 4.0})", "7"},
      {"Sum3({x = 1, y = 2, z = 3})", "6"},
      {"Sum2({x = 1e300, y = 0})", "bad argument #1 (field x: number has no integer representation)"},
      {"Sum3({x = 0, y = 0, z = 0/0})", "bad argument #1 (field z: number has no integer representation)"},
      {"Sum2({x = 0.5, y = 0})", "bad argument #1 (field x: number has no integer representation)"},
      {"Sum2({x = 0, y = 2^40 // 1})", "bad argument #1 (field y: 1099511627776 does not fit System.Int32)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::string got;
    try {
      // `tostring` runs inside Lua, so a sum arrives as text, and `got` holds either the sum or
      // the message from the handler below.
      got = env.DoString(std::string("return tostring(CS.Test.IntFields.") + c.call + ")")[0].text;
    } catch (const std::exception& e) {
      got = e.what();
    }
    // Searched as a substring, so whatever the script error adds around the message does not
    // matter.
    EXPECT_NE(got.find(c.result), std::string::npos) << got;
  }
}
