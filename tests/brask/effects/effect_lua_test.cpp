// Effects from scripts: addEffect in both forms, the unit under CS.ZEffect, the options table,
// and every reference given back after many effects.
#include <gtest/gtest.h>

#include <filesystem>

#include "brask/bindings.h"
#include "engine/assets/catalog_file.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_stack.h"
#include "tests/brask/effects/effect_fixture.h"

namespace {

using namespace effect_test;

// Runs scripts against the fixture's window, which they see as the global `win`. The effect must
// be added before StartEffects, and the bindings registered before the environment is made.
struct EffectLuaTest : EffectFixture {
  std::unique_ptr<engine::script::LuaEnv> env;
  void SetUp() override {
    EffectFixture::SetUp();
    AddEffect("ui_fade", FadeDescription(), "ui_fade", FadeTimeline());
    StartEffects();
    RegisterFrameworkBindings();
    env = std::make_unique<engine::script::LuaEnv>();
    engine::script::LuaConv<UIComponent*>::Push(env->L(), window.get());
    lua_setglobal(env->L(), "win");
  }
  void TearDown() override {
    // The environment closes first, while the window that `win` refers to still exists.
    env.reset();
    EffectFixture::TearDown();
  }
  // Gives the text of the chunk's first result, or "" when it returns nothing. The checks
  // therefore join their values into one string in Lua, with tostring for booleans and nil.
  std::string Run(const std::string& chunk) {
    auto r = env->DoString(chunk, "test");
    return r.empty() ? "" : r[0].text;
  }
  // The catalog's references to the bundles of the effect's two assets, once the released loaders
  // are cleared.
  int EffectBundleRefs() {
    loaders.ClearUnUsedAssets();
    // A bundle that both addresses depend on is counted twice. That does no harm, because the test
    // only compares sums taken in the same way.
    int n = 0;
    for (const char* address : {"ZE/EffectJson/ui/ui_fade.json", "ZE/TimeLine/ui/ui_fade.playable"})
      for (const std::string& id : catalog.getDependentABByKey(address))
        n += catalog.bundleRefCount(engine::BundleKeyOf(std::filesystem::path(id).filename().string()));
    return n;
  }
  // Registry references in use (the host's handles into the environment).
  int RegistryEntries() {
    // A full collection between two ticks settles the environment first, so that garbage still
    // waiting to be collected does not blur the count.
    env->Tick();
    env->FullGC();
    env->Tick();
    lua_State* L = env->L();
    int n = 0;
    lua_pushnil(L);
    // lua_next takes the key from the stack and pushes the next pair, so the loop pops the value
    // alone and leaves the key. At the end lua_next pushes nothing, and the stack is level again.
    while (lua_next(L, LUA_REGISTRYINDEX)) {
      // Released references stay as the numbers of the free list.
      if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) != LUA_TNUMBER) ++n;
      lua_pop(L, 1);
    }
    return n;
  }
};

// Follows one unit through its whole life from Lua: created, signalled, read, moved to a marker,
// destroyed. The script keeps it in the global `unit`, so the later chunks can go on using it.
TEST_F(EffectLuaTest, AScriptStartsAnEffectAndDrivesItsUnit) {
  Run(R"(
    got = {}
    function onCreated(u) unit = u; got[#got + 1] = 'created ' .. u.name .. ' depth ' .. u.depth end
    function onSignal(name, asset) got[#got + 1] = name .. ' ' .. asset.name end
    win:addEffect('ui_fade', {}, onCreated, onSignal, {loop = false})
  )");
  // One step loads and binds the timeline, which runs onCreated; the 1.5 s after it pass both
  // markers, at 0.5 s and 1.2 s.
  Step();
  StepFor(1.5);
  EXPECT_EQ(Run("return table.concat(got, '; ')"), "created ui_fade depth 1; half half; final final");
  // With loop = false the mode is 0, and the time stays at the 1.2 s end although 1.5 s were
  // stepped.
  EXPECT_EQ(Run("return tostring(unit.state) .. ' ' .. unit.mode .. ' ' .. string.format('%.1f', unit.time)"), "1 0 1.2");
  EXPECT_EQ(Run("return tostring(unit.useDefaultScale) .. ' ' .. unit.loadAssetName"),
            "false ZE/TimeLine/ui/ui_fade.playable");
  // The jump sets the time to that of the named signal marker, here "half" at 0.5 s. An unknown
  // name raises an error that pcall can catch.
  EXPECT_EQ(Run("unit:JumpToMaker('half') return string.format('%.1f', unit.time)"), "0.5");
  EXPECT_NE(Run("local ok, e = pcall(function() unit:JumpToMaker('nope') end) return tostring(e)").find("no signal marker \"nope\""),
            std::string::npos);
  // No frame has run since the jump back to 0.5 s, so the fade's end value still stands.
  EXPECT_FLOAT_EQ(bg->alpha(), 1);
  Run(R"(
    local hide = CS.ZEffect.EffectGoState()
    hide.go = win:GetChild('title').displayObject.gameObject
    hide.isActive = false
    unit:AddGoState(hide)
    unit:AddGoState(hide)
    unit:ShowEffectGoList()
  )");
  EXPECT_FALSE(title->displayObject()->activeSelf()) << "the visibility record applied";
  EXPECT_EQ(ZEffectHelper::unitList().back()->effectGoStateList.size(), 1u) << "an equal record is listed once";
  Run("unit:Destory()");
  // The script's reference outlives the destroyed unit: its fields can still be read, but a call
  // that needs the director raises an error.
  EXPECT_NE(Run("local ok, e = pcall(function() unit:Pause() end) return tostring(e)").find("has no director"),
            std::string::npos);
  EXPECT_EQ(Run("return tostring(unit.disposed) .. ' ' .. tostring(unit.zEffectBehavor)"), "true nil");

  // The second form: the description from a text asset, the effect name "".
  auto description = engine::MakeObject<engine::TextAsset>();
  // The asset is filled in memory, so this description is not read from an address.
  const std::string text = FadeDescription();
  description->bytes.assign(text.begin(), text.end());
  engine::script::LuaConv<engine::TextAsset*>::Push(env->L(), description.get());
  lua_setglobal(env->L(), "desc");
  // This form takes one more argument after the asset, and the options table is left out.
  // onCreated is still the global from the first chunk, so `unit` now becomes the new unit.
  Run("got = {} win:addEffect(desc, nil, {}, onCreated, onSignal) ");
  Step();
  // effectName stays empty as no name was given, while name comes from the timelineName in the
  // description.
  EXPECT_EQ(Run("return unit.effectName .. '|' .. unit.name"), "|ui_fade");
}

TEST_F(EffectLuaTest, AHundredEffectsInARowGiveEveryReferenceBack) {
  Run(R"(
    count = 0
    function onCreated(u) count = count + 1 end
    function onSignal(name, asset) end
  )");
  // The baselines are taken after the script's own functions exist, so that these do not show up
  // as a difference at the end.
  const int registryBefore = RegistryEntries();
  const int bundleRefsBefore = EffectBundleRefs();
  const int64_t functionsBefore = env->liveFunctionHandles();
  for (int i = 0; i < 100; ++i) {
    // With remove = true the unit is destroyed at "final", 1.2 s in, and the round steps 1.4 s.
    // The next call therefore loads everything afresh instead of restarting a live unit, and one
    // reference lost per round would show up as 100.
    Run("win:addEffect('ui_fade', {}, onCreated, onSignal, {remove = true, skipDestCheck = false})");
    if (i == 0) {
      Step();
      EXPECT_GT(EffectBundleRefs(), bundleRefsBefore) << "a playing effect holds its timeline's bundle";
    }
    StepFor(1.4, 0.1f);
  }
  // Leaves the sweep time to drop the last round's unit before the counts are compared.
  Step(2);
  EXPECT_EQ(Run("return tostring(count)"), "100");
  EXPECT_TRUE(ZEffectHelper::unitList().empty()) << "the sweep dropped every unit";
  EXPECT_EQ(Refs("ZE/EffectJson/ui/ui_fade.json"), 0);
  EXPECT_EQ(Refs("ZE/TimeLine/ui/ui_fade.playable"), 0);
  EXPECT_EQ(env->liveFunctionHandles(), functionsBefore);
  EXPECT_EQ(RegistryEntries(), registryBefore);
  EXPECT_EQ(EffectBundleRefs(), bundleRefsBefore);
}

}  // namespace
