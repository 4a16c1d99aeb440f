// Scripts add and find components by type on engine objects, UI objects' ones included, and
// reach the members of the kinds effects drive.
#include <gtest/gtest.h>

#include "engine/assets/material.h"
#include "engine/core/engine.h"
#include "engine/fx/animator.h"
#include "engine/fx/particle_system.h"
#include "engine/script/lua_env.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"
#include "tests/engine/ui/ui_lua_bind.h"

using namespace engine::ui;

namespace {

// Each test builds its own LuaEnv as a local after SetUp has run Bind, so the script state goes
// when the test body ends, before TearDown resets the stage. The engine is a member and outlives
// both.
struct ComponentsLua : ::testing::Test {
  engine::Engine engine;
  void SetUp() override {
    ui_lua_test::Bind();
    UIStage::Reset();
  }
  void TearDown() override { UIStage::Reset(); }
};

// The script does the adding and searching; the C++ checks after it read the same components
// natively, which shows that the script's writes reached the real objects and not copies.
TEST_F(ComponentsLua, ScriptsAddAndFindComponentsByType) {
  auto host = UIObject::Make<UIComponent>();
  auto child = UIObject::Make<UIImage>();
  host->AddChild(child);
  // Hiding the child makes its engine object inactive. The searches below depend on it: the host's
  // particle system alone is found by default, and the child's as well once inactive ones are
  // asked for, so 1 and then 2.
  child->set_visible(false);
  child->displayObject()->AddComponent<engine::ParticleSystem>();
  // The image already carries a mesh renderer of its own, so this one comes second among the
  // child's renderers, which is why the script looks at index 2.
  child->displayObject()->AddComponent<engine::ParticleSystemRenderer>();
  // Declared after the UI objects, so it is destroyed before them and the script's references go
  // first.
  engine::script::LuaEnv env;
  env.Global().Set("go", host->displayObject());
  // A failed assert in the script leaves DoString as a C++ exception, so the checks after it run
  // only if the whole chunk passed. The four components counted on the host are the two it was
  // made with plus the animator and particle system added here.
  env.DoString(R"(
    local E = CS.Engine
    local a = go:AddComponent(typeof(E.Animator))
    assert(a ~= nil and go:GetComponent(typeof(E.Animator)) == a, "added and found by class")
    assert(go:GetComponent("Animator") == a and go:GetComponent("Engine.Animator") == a, "found by name")
    assert(a:GetComponent(typeof(E.Animator)) == a, "a component asks its object")
    assert(a.playing == nil and a.playTime == 0, "nothing playing yet")
    local ps = go:AddComponent(typeof(E.ParticleSystem))
    ps.emission.rateOverTime = 3
    ps.emission.enabled = false
    ps.randomSeed = 7
    ps.useAutoRandomSeed = false
    ps.main.stopAction = 2
    assert(not pcall(function() ps.main.stopAction = 9 end), "stop actions are 0 to 3")
    assert(#go:GetComponents(typeof(E.Component)) == 4, "transform, record, animator, particles")
    assert(go:GetComponent(typeof(E.Behaviour)) == a, "by base class")
    -- the child is hidden: found only with inactive ones included
    assert(go:GetComponentInChildren(typeof(E.ParticleSystem)) == ps, "self first")
    assert(#go:GetComponentsInChildren(typeof(E.ParticleSystem)) == 1, "active only")
    assert(#go:GetComponentsInChildren(typeof(E.ParticleSystem), true) == 2, "inactive too")
    local r = go:GetComponentInChildren(typeof(E.Renderer), true)
    assert(r ~= nil and r:GetComponentInParent(typeof(E.Animator)) == a, "up from the child")
    assert(go:GetComponent(typeof(E.Camera)) == nil and go:GetComponent("NoSuchType") == nil, "absent")
    -- the most derived bound class answers: the image's own mesh renderer comes first and reads
    -- as a mesh renderer, the particles' as a particle renderer
    assert(tostring(r):find("MeshRenderer"), tostring(r))
    local pr = go:GetComponentsInChildren(typeof(E.Renderer), true)[2]
    assert(tostring(pr):find("ParticleSystemRenderer"), tostring(pr))
    for _, bad in ipairs({typeof(E.Transform), typeof(E.Component), "NoSuchType"}) do
      local ok, err = pcall(go.AddComponent, go, bad)
      assert(not ok and tostring(err):find("AddComponent"), tostring(err))
    end
  )", "components");
  // An animator added by the script runs as any behaviour on a UI object does.
  auto* animator = host->displayObject()->GetComponent<engine::Animator>();
  ASSERT_NE(animator, nullptr);
  // Awake has already run inside AddComponent, because the host is active; Start waits for the
  // first Step, checked at the end.
  EXPECT_TRUE(animator->awoken());
  auto* ps = host->displayObject()->GetComponent<engine::ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_FLOAT_EQ(ps->emission().rateOverTime, 3);
  EXPECT_FALSE(ps->emission().enabled);
  EXPECT_EQ(ps->randomSeed, 7u);
  EXPECT_FALSE(ps->useAutoRandomSeed);
  // The script wrote 2, which is Destroy; the refused write of 9 must leave that value in place.
  EXPECT_EQ(ps->main().stopAction, engine::ParticleSystemStopAction::Destroy);
  // The host was never added to the stage, yet one step is enough to start its behaviour.
  engine.Step(0.016f);
  EXPECT_TRUE(animator->started());
}

// Order matters in this script: what it writes before reading r.material lands on the shared
// material, and what it writes to the instance afterwards stays off it.
TEST_F(ComponentsLua, MaterialsAndRenderersAsEffectsUseThem) {
  auto go = engine::GameObject::Create("fx");
  auto* r = go->AddComponent<engine::ParticleSystemRenderer>();
  auto shared = engine::MakeObject<engine::Material>();
  shared->SetColor("_TintColor", {1, 0.5f, 0.25f, 1});
  r->sharedMaterials.push_back(shared);
  engine::script::LuaEnv env;
  // Handed over as the base Renderer, so the script works through the members that all renderers
  // share.
  env.Global().Set("r", static_cast<engine::Renderer*>(r));
  env.DoString(R"(
    local m = r.sharedMaterial
    assert(m:HasProperty("_TintColor") and not m:HasProperty("_ClipBox"))
    local c = m:GetColor("_TintColor")
    m:SetColor("_TintColor", CS.Engine.Color(c.r, c.g, c.b, 0.5))
    m:EnableKeyword("CLIPPED")
    m:SetVector("_ClipBox", {x = 1, y = 2, z = 3, w = 4})
    local own = r.material
    assert(own ~= m and r.material == own and r.sharedMaterial == own, "one instance, drawn in place")
    own:SetFloat("_Stencil", 2)
    assert(m:GetFloat("_Stencil") == 0 and own:IsKeywordEnabled("CLIPPED"), "a copy")
    r.sortingOrder = 7
  )", "materials");
  // Alpha went from 1 to 0.5 on the shared material itself, since that write came before the
  // instance was made.
  EXPECT_FLOAT_EQ(shared->GetColor("_TintColor").a, 0.5f);
  EXPECT_FLOAT_EQ(shared->GetVector("_ClipBox").w, 4);
  // Reading r.material put the instance in the renderer's shared slot, so the renderer no longer
  // points at the material pushed above. The stencil value 2 is on the instance alone; the shared
  // one still read 0.
  EXPECT_NE(r->sharedMaterial(), shared.get());
  EXPECT_FLOAT_EQ(r->sharedMaterial()->GetFloat("_Stencil"), 2);
  EXPECT_EQ(r->sortingOrder, 7);
}

TEST_F(ComponentsLua, ScriptsScrubParticlesSetBlocksAndRebindAnimators) {
  auto go = engine::GameObject::Create("fx");
  auto* ps = go->AddComponent<engine::ParticleSystem>();
  auto* r = go->AddComponent<engine::ParticleSystemRenderer>();
  r->set_sharedMaterial(engine::MakeObject<engine::Material>());
  auto* a = go->AddComponent<engine::Animator>();
  // The controller's single clip, "fx", is what the animator falls back to after Rebind, so
  // Update(0.5) leaves it playing at 0.5.
  a->set_runtimeAnimatorController(engine::MakeObject<engine::RuntimeAnimatorController>(
      std::vector<std::shared_ptr<engine::AnimationClip>>{engine::MakeObject<engine::AnimationClip>("fx", 2)}));
  engine::script::LuaEnv env;
  env.Global().Set("ps", ps);
  env.Global().Set("r", static_cast<engine::Renderer*>(r));
  env.Global().Set("a", a);
  // Emission is left at its defaults here: five particles after half a second means ten a second.
  // The second property block starts empty and is filled by GetPropertyBlock, so reading 3 from it
  // proves the value went through the renderer.
  env.DoString(R"(
    local E = CS.Engine
    ps.main.stopAction = E.ParticleSystemStopAction.Destroy
    ps.main.startColor = E.Color(1, 1, 1, 0.5)
    assert(ps.main.startColor.a == 0.5)
    ps:Simulate(0.5, true, true)
    assert(ps.isPaused and math.abs(ps.time - 0.5) < 1e-6 and ps.particleCount == 5, "simulated")
    assert(ps.subEmitters.subEmittersCount == 0 and ps.subEmitters:GetSubEmitterSystem(0) == nil)
    local b = E.MaterialPropertyBlock()
    b:SetFloat("_Stencil", 3)
    r:SetPropertyBlock(b)
    local out = E.MaterialPropertyBlock()
    r:GetPropertyBlock(out)
    assert(r:HasPropertyBlock() and out:GetFloat("_Stencil") == 3, "block copied")
    a:Rebind()
    a:Update(0.5)
    assert(a.playing.name == "fx" and a.playTime == 0.5, "default clip after a rebind")
  )", "scrub");
  EXPECT_EQ(ps->main().stopAction, engine::ParticleSystemStopAction::Destroy);
  // The same out-of-range value the first test catches with pcall; uncaught in the script, it must
  // reach C++ as an exception. The global ps is still set from the earlier chunk.
  EXPECT_THROW(env.DoString("ps.main.stopAction = 9", "bad"), std::exception);
}

TEST_F(ComponentsLua, ATextFieldsColourReadsAndWritesAsAColour) {
  // The fixture resets only the stage, so this test clears the packages itself, before and after.
  UIPackage::RemoveAllPackages();
  std::string err;
  // The three texts cover a colour without alpha, one whose last two digits are the alpha (80 hex
  // is 128, so 128 / 255), and none at all.
  ASSERT_NE(UIPackage::AddPackage(std::string_view(R"({"id": "p8", "name": "Tint", "items": [
      {"id": "c0", "type": "component", "name": "W", "children": [
        {"type": "text", "id": "n0", "name": "a", "color": "#FF8000"},
        {"type": "text", "id": "n1", "name": "b", "color": "#00000080"},
        {"type": "text", "id": "n2", "name": "c"}]}]})"), "tint", nullptr, &err),
            nullptr)
      << err;
  auto w = std::dynamic_pointer_cast<UIComponent>(UIPackage::CreateObject("Tint", "W"));
  ASSERT_TRUE(w);
  engine::script::LuaEnv env;
  env.Global().Set("w", static_cast<UIObject*>(w.get()));
  // The tolerance is for 128 / 255, which Lua works out in double precision while the colour holds
  // floats; 0 and 1 are exact and compared directly.
  env.DoString(R"(
    local function near(x, y) return math.abs(x - y) < 1e-6 end
    local a, b, c = w:GetChild("a").color, w:GetChild("b").color, w:GetChild("c").color
    assert(a.r == 1 and near(a.g, 128 / 255) and a.b == 0 and a.a == 1, "authored")
    assert(b.r == 0 and near(b.a, 128 / 255), "authored alpha")
    assert(c.r == 0 and c.g == 0 and c.b == 0 and c.a == 1, "black by default")
    -- a track writes values between the 8-bit steps; they read back as written
    w:GetChild("c").color = CS.Engine.Color(0.3, 0.6, 0.9, 0.45)
  )", "text colour");
  auto* c = dynamic_cast<UITextField*>(w->GetChild("c"));
  ASSERT_NE(c, nullptr);
  // Compared exactly, to catch rounding to bytes: 0.3 x 255 is 76.5, so a byte would read back as
  // 76 / 255 or 77 / 255, not 0.3.
  EXPECT_EQ(c->color(), (engine::Color{0.3f, 0.6f, 0.9f, 0.45f}));
  UIPackage::RemoveAllPackages();
}

}  // namespace

// A module kept by a script outlives nothing: once its system is gone it reads as destroyed.
TEST_F(ComponentsLua, AParticleModuleKeptPastItsSystemReadsAsDestroyed) {
  auto go = engine::GameObject::Create("fx");
  auto* ps = go->AddComponent<engine::ParticleSystem>();
  engine::script::LuaEnv env;
  env.Global().Set("ps", ps);
  // The table is a global on purpose: it must survive this chunk so the later one can read the
  // same modules.
  env.DoString(R"(
    kept = { ps.main, ps.emission, ps.colorOverLifetime, ps.subEmitters }
    kept[1].duration = 3
    assert(ps.main == kept[1], "one box per module")
  )", "keep");
  EXPECT_FLOAT_EQ(ps->main().duration, 3);
  // Destroys at once, so no engine step is needed before the script looks again; the reset then
  // drops the test's own reference.
  engine::Object::DestroyImmediate(go.get());
  go.reset();
  // The error text is checked as well as the failure, so an error about a missing member would not
  // pass for a destroyed module.
  env.DoString(R"(
    for i, m in ipairs(kept) do
      local ok, err = pcall(function() return m.enabled or m.duration end)
      assert(not ok and tostring(err):find("destroyed"), i .. ": " .. tostring(err))
    end
  )", "after");
}
