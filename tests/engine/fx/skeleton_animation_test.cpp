// The skeleton model: tracks count their time, overrides replace materials, alpha is the tint's.
#include <gtest/gtest.h>

#include "engine/fx/skeleton_animation.h"

#include "engine/core/game_object.h"

namespace {

TEST(SkeletonAnimation, TracksAdvanceAndCompleteByTheirScaledTime) {
  auto s = std::make_shared<engine::SkeletonAnimation>();
  s->animations = {{"idle", 1.0f}, {"hit", 0.5f}};
  auto idle = s->SetAnimation(0, "idle", true);
  auto hit = s->SetAnimation(2, "hit", false);
  hit->timeScale = 2;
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
  EXPECT_FLOAT_EQ(again->trackTime, 0.5f);
  s->ClearTrack(0);
  EXPECT_EQ(s->GetCurrent(0), nullptr);
}

TEST(SkeletonAnimation, OverridesReplaceOnlyTheirSourceMaterial) {
  engine::SkeletonAnimation s;
  auto a = std::make_shared<engine::Material>(), b = std::make_shared<engine::Material>();
  auto clone = std::make_shared<engine::Material>();
  s.customMaterialOverride[a] = clone;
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
  EXPECT_FLOAT_EQ(e->animationEnd, 2);
  g->Advance(0.25f);
  EXPECT_FLOAT_EQ(g->state().GetCurrent(0)->trackTime, 0.5f);
  EXPECT_EQ(go->GetComponent<engine::SkeletonAnimation>(), nullptr);
  EXPECT_EQ(go->GetComponent<engine::SkeletonComponent>(), g);
  auto copy = engine::GameObject::Instantiate(*go);
  auto* c = copy->GetComponent<engine::SkeletonGraphic>();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->timeScale, 2);
  EXPECT_EQ(c->GetCurrent(0), nullptr);  // nothing plays in a copy
}

}  // namespace
