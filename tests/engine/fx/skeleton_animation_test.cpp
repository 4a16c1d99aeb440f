// The skeleton model: tracks count their time, overrides replace materials, alpha is the tint's.
#include <gtest/gtest.h>

#include "engine/fx/skeleton_animation.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/fx/fx_lua.h"
#include "engine/script/bind_core.h"
#include "engine/script/class_binder.h"
#include "engine/script/lua_env.h"

namespace {

// The time a track gains is the step times the skeleton's scale times the entry's own scale. With
// a step of 0.5 and a skeleton scale of 0.5, idle gains 0.25, while hit, with its own scale of 2,
// gains 0.5 and so just reaches its length.
TEST(SkeletonAnimation, TracksAdvanceAndCompleteByTheirScaledTime) {
  auto s = std::make_shared<engine::SkeletonAnimation>();
  s->animations = {{"idle", 1.0f}, {"hit", 0.5f}};
  auto idle = s->SetAnimation(0, "idle", true);
  auto hit = s->SetAnimation(2, "hit", false);
  hit->timeScale = 2;
  // Valid tracks run from 0 to kMaxTracks - 1. An index outside that range yields null instead of
  // an entry, and an unused track inside it also reads as null.
  EXPECT_EQ(s->SetAnimation(engine::SkeletonAnimation::kMaxTracks, "idle", true), nullptr);
  EXPECT_EQ(s->SetAnimation(-1, "idle", true), nullptr);
  EXPECT_EQ(s->GetCurrent(1), nullptr);
  s->timeScale = 0.5f;
  s->Advance(0.5f);
  EXPECT_FLOAT_EQ(idle->trackTime, 0.25f);
  EXPECT_FLOAT_EQ(hit->trackTime, 0.5f);
  EXPECT_FALSE(idle->isComplete());  // looping
  EXPECT_TRUE(hit->isComplete());
  // A replaced entry stays readable but no longer advances.
  auto again = s->SetAnimation(0, "hit", false);
  s->Advance(1);
  EXPECT_FLOAT_EQ(idle->trackTime, 0.25f);
  // The step of 1 is halved by the skeleton's scale, and the new entry still has the default scale
  // of 1, not the 2 set on the earlier hit entry.
  EXPECT_FLOAT_EQ(again->trackTime, 0.5f);
  s->ClearTrack(0);
  EXPECT_EQ(s->GetCurrent(0), nullptr);
}

TEST(SkeletonAnimation, OverridesReplaceOnlyTheirSourceMaterial) {
  engine::SkeletonAnimation s;
  auto a = std::make_shared<engine::Material>(), b = std::make_shared<engine::Material>();
  auto clone = std::make_shared<engine::Material>();
  s.customMaterialOverride[a] = clone;
  // The map is keyed by the source material. A material without an entry, such as b, comes back as
  // itself.
  EXPECT_EQ(s.MaterialFor(a), clone.get());
  EXPECT_EQ(s.MaterialFor(b), b.get());
  s.set_alpha(0.4f);
  EXPECT_FLOAT_EQ(s.color.a, 0.4f);
}

TEST(SkeletonGraphic, TheUIFormHasItsOwnStateAndIsNoSceneForm) {
  auto go = engine::GameObject::CreateTemplate("hero");
  auto* g = go->AddComponent<engine::SkeletonGraphic>();
  g->animations = {{"idle", 2}};
  g->timeScale = 2;
  auto e = g->SetAnimation(0, "idle", true);
  ASSERT_NE(e, nullptr);
  // The entry takes its end time from the animations list, so the list has to be filled before
  // SetAnimation.
  EXPECT_FLOAT_EQ(e->animationEnd, 2);
  g->Advance(0.25f);
  EXPECT_FLOAT_EQ(g->state().GetCurrent(0)->trackTime, 0.5f);
  EXPECT_EQ(go->GetComponent<engine::SkeletonAnimation>(), nullptr);
  // Lookup by the shared base finds the graphic, while lookup by the scene form above does not.
  EXPECT_EQ(go->GetComponent<engine::SkeletonComponent>(), g);
  auto copy = engine::GameObject::Instantiate(*go);
  auto* c = copy->GetComponent<engine::SkeletonGraphic>();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->timeScale, 2);
  EXPECT_EQ(c->GetCurrent(0), nullptr);  // nothing plays in a copy
}

}  // namespace

namespace {

TEST(SkeletonAnimation, ScriptsReachTheStateThroughTheComponentWhileItLives) {
  // Both bindings are registered before the LuaEnv is built, because an environment installs the
  // classes known at its construction.
  engine::script::BindEngineCoreOnce();
  engine::BindFxClasses();
  engine::Engine eng;
  auto go = engine::GameObject::Create("hero");
  auto* s = go->AddComponent<engine::SkeletonAnimation>();
  s->animations = {{"attack", 0.5f}};
  engine::script::LuaEnv env;
  env.Global().Set("sk", s);
  // Only track 1 is set and it is advanced by exactly its length, so it reads as complete and
  // track 0 reads as nil.
  auto r = env.DoString(R"(
    local st = sk.AnimationState
    local e = st:SetAnimation(1, 'attack', false)
    st:Update(0.5)
    return rawequal(st, sk.state), e.animationEnd, tostring(sk:GetCurrent(1).isComplete), tostring(st:GetCurrent(0)))");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_TRUE(r[0].boolean) << "one state, under both names";
  EXPECT_FLOAT_EQ(static_cast<float>(r[1].number), 0.5f) << "the length comes from the skeleton's animations";
  EXPECT_EQ(r[2].text, "true");
  EXPECT_EQ(r[3].text, "nil");
  env.DoString("held = sk.AnimationState");
  // The global held keeps the Lua side of the state. Destroying the object, dropping the local
  // pointer and stepping the engine leave no owner of the skeleton behind it.
  engine::Object::DestroyImmediate(go.get());
  go.reset();
  eng.Step(0.016f);
  try {
    env.DoString("held:ClearTracks()");
    ADD_FAILURE() << "a state kept past its skeleton is refused";
  } catch (const engine::script::LuaScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("attempt to use a destroyed Engine.AnimationState"), std::string::npos) << e.what();
  }
}

}  // namespace
