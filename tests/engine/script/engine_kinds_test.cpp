// Scenes, layer masks, 2D rays and rectangle transforms as scripts reach them.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/layer_mask.h"
#include "engine/core/rect_transform.h"
#include "engine/script/lua_env.h"
#include "test_classes.h"

using engine::script::LuaEnv;
using engine::script::LuaScriptError;

namespace {

// `env` is a member while the engines are locals of the tests, so an engine is gone before the Lua
// state closes. Tests that need no scene or object create no engine at all.
class EngineKinds : public ::testing::Test {
 protected:
  // Gives only the first result, as text, so scripts join several values into one string. A script
  // that returns nothing gives an empty string. Script errors are not caught here.
  std::string Text(const std::string& code) {
    auto r = env.DoString(code);
    return r.empty() ? "" : r[0].text;
  }
  std::string ErrorOf(const std::string& code) { return bindtest::ErrorOf(env, code); }
  LuaEnv env;
};

// Runs a host function when its object is destroyed.
class OnDestroyHook : public engine::MonoBehaviour {
  BRASK_TYPE(OnDestroyHook, "Test", MonoBehaviour)
 public:
  std::function<void()> run;
  void OnDestroy() override {
    // `run` may be unset, and calling an empty std::function throws.
    if (run) run();
  }
};

// Runs a host function when it wakes; copies carry it.
class AwakeHook : public engine::MonoBehaviour {
  BRASK_TYPE(AwakeHook, "Test", MonoBehaviour)
 public:
  std::function<void()> run;
  void Awake() override {
    if (run) run();
  }
  // Carries `run` over, so a copy instantiated from a template calls the same function when it
  // wakes. What the function captured by reference is shared too and must outlive the copies.
  std::shared_ptr<engine::Component> CloneComponent() const override {
    auto c = std::make_shared<AwakeHook>();
    c->run = run;
    return c;
  }
};

// Throws while its object is torn down, as a failing native component may.
class ThrowsOnDestroy : public engine::Component {
  BRASK_TYPE(ThrowsOnDestroy, "Test", Component)
 protected:
  void OnDestroyImmediate() override { throw std::runtime_error("teardown failed"); }
};

// `kept` moves to a scene of its own with index -1, which `sceneCount` leaves out. The active
// scene then has one root, `a`, since `b` is its child. 'Battle' is in the build list but not
// loaded, so looking it up by name gives nil.
TEST_F(EngineKinds, TheActiveSceneHoldsTheObjectsNotKeptAcrossLoads) {
  engine::Engine eng;
  // An entry's position is its build index, and its scene name is the path without folder and
  // extension: "Scenes/Battle.unity" is scene "Battle", index 1.
  eng.scenesInBuild = {"Start", "Scenes/Battle.unity"};
  EXPECT_EQ(Text(R"(
    local E, SM = CS.Engine, CS.Engine.SceneManagement.SceneManager
    local s = SM.GetActiveScene()
    local a, b, kept = E.GameObject('a'), E.GameObject('b'), E.GameObject('kept')
    b.transform:SetParent(a.transform)
    E.Object.DontDestroyOnLoad(kept)
    local roots = s:GetRootGameObjects()
    local keep = kept.scene
    return table.concat({s.name, s.path, s.buildIndex, tostring(s.isLoaded), s.rootCount, #roots, tostring(roots[1] == a),
      tostring(a.scene == s), tostring(b.scene == s), keep.name, keep.buildIndex, keep:GetRootGameObjects()[1].name,
      SM.sceneCount, SM.sceneCountInBuildSettings, tostring(rawequal(SM.GetSceneAt(0), s)),
      tostring(SM.GetSceneByName('Start') == s), tostring(SM.GetSceneByName('Battle')), tostring(SM.GetSceneByBuildIndex(0) == s),
      tostring(s:IsValid())}, ' '))"),
            "Start Start 0 true 1 1 true true true DontDestroyOnLoad -1 kept 1 2 true true nil true true");
}

TEST_F(EngineKinds, ASceneKeptPastItsUnloadingReadsAsDestroyed) {
  engine::Engine eng;
  eng.scenesInBuild = {"Start", "Scenes/Battle.unity"};
  // These are globals on purpose: the chunks below go on using the old scene, the lost object and
  // the kept one.
  env.DoString(R"(
    SM = CS.Engine.SceneManagement.SceneManager
    old = SM.GetActiveScene()
    gone = CS.Engine.GameObject('gone')
    kept = CS.Engine.GameObject('kept')
    CS.Engine.Object.DontDestroyOnLoad(kept)
    keepScene = kept.scene
    SM.LoadScene('Battle'))");
  // `rootCount` is 0 because `gone` went with the old scene and `kept` lives in the separate one,
  // whose handle stays valid across the load.
  EXPECT_EQ(Text("local s = SM.GetActiveScene() return table.concat({s.name, s.path, s.buildIndex, s.rootCount, "
                 "tostring(old:IsValid()), tostring(CS.Engine.Object.IsNull(old)), tostring(gone:IsNull()), "
                 "tostring(kept.scene == keepScene), tostring(keepScene:IsValid())}, ' ')"),
            "Battle Scenes/Battle.unity 1 0 false true true true true");
  // The method is taken from the class and called on a GameObject, a Vector3 and nil. It answers
  // false for each and raises no error.
  EXPECT_EQ(Text("local v = old.IsValid return tostring(v(kept)) .. tostring(v(CS.Engine.Vector3())) .. tostring(v(nil))"),
            "falsefalsefalse")
      << "not a scene";
  // Unlike IsValid, which can be asked of an unloaded scene, these members raise an error on it.
  for (const char* use : {"return old.name", "return old:GetRootGameObjects()", "return old.isLoaded"})
    EXPECT_NE(ErrorOf(use).find("attempt to use a destroyed Engine.SceneManagement.Scene"), std::string::npos) << use;
  // By build index; a name outside the build list loads a scene of index -1.
  EXPECT_EQ(Text("SM.LoadScene(0) local a = SM.GetActiveScene() local first = a.name SM.LoadScene('Side') "
                 "local b = SM.GetActiveScene() return first .. ' ' .. b.name .. ' ' .. b.buildIndex .. ' ' .. tostring(a:IsValid())"),
            "Start Side -1 false");
  // With two entries in the build list the valid indices are 0 and 1, so 2 is the first one
  // refused.
  EXPECT_NE(ErrorOf("SM.LoadScene(2)").find("build index 2 is outside the 2 scene(s) in the build"), std::string::npos);
  EXPECT_NE(ErrorOf("SM.GetSceneAt(1)").find("index 1 is outside the 1 loaded scene(s)"), std::string::npos);
  EXPECT_EQ(Text("return SM.GetActiveScene().name"), "Side") << "a refused load leaves the scene";
  // Templates belong to no scene.
  auto tmpl = engine::GameObject::CreateTemplate("template");
  env.Global().Set("tmpl", tmpl.get());
  EXPECT_EQ(Text("return tostring(tmpl.scene)"), "nil");
}

TEST_F(EngineKinds, ASceneLoadStartedWhileOneUnloadsIsRefused) {
  engine::Engine eng;
  eng.scenesInBuild = {"Start", "Menu", "Result"};
  // An object whose destruction asks for another scene: the load that destroys it must not be
  // overtaken by a load it cannot finish (the first would then replace the second's scene).
  auto battle = engine::GameObject::Create("battle");
  std::string inner, native;
  // The hook runs inside the LoadScene('Menu') call below, while "Start" is being unloaded. It
  // tries a second load twice, from Lua and from C++, and stores both errors in locals captured by
  // reference, to be checked once the outer load is done.
  battle->AddComponent<OnDestroyHook>()->run = [&] {
    // `pcall` turns the refusal into return values. Without it the error would leave this hook in
    // the middle of the unloading.
    inner = Text("local ok, e = pcall(CS.Engine.SceneManagement.SceneManager.LoadScene, 'Result') return tostring(ok) .. ' ' .. tostring(e)");
    try {
      // Caught right here for the same reason: the outer load has to run to its end.
      eng.LoadScene("Result");
    } catch (const std::logic_error& e) {
      native = e.what();
    }
  };
  env.DoString("SM = CS.Engine.SceneManagement.SceneManager SM.LoadScene('Menu')");
  EXPECT_NE(inner.find("false"), std::string::npos) << inner;
  EXPECT_NE(inner.find("SceneManager.LoadScene: scene \"Result\" cannot be loaded while scene \"Start\" is being unloaded"),
            std::string::npos)
      << inner;
  // The C++ message is compared whole, while the Lua one is only searched, as it may carry more
  // text.
  EXPECT_EQ(native, "SceneManager.LoadScene: scene \"Result\" cannot be loaded while scene \"Start\" is being unloaded");
  EXPECT_EQ(Text("return SM.GetActiveScene().name"), "Menu");
  // `battle` still holds a reference, so the object can be asked about its state after the scene
  // has dropped it.
  EXPECT_TRUE(battle->destroyed());
  EXPECT_EQ(Text("SM.LoadScene(2) return SM.GetActiveScene().name"), "Result") << "the next load goes ahead";

  // A load that fails half-way leaves later loads possible.
  engine::GameObject::Create("broken")->AddComponent<ThrowsOnDestroy>();
  // The exception from the teardown reaches the caller. The loads that follow show that the "being
  // unloaded" state is cleared on this path too; if it stayed set, they would be refused.
  EXPECT_THROW(eng.LoadScene("Menu"), std::runtime_error);
  EXPECT_NO_THROW(eng.LoadScene("Start"));
  EXPECT_EQ(eng.activeScene().name(), "Start");
}

TEST_F(EngineKinds, ACopyWhoseWakeLoadsASceneComesBackAsNull) {
  engine::Engine eng;
  auto prefab = engine::GameObject::CreateTemplate("prefab");
  // The hook runs a script while the outer script is still inside Instantiate, so the same Lua
  // state is entered a second time.
  prefab->AddComponent<AwakeHook>()->run = [&] { env.DoString("CS.Engine.SceneManagement.SceneManager.LoadScene('Battle')"); };
  env.Global().Set("prefab", prefab.get());
  // The load destroys the copy (under a parent too) while it is made; what the call gives back
  // must not be it.
  EXPECT_EQ(Text("local E = CS.Engine return tostring(E.Object.Instantiate(prefab)) .. ' ' .. "
                 "tostring(E.Object.Instantiate(prefab, E.GameObject('holder').transform))"),
            "nil nil");
  EXPECT_EQ(eng.activeScene().name(), "Battle");
}

TEST_F(EngineKinds, SceneHandlesOutliveNoEngine) {
  env.DoString("SM = CS.Engine.SceneManagement.SceneManager");
  {
    // The inner scope ends the engine while `env` and the global `held` live on.
    engine::Engine eng;
    env.DoString("held = SM.GetActiveScene()");
  }
  // With no engine, queries give neutral answers: false, nil and 0. Reading a member of the dead
  // handle or starting a load raises an error.
  EXPECT_EQ(Text("return tostring(held:IsValid()) .. ' ' .. tostring(SM.GetActiveScene()) .. ' ' .. SM.sceneCount"),
            "false nil 0");
  EXPECT_NE(ErrorOf("return held.name").find("attempt to use a destroyed"), std::string::npos);
  EXPECT_NE(ErrorOf("SM.LoadScene('x')").find("no engine is running"), std::string::npos);
}

// A mask has one bit per layer: 'UI' is layer 5 and 'Water' layer 4, so together they give 32 + 16
// = 48. Unknown names add no bit. Layer 31 sets the top bit of a signed 32-bit value, hence
// -2147483648.
TEST_F(EngineKinds, LayerMasksByName) {
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"L.NameToLayer('UI')", "5"},
      {"L.NameToLayer('Ignore Raycast')", "2"},
      {"L.NameToLayer('nope')", "-1"},
      {"L.NameToLayer('')", "-1"},
      {"L.LayerToName(4)", "Water"},
      {"L.LayerToName(3)", ""},
      {"L.LayerToName(32)", ""},
      {"L.LayerToName(-1)", ""},
      {"L.GetMask('UI', 'Water')", "48"},
      {"L.GetMask({'Default', 'UI'})", "33"},
      {"L.GetMask('nope', 'Default')", "1"},
      {"L.GetMask()", "0"},
      {"L().value", "0"},
      {"(function() local m = L() m.value = L.GetMask('UI') return m.value end)()", "32"},
      {"L.NameToLayer('Hero')", "31"},
      {"L.GetMask('Hero')", "-2147483648"},
  };
  // Layer names are set through a free function, not through an engine or the LuaEnv, so the name
  // would stay for later tests. It is cleared again after the loop.
  engine::SetLayerName(31, "Hero");
  for (auto& c : cases) EXPECT_EQ(Text(std::string("local L = CS.Engine.LayerMask return tostring(") + c.expr + ")"), c.expected) << c.expr;
  engine::SetLayerName(31, "");
  EXPECT_NE(ErrorOf("CS.Engine.LayerMask.GetMask('UI', 5)").find("bad argument #2 (System.String expected, got number)"),
            std::string::npos);
  // Layers run from 0 to 31, so 32 is the first index refused. LayerToName gives an empty text for
  // such an index instead.
  EXPECT_THROW(engine::SetLayerName(32, "x"), std::out_of_range);
}

TEST_F(EngineKinds, TwoDimensionalRaysKeepTheirDirectionNormalised) {
  // (3, 4) has length 5 and becomes (0.6, 0.8), so five units from (1, 1) is (4, 5). Assigning
  // `direction` normalises as well: (0, -2) becomes (0, -1), and three units from the origin is
  // (0, -3). A zero direction stays zero, so every point of that ray is its origin.
  EXPECT_EQ(Text(R"(
    local r = CS.Engine.Ray2D({x = 1, y = 1}, CS.Engine.Vector2(3, 4))
    local p = r:GetPoint(5)
    local d1 = r.direction
    r.direction = {x = 0, y = -2}
    r.origin = CS.Engine.Vector2(0, 0)
    local q = r:GetPoint(3)
    local z = CS.Engine.Ray2D({x = 0, y = 0}, {x = 0, y = 0})
    local ray = CS.Engine.Ray(CS.Engine.Vector3(0, 0, 0), CS.Engine.Vector3(0, 0, 2))
    return string.format('%g %g %g %g %g %g %g %g %g', d1.x, d1.y, p.x, p.y, q.x, q.y, z.direction.x, z:GetPoint(4).y,
                         ray:GetPoint(3).z))"),
            "0.6 0.8 4 5 0 -3 0 0 3");
  // Directions too long for a float's squared length still normalise; one with no finite
  // length gives none, like one too short.
  struct Case {
    // 3e30 squared is 9e60, far above the float limit of about 3.4e38, yet the expected result is
    // still 0.6 and 0.8. At the other end, 1e-30 squared is too small for a float, and that
    // direction counts as zero.
    const char* direction;
    const char* expected;
  } cases[] = {
      {"{x = 3e30, y = 4e30}", "0.6 0.8"},
      {"{x = -3.4e38, y = 0}", "-1 0"},
      {"{x = 1/0, y = 1}", "0 0"},
      {"{x = 0/0, y = 1}", "0 0"},
      {"{x = 1e-30, y = 0}", "0 0"},
  };
  for (auto& c : cases)
    EXPECT_EQ(Text(std::string("local d = CS.Engine.Ray2D({x = 0, y = 0}, ") + c.direction +
                   ").direction return string.format('%g %g', d.x, d.y)"),
              c.expected)
        << c.direction;
  // The 3D ray is held to the same rule: 2e30 becomes a unit direction, so the point at distance 3
  // has y = 3.
  EXPECT_EQ(Text("local r = CS.Engine.Ray(CS.Engine.Vector3(0, 0, 0), CS.Engine.Vector3(0, 2e30, 0)) "
                 "return string.format('%g', r:GetPoint(3).y)"),
            "3");
}

TEST_F(EngineKinds, RectTransformsPlaceTheirRectangleInTheParents) {
  engine::Engine eng;
  auto parent = engine::GameObject::Create("parent", engine::TransformKind::Rect);
  auto child = engine::GameObject::Create("child", engine::TransformKind::Rect);
  child->transform()->SetParent(parent->transform(), false);
  env.Global().Set("p", parent.get());
  env.Global().Set("c", child.get());
  // The parent's 200 x 100 rectangle lies around its centre, from (-100, -50). Stretched, the
  // child is 200 - 20 by 100 - 10. Pinned, its anchor is the parent's corner at (100, 50), and the
  // offset of -5 gives (95, 45). Setting localPosition to zero works backwards to an
  // anchoredPosition of (-100, -50). With the pivot at its own top-right corner, the child's
  // rectangle starts at (-30, -20).
  EXPECT_EQ(Text(R"(
    local pt, ct = p.transform, c.transform
    pt.sizeDelta = {x = 200, y = 100}
    local r = pt.rect
    local out = {getmetatable(pt).__name, r.x, r.y, r.width, r.height}
    -- stretched over the parent less a margin
    ct.anchorMin = {x = 0, y = 0}
    ct.anchorMax = {x = 1, y = 1}
    ct.sizeDelta = {x = -20, y = -10}
    r = ct.rect
    out[#out + 1] = r.width .. 'x' .. r.height
    -- pinned to the parent's top-right corner by its own
    ct.anchorMin = {x = 1, y = 1}
    ct.anchorMax = {x = 1, y = 1}
    ct.pivot = {x = 1, y = 1}
    ct.sizeDelta = {x = 30, y = 20}
    ct.anchoredPosition = {x = -5, y = -5}
    out[#out + 1] = ct.localPosition.x .. ',' .. ct.localPosition.y
    ct.localPosition = CS.Engine.Vector3(0, 0, 0)
    out[#out + 1] = ct.anchoredPosition.x .. ',' .. ct.anchoredPosition.y
    out[#out + 1] = ct.rect.x .. ',' .. ct.rect.y
    return table.concat(out, ' '))"),
            "Engine.RectTransform -100.0 -50.0 200.0 100.0 180.0x90.0 95.0,45.0 -100.0,-50.0 -30.0,-20.0");
  // The kind of transform is chosen when an object is created, so a script cannot add a
  // RectTransform later.
  EXPECT_NE(ErrorOf("CS.Engine.GameObject('x'):AddComponent(typeof(CS.Engine.RectTransform))").find("not a component that can be added"),
            std::string::npos);

  // Stretched twice: each level takes its margin off its parent's size.
  auto grandchild = engine::GameObject::Create("grandchild", engine::TransformKind::Rect);
  grandchild->transform()->SetParent(child->transform(), false);
  // The static_cast is valid because `child` was created with TransformKind::Rect.
  auto* ct0 = static_cast<engine::RectTransform*>(child->transform());
  ct0->set_anchorMin({0, 0});
  ct0->set_anchorMax({1, 1});
  ct0->set_sizeDelta({-20, -10});
  auto* gt = static_cast<engine::RectTransform*>(grandchild->transform());
  gt->set_anchorMin({0, 0});
  gt->set_anchorMax({1, 1});
  gt->set_sizeDelta({-20, -10});
  // The child is 180 x 90 and the grandchild takes off another 20 and 10, giving 160 x 80 around
  // its own centre. The child's corner pivot does not matter, as `rect` is relative to the
  // grandchild's pivot.
  EXPECT_EQ(gt->rect(), (engine::Rect{-80, -40, 160, 80}));
  // Puts back the pinned anchors and size that the copy below is compared with. anchorMax is
  // already (1, 1).
  ct0->set_anchorMin({1, 1});
  ct0->set_sizeDelta({30, 20});
  // Detached so that the copy of `parent` contains only the child.
  grandchild->transform()->SetParent(nullptr, false);

  // A copy carries the same kind of transform, with its rectangle.
  auto copy = engine::GameObject::Instantiate(*parent);
  // The dynamic_cast is itself a check: it gives null if the copied child had a plain transform.
  auto* ct = dynamic_cast<engine::RectTransform*>(copy->transform()->GetChild(0));
  ASSERT_NE(ct, nullptr);
  EXPECT_EQ(ct->sizeDelta(), (engine::Vector2{30, 20}));
  EXPECT_EQ(ct->pivot(), (engine::Vector2{1, 1}));
  EXPECT_EQ(ct->anchoredPosition(), (engine::Vector2{-100, -50}));
}

TEST_F(EngineKinds, CameraEnumerationsAndStacks) {
  engine::Engine eng;
  // Enumeration values reach Lua as plain numbers, so `cameraType == 4` holds after Preview is
  // assigned. The `..` joins the digits of Equal (3) and Always (8) into "38" and does not add
  // them. The stack holds one camera after AddToStack and none after RemoveFromStack.
  EXPECT_EQ(Text(R"(
    local E = CS.Engine
    local base = E.GameObject('base'):AddComponent(typeof(E.Camera))
    local overlay = E.GameObject('overlay'):AddComponent(typeof(E.Camera))
    local data = base:GetAdditionalCameraData()
    overlay:GetAdditionalCameraData().renderType = E.CameraRenderType.Overlay
    data:AddToStack(overlay)
    local out = {base.cameraType == E.CameraType.Game, #data.cameraStack, data:StackContains(overlay),
                 overlay:GetAdditionalCameraData().renderType == E.CameraRenderType.Overlay}
    base.cameraType = E.CameraType.Preview
    data:RemoveFromStack(overlay)
    out[#out + 1] = base.cameraType == 4
    out[#out + 1] = #data.cameraStack
    out[#out + 1] = E.CompareFunction.Equal .. E.CompareFunction.Always
    for i, v in ipairs(out) do out[i] = tostring(v) end
    return table.concat(out, ' '))"),
            "true 1 true true true 0 38");
  // 3 lies between valid values but is not one of them, so the setter has to test for the listed
  // values and not just for a range.
  EXPECT_NE(ErrorOf("CS.Engine.GameObject('c'):AddComponent(typeof(CS.Engine.Camera)).cameraType = 3")
                .find("Camera.cameraType must be a CameraType (1, 2, 4, 8 or 16), not 3"),
            std::string::npos);
}

}  // namespace
