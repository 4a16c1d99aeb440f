/*
 * Tests playback control over a small hierarchy and the evaluation of colour gradients. The
 * fixture puts one particle system under another, and calls on the parent reach the child unless
 * told not to. Clear counts show which systems were cleared, and a cloned system takes over the
 * main module but not the playing state.
 */
#include "engine/fx/particle_system.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"

using engine::Color;
using engine::GameObject;
using engine::ParticleSystem;

namespace {

struct ParticleFixture : ::testing::Test {
  // Members are initialised in this order: the engine must exist before the object is created, and
  // root before top is added to it.
  engine::Engine engine;
  std::shared_ptr<GameObject> root = GameObject::Create("fx");
  ParticleSystem* top = root->AddComponent<ParticleSystem>();
  ParticleSystem* child = nullptr;
  void SetUp() override {
    auto c = GameObject::Create("spark");
    c->transform()->SetParent(root->transform(), false);
    c->SetActive(false);  // reached all the same
    child = c->AddComponent<ParticleSystem>();
  }
};

TEST_F(ParticleFixture, PlayPauseStopAndClearReachChildrenUnlessTold) {
  top->Play(false);
  EXPECT_TRUE(top->isPlaying());
  EXPECT_TRUE(child->isStopped());
  top->Play();
  EXPECT_TRUE(child->isPlaying() && child->isEmitting());
  top->Pause();
  EXPECT_TRUE(top->isPaused() && child->isPaused());
  top->Stop(true, engine::ParticleSystemStopBehavior::StopEmitting);
  EXPECT_TRUE(top->isStopped() && !child->isEmitting());
  EXPECT_EQ(child->clearCount(), 0);
  top->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  top->Clear(false);
  // Stopping with clear counts once for both systems and Clear(false) once more for the parent
  // alone, hence 2 and 1.
  EXPECT_EQ(top->clearCount(), 2);
  EXPECT_EQ(child->clearCount(), 1);
}

TEST(MinMaxGradientTest, EvaluatesEveryMode) {
  engine::Gradient g;
  g.SetKeys({{Color{0, 0, 1}, 1}, {Color{1, 0, 0}, 0}}, {{1, 0}, {0, 1}});  // keys sorted by time
  EXPECT_EQ(g.Evaluate(0), (Color{1, 0, 0, 1}));
  // Colour and alpha blend separately: halfway from red to blue gives (0.5, 0, 0.5), and alpha
  // going from 1 to 0 gives 0.5.
  EXPECT_EQ(g.Evaluate(0.5f), (Color{0.5f, 0, 0.5f, 0.5f}));
  EXPECT_EQ(g.Evaluate(2), (Color{0, 0, 1, 0}));
  EXPECT_EQ(engine::Gradient().Evaluate(0.3f), Color::white());

  engine::MinMaxGradient constant(Color{0.2f, 0.4f, 0.6f, 0.8f});
  EXPECT_EQ(constant.Evaluate(0.9f, 0.9f), constant.color());
  engine::MinMaxGradient two(Color{0, 0, 0, 0}, Color{1, 1, 1, 1});
  EXPECT_EQ(two.mode, engine::ParticleSystemGradientMode::TwoColors);
  EXPECT_EQ(two.Evaluate(0, 0.25f), (Color{0.25f, 0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(two.color(), (Color{1, 1, 1, 1}));
  engine::MinMaxGradient grad(g);
  EXPECT_EQ(grad.Evaluate(0.5f), g.Evaluate(0.5f));
  engine::MinMaxGradient random = grad;
  random.mode = engine::ParticleSystemGradientMode::RandomColor;
  // In this mode the second argument, not the time, picks the place on the gradient.
  EXPECT_EQ(random.Evaluate(0, 1), g.Evaluate(1));
  g.set_mode(engine::GradientMode::Fixed);
  // Fixed mode doesn't blend: between two keys it takes the later one, so 0.5 gives the key at
  // time 1, blue with alpha 0.
  EXPECT_EQ(g.Evaluate(0.5f), (Color{0, 0, 1, 0}));
}

TEST_F(ParticleFixture, ClonesKeepTheMainModule) {
  top->main().startColor = engine::MinMaxGradient(Color{1, 0, 0, 0.5f});
  top->main().startLifetime = 2;
  top->Play();
  auto copy = GameObject::Instantiate(*root);
  auto* p = copy->GetComponent<ParticleSystem>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->main().startColor.color(), (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(p->main().startLifetime, 2);
  EXPECT_TRUE(p->isStopped());
}

}  // namespace
