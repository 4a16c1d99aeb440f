/*
 * Checks that setting a particle system's start colour from an 8-bit colour leaves one constant
 * colour behind. A flag decides whether alpha comes from the argument or is kept from the colour
 * already there. The tests write a starting gradient through the main module, call the setter and
 * read the result back the same way.
 */
#include "brask/core/particle_system_util.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"

using engine::Color;
using engine::Color32;
using engine::ParticleSystem;
using engine::ParticleSystemGradientMode;
using Wexa::Brask::ParticleSystemUtil;

namespace {

struct StartColorFixture : ::testing::Test {
  // Members are initialised in declaration order, so the engine exists before the next member
  // creates an object.
  engine::Engine engine;
  ParticleSystem* ps = engine::GameObject::Create("fx")->AddComponent<ParticleSystem>();
  Color start() const { return ps->main().startColor.color(); }
};

TEST_F(StartColorFixture, TakesEveryChannelFromTheColourWhenAskedForItsAlpha) {
  ps->main().startColor = engine::MinMaxGradient(Color{1, 1, 1, 0.5f});
  ParticleSystemUtil::SetStartColor(ps, Color32{255, 128, 0, 64}, true);
  EXPECT_EQ(start(), (Color{1, 128 / 255.0f, 0, 64 / 255.0f}));
}

TEST_F(StartColorFixture, KeepsTheCurrentAlphaTakenToEightBitsHalvesToEven) {
  struct Case {
    float current;
    uint8_t kept;
  } cases[] = {
      {0.5f, 128},          // 127.5 -> 128
      {0x1.fbfbfcp-2f, 126},  // 126.5 -> 126, not 127
      {1.5f, 255},          // clamped
      {-0.25f, 0},
      {0.2f, 51},
  };
  // Guards the second case: unless the product is exactly 126.5 it is no tie, and halves-to-even
  // could not be told from halves-up.
  ASSERT_EQ(0x1.fbfbfcp-2f * 255.0f, 126.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    ps->main().startColor = engine::MinMaxGradient(Color{0.1f, 0.2f, 0.3f, c.current});
    ParticleSystemUtil::SetStartColor(ps, Color32{10, 20, 30, 255}, false);
    EXPECT_EQ(start(), (Color{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, c.kept / 255.0f}));
  }
}

TEST_F(StartColorFixture, ReplacesGradientAndRandomModesWithOneConstantColour) {
  engine::Gradient g;
  g.SetKeys({{Color{1, 0, 0}, 0}, {Color{0, 0, 1}, 1}}, {{1, 0}, {0, 1}});
  for (auto mm : {engine::MinMaxGradient(g), engine::MinMaxGradient(Color{0, 0, 0, 0.5f}, Color{1, 1, 1, 0.5f})}) {
    ps->main().startColor = mm;
    // The two-colour gradient comes last, so the check after the loop sees its alpha: 0.5 * 255 =
    // 127.5, which goes to 128.
    ParticleSystemUtil::SetStartColor(ps, Color32{0, 255, 0, 255}, false);
    EXPECT_EQ(ps->main().startColor.mode, ParticleSystemGradientMode::Color);
    EXPECT_EQ(ps->main().startColor.Evaluate(0.7f, 0.3f), start());
    EXPECT_EQ(start().g, 1.0f);
  }
  // The two-colour form kept its maximum's alpha of one half.
  EXPECT_EQ(start().a, 128 / 255.0f);
  // A null system must be accepted quietly.
  ParticleSystemUtil::SetStartColor(nullptr, Color32{}, true);
}

}  // namespace
