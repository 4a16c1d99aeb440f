// The skeleton model: tracks count their time, overrides replace materials, alpha is the tint's.
#include <gtest/gtest.h>

#include "engine/fx/skeleton_animation.h"

namespace {

TEST(SkeletonAnimation, TracksAdvanceAndCompleteByTheirScaledTime) {
  auto s = std::make_shared<engine::SkeletonAnimation>();
  s->animations = {{"idle", 1.0f}, {"hit", 0.5f}};
  auto idle = s->SetAnimation(0, "idle", true);
  auto hit = s->SetAnimation(2, "hit", false);
  hit->timeScale = 2;
  // Valid track numbers run from 0 to kMaxTracks - 1; the ones just outside give a null entry.
  EXPECT_EQ(s->SetAnimation(engine::SkeletonAnimation::kMaxTracks, "idle", true), nullptr);
  EXPECT_EQ(s->SetAnimation(-1, "idle", true), nullptr);
  EXPECT_EQ(s->GetCurrent(1), nullptr);
  s->timeScale = 0.5f;
  s->Advance(0.5f);
  // Track time grows by the step times both scales: 0.5 * 0.5 * 1 = 0.25 for idle and 0.5 * 0.5 *
  // 2 = 0.5 for hit, which is its whole length.
  EXPECT_FLOAT_EQ(idle->trackTime, 0.25f);
  EXPECT_FLOAT_EQ(hit->trackTime, 0.5f);
  EXPECT_FALSE(idle->isComplete());  // looping
  EXPECT_TRUE(hit->isComplete());
  // A replaced entry stays readable but no longer advances.
  auto again = s->SetAnimation(0, "hit", false);
  s->Advance(1);
  EXPECT_FLOAT_EQ(idle->trackTime, 0.25f);
  // The new entry starts from zero and gets 1 * 0.5 = 0.5.
  EXPECT_FLOAT_EQ(again->trackTime, 0.5f);
  s->ClearTrack(0);
  EXPECT_EQ(s->GetCurrent(0), nullptr);
}

TEST(SkeletonAnimation, OverridesReplaceOnlyTheirSourceMaterial) {
  engine::SkeletonAnimation s;
  auto a = std::make_shared<engine::Material>(), b = std::make_shared<engine::Material>();
  auto clone = std::make_shared<engine::Material>();
  // The map is keyed by the shared pointer, so material a itself is swapped and b, built the same
  // way, is not.
  s.customMaterialOverride[a] = clone;
  EXPECT_EQ(s.MaterialFor(a), clone.get());
  EXPECT_EQ(s.MaterialFor(b), b.get());
  s.set_alpha(0.4f);
  EXPECT_FLOAT_EQ(s.color.a, 0.4f);
}

}  // namespace
