// Hermite curves, min-max curves, and particle read-back with the custom-data module.
#include "engine/fx/animation_curve.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/fx/particle_system.h"

using engine::AnimationCurve;
using engine::MinMaxCurve;

TEST(AnimationCurve, HermiteBetweenKeysAndHeldOutsideThem) {
  AnimationCurve linear = AnimationCurve::Linear(0, 1, 1, 0);
  // Flat tangents ease in and out: the midpoint is exact, quarter points are not linear.
  AnimationCurve eased({{1, 1, 0, 0}, {0, 0, 0, 0}});  // given out of order
  // With both tangents zero the cubic becomes 3t² - 2t³, so t = 0.25 gives 0.1875 - 0.03125 =
  // 0.15625 and t = 0.75 gives the mirror value 0.84375.
  struct Case {
    const AnimationCurve* curve;
    float t, expected;
  } cases[] = {
      {&linear, -1, 1}, {&linear, 0, 1}, {&linear, 0.25f, 0.75f}, {&linear, 0.5f, 0.5f}, {&linear, 1, 0}, {&linear, 3, 0},
      {&eased, 0.5f, 0.5f}, {&eased, 0.25f, 0.15625f}, {&eased, 0.75f, 0.84375f}, {&eased, 2, 1},
  };
  for (auto& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.t), c.expected, 1e-6f) << c.t;
  // A curve without keys has nothing to hold or blend, so it reads as 0.
  EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0);
}

TEST(AnimationCurve, MinMaxCurveByMode) {
  MinMaxCurve constant(0.3f), curve(2, AnimationCurve::Linear(0, 0, 1, 1)), two;
  two.mode = engine::ParticleSystemCurveMode::TwoConstants;
  two.constantMin = 0.2f, two.constantMax = 0.6f;
  EXPECT_FLOAT_EQ(constant.Evaluate(0.9f), 0.3f);
  EXPECT_FLOAT_EQ(curve.Evaluate(0.25f), 0.5f);  // the multiplier applies
  // The second argument blends between the two constants: 0.2 + 0.5 * (0.6 - 0.2) = 0.4.
  EXPECT_FLOAT_EQ(two.Evaluate(0, 0.5f), 0.4f);
  EXPECT_FLOAT_EQ(two.Evaluate(0, 7), 0.6f);  // blend clamped
}

TEST(ParticleReadBack, CopiesAtMostTheBufferAndNeverMoreThanLive) {
  engine::Engine e;
  // The shared pointer from Create ends with this statement, so ps stays valid only because the
  // engine's scene owns the object.
  auto* ps = engine::GameObject::Create("fx")->AddComponent<engine::ParticleSystem>();
  engine::Particle buf[2];
  EXPECT_EQ(ps->GetParticles(buf, 2), 0);
  engine::Particle in[3];
  for (int i = 0; i < 3; ++i) in[i].position = {static_cast<float>(i), 0, 0};
  ps->SetParticles(in, 3);
  // Three particles are live but the buffer holds two, so the first two are copied in order and
  // buf[1] is the one placed at x = 1.
  EXPECT_EQ(ps->GetParticles(buf, 2), 2);
  EXPECT_EQ(buf[1].position.x, 1);
  EXPECT_EQ(ps->GetParticles(buf, 0), 0);
  EXPECT_EQ(ps->GetParticles(nullptr, 2), 0);
  // The cap applies when particles are set: of the three given, one is kept.
  ps->main().maxParticles = 1;
  ps->SetParticles(in, 3);
  EXPECT_EQ(ps->particleCount(), 1);
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);

  auto& cd = ps->customData();
  cd.SetVector(engine::ParticleSystemCustomData::Custom1, 0, MinMaxCurve(0.7f));
  cd.SetVector(engine::ParticleSystemCustomData::Custom2, 4, MinMaxCurve(9));  // out of range: ignored
  EXPECT_FLOAT_EQ(cd.GetVector(engine::ParticleSystemCustomData::Custom1, 0).Evaluate(0), 0.7f);
  // The ignored write leaves component 4 unset, and reading it yields a curve worth 0 instead of
  // 9.
  EXPECT_FLOAT_EQ(cd.GetVector(engine::ParticleSystemCustomData::Custom2, 4).Evaluate(0), 0);
}
