/*
 * Checks particle systems, their gradients and the materials of renderers, mostly without drawing
 * anything. Time moves in two ways: Simulate steps a system by hand and leaves it paused, while
 * Engine::Step runs playing systems and their stop actions. Particle counts follow from rate times
 * elapsed time, less those past their lifetime, so the expected numbers depend on the exact step
 * lengths. Copies made with Instantiate are compared with their originals to see what is carried
 * over, what is pointed anew and what is owned separately.
 */
#include "engine/fx/particle_system.h"

#include <gtest/gtest.h>

#include "engine/assets/material.h"
#include "engine/core/engine.h"
#include "engine/core/transform.h"

using engine::Color;
using engine::GameObject;
using engine::ParticleSystem;

namespace {

// A system with one child system below it. Members are initialised in the order declared, so the
// engine exists before root, and root before top adds a component to it. The local pointer to the
// child object ends with SetUp, so from then on the object is reached through its parent.
struct ParticleFixture : ::testing::Test {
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
  // The false argument keeps the call to this system alone; the calls without it reach the child
  // too.
  top->Play(false);
  EXPECT_TRUE(top->isPlaying());
  EXPECT_TRUE(child->isStopped());
  top->Play();
  EXPECT_TRUE(child->isPlaying() && child->isEmitting());
  top->Pause();
  EXPECT_TRUE(top->isPaused() && child->isPaused());
  top->Stop(true, engine::ParticleSystemStopBehavior::StopEmitting);
  // No time has passed, so there are no particles to wait for and the system counts as stopped at
  // once.
  EXPECT_TRUE(top->isStopped() && !child->isEmitting());
  EXPECT_EQ(child->clearCount(), 0);
  top->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  top->Clear(false);
  // The clearing stop reached both systems, and Clear(false) only the top one: 2 against 1.
  EXPECT_EQ(top->clearCount(), 2);
  EXPECT_EQ(child->clearCount(), 1);
}

TEST(MinMaxGradientTest, EvaluatesEveryMode) {
  engine::Gradient g;
  // The colour keys are given last first, so red at time 0 below proves the sorting. Colour and
  // alpha have separate key lists.
  g.SetKeys({{Color{0, 0, 1}, 1}, {Color{1, 0, 0}, 0}}, {{1, 0}, {0, 1}});  // keys sorted by time
  EXPECT_EQ(g.Evaluate(0), (Color{1, 0, 0, 1}));
  EXPECT_EQ(g.Evaluate(0.5f), (Color{0.5f, 0, 0.5f, 0.5f}));
  // Times past the last key hold its value: blue, with alpha 0.
  EXPECT_EQ(g.Evaluate(2), (Color{0, 0, 1, 0}));
  EXPECT_EQ(engine::Gradient().Evaluate(0.3f), Color::white());

  engine::MinMaxGradient constant(Color{0.2f, 0.4f, 0.6f, 0.8f});
  EXPECT_EQ(constant.Evaluate(0.9f, 0.9f), constant.color());
  engine::MinMaxGradient two(Color{0, 0, 0, 0}, Color{1, 1, 1, 1});
  EXPECT_EQ(two.mode, engine::ParticleSystemGradientMode::TwoColors);
  // The second argument blends the two colours and the time is ignored: 0 + 0.25 * (1 - 0) in each
  // channel.
  EXPECT_EQ(two.Evaluate(0, 0.25f), (Color{0.25f, 0.25f, 0.25f, 0.25f}));
  // With two colours, color() gives the second, upper one.
  EXPECT_EQ(two.color(), (Color{1, 1, 1, 1}));
  engine::MinMaxGradient grad(g);
  EXPECT_EQ(grad.Evaluate(0.5f), g.Evaluate(0.5f));
  engine::MinMaxGradient random = grad;
  random.mode = engine::ParticleSystemGradientMode::RandomColor;
  // In this mode the second argument picks the place on the gradient, so the time of 0 is ignored
  // and the end is read.
  EXPECT_EQ(random.Evaluate(0, 1), g.Evaluate(1));
  g.set_mode(engine::GradientMode::Fixed);
  // Fixed mode does not blend: between keys at 0 and 1 it already takes the later key. The
  // gradients built from g above were checked before this change.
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
  // Settings are copied but the play state is not: the original was playing.
  EXPECT_TRUE(p->isStopped());
}

TEST_F(ParticleFixture, SimulateStepsByHandFromARestartAndLeavesTheSystemPaused) {
  top->main().startLifetime = 1;
  top->emission().rateOverTime = 10;
  child->emission().rateOverTime = 20;
  // At 10 a second 0.55 s gives 5.5, so 5 whole particles; the child's 20 a second gives 11.
  top->Simulate(0.55f);
  EXPECT_FLOAT_EQ(top->time(), 0.55f);
  EXPECT_EQ(top->particleCount(), 5);
  EXPECT_EQ(child->particleCount(), 11);
  EXPECT_TRUE(top->isPaused() && child->isPaused());
  // Without a restart it goes on from where it was; particles older than their lifetime die.
  top->Simulate(0.7f, false, false);
  EXPECT_FLOAT_EQ(top->time(), 1.25f);
  EXPECT_EQ(top->particleCount(), 12);  // 5 + 7, then the first 5 at 0.7 s of age survive
  top->Simulate(0.5f, false, false);
  EXPECT_EQ(top->particleCount(), 12);  // the first 5 died, 5 were born
  // The second argument leaves the child out; the third decides whether to restart.
  EXPECT_EQ(child->particleCount(), 11);  // not reached
  // A restart with a zero step is a plain reset: no particles and time 0.
  top->Simulate(0, false, true);
  EXPECT_EQ(top->particleCount(), 0);
  EXPECT_FLOAT_EQ(top->time(), 0);
  // Simulation speed scales the step; the start delay holds emission back.
  top->main().simulationSpeed = 2;
  top->main().startDelay = 0.5f;
  // Half a second at double speed is 1 s of system time, and this call restarts by default. The
  // delay takes the first 0.5 s, leaving 0.5 s at 10 a second: 5 particles rather than 10.
  top->Simulate(0.5f, false);
  EXPECT_FLOAT_EQ(top->time(), 1);
  EXPECT_EQ(top->particleCount(), 5);
  // Playing after Simulate resumes; the particles already made are kept.
  top->Play(false);
  EXPECT_TRUE(top->isPlaying());
  EXPECT_EQ(top->particleCount(), 5);
}

TEST_F(ParticleFixture, AFixedSeedRepeatsItsParticlesAndAutoSeedsDoNot) {
  top->main().startColor = engine::MinMaxGradient(Color{0, 0, 0, 0}, Color{1, 1, 1, 1});
  // Restarts the system, runs it for one second and returns the red of each particle's start
  // colour. With start colours between all zeros and all ones, red is the random blend itself, so
  // equal lists mean equal random draws.
  auto colours = [&] {
    top->Simulate(1, false);
    std::vector<engine::Particle> out(static_cast<size_t>(top->particleCount()));
    top->GetParticles(out.data(), top->particleCount());
    std::vector<float> reds;
    for (auto& p : out) reds.push_back(p.startColor.r);
    return reds;
  };
  top->useAutoRandomSeed = false;
  top->randomSeed = 7;
  const auto a = colours();
  ASSERT_EQ(a.size(), 10u);
  // The seed fixes the sequence, not one value shared by all the particles.
  EXPECT_NE(a[0], a[1]);
  EXPECT_EQ(colours(), a);
  top->randomSeed = 8;
  EXPECT_NE(colours(), a);
  top->useAutoRandomSeed = true;
  // The seed is still 8, but with automatic seeds on it no longer decides the outcome.
  EXPECT_NE(colours(), colours());
}

// Runs each action through a stop by hand or by reaching the duration, and expects nothing to
// happen while particles are left.
TEST(ParticleStopActions, RunOnceTheStoppedSystemsLastParticleIsGone) {
  struct Case {
    engine::ParticleSystemStopAction action;
    bool stopByHand;
  } cases[] = {{engine::ParticleSystemStopAction::None, false},
               {engine::ParticleSystemStopAction::Disable, false},
               {engine::ParticleSystemStopAction::Destroy, true},
               {engine::ParticleSystemStopAction::Callback, true},
               {engine::ParticleSystemStopAction::Callback, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action) * 10 + c.stopByHand);
    // A new engine for each case, so a destroyed or disabled object does not carry over to the
    // next.
    engine::Engine engine;
    auto go = GameObject::Create("burst");
    auto* ps = go->AddComponent<ParticleSystem>();
    int callbacks = 0;
    auto* listener = go->AddComponent<engine::MonoBehaviour>();
    listener->RegisterMessage("OnParticleSystemStopped", [&](const std::string&) { ++callbacks; });
    ps->main().loop = false;
    ps->main().duration = 0.5f;
    ps->main().startLifetime = 1;
    ps->main().stopAction = c.action;
    // The shared_ptr keeps the memory but does not show destruction; the handle does, even while
    // go is still held.
    engine::Handle<GameObject> handle(go);
    ps->Play();
    engine.Step(0.25f);
    EXPECT_GT(ps->particleCount(), 0);
    if (c.stopByHand) ps->Stop();
    // Now at 0.75 s: past the 0.5 s duration, but the particles live for 1 s, so the action must
    // wait.
    engine.Step(0.5f);
    EXPECT_GT(ps->particleCount(), 0);  // still alive: nothing happens yet
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(go->activeSelf());
    // Brings the clock to 1.75 s, by when the last particle has died.
    for (int i = 0; i < 4; ++i) engine.Step(0.25f);
    ASSERT_TRUE(handle.alive() || c.action == engine::ParticleSystemStopAction::Destroy);
    EXPECT_EQ(handle.alive(), c.action != engine::ParticleSystemStopAction::Destroy);
    // After Destroy the component pointer must not be used, so this case ends here.
    if (!handle.alive()) continue;
    EXPECT_TRUE(ps->isStopped());
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_EQ(go->activeSelf(), c.action != engine::ParticleSystemStopAction::Disable);
    EXPECT_EQ(callbacks, c.action == engine::ParticleSystemStopAction::Callback ? 1 : 0);
    engine.Step(0.25f);
    EXPECT_LE(callbacks, 1);  // once per stop
  }
}

TEST_F(ParticleFixture, SubEmittersBelowTheSystemAreFoundAgainInCopies) {
  auto outside = GameObject::Create("elsewhere");
  auto* far = outside->AddComponent<ParticleSystem>();
  top->subEmitters().AddSubEmitter(child, engine::ParticleSystemSubEmitterType::Death);
  top->subEmitters().AddSubEmitter(far, engine::ParticleSystemSubEmitterType::Birth);
  ASSERT_EQ(top->subEmitters().subEmittersCount(), 2);
  EXPECT_EQ(top->subEmitters().GetSubEmitterSystem(0), child);
  EXPECT_EQ(top->subEmitters().GetSubEmitterType(0), engine::ParticleSystemSubEmitterType::Death);
  EXPECT_EQ(top->subEmitters().GetSubEmitterSystem(2), nullptr);
  EXPECT_EQ(top->subEmitters().GetSubEmitterSystem(-1), nullptr);
  auto copy = GameObject::Instantiate(*root);
  auto* p = copy->GetComponent<ParticleSystem>();
  // Expected target for the first entry: the copy's own spark, found by name.
  ParticleSystem* copiedChild = copy->transform()->Find("spark")->gameObject()->GetComponent<ParticleSystem>();
  EXPECT_EQ(p->subEmitters().GetSubEmitterSystem(0), copiedChild);
  // A system outside the copied tree has no counterpart in the copy, so the same one is kept.
  EXPECT_EQ(p->subEmitters().GetSubEmitterSystem(1), far);
  GameObject::DestroyImmediate(outside.get());
  EXPECT_EQ(p->subEmitters().GetSubEmitterSystem(1), nullptr);
  p->subEmitters().RemoveSubEmitter(0);
  // The destroyed system reads as null but still holds its slot, so removing the first of two
  // entries leaves one.
  EXPECT_EQ(p->subEmitters().subEmittersCount(), 1);
}

TEST_F(ParticleFixture, TheCurrentColourFollowsTheColourOverLifetime) {
  engine::Particle p;
  p.startColor = {1, 0.5f, 1, 1};
  p.startLifetime = 2;
  p.remainingLifetime = 0.5f;
  EXPECT_EQ(top->GetCurrentColor(p), p.startColor);  // the module is off
  engine::Gradient fade;
  fade.SetKeys({{Color::white(), 0}}, {{1, 0}, {0, 1}});
  top->colorOverLifetime().enabled = true;
  top->colorOverLifetime().color = engine::MinMaxGradient(fade);
  // 1.5 of 2 s have passed, so the gradient is read at 0.75, where alpha is 0.25. The result
  // multiplies the start colour channel by channel.
  EXPECT_EQ(top->GetCurrentColor(p), (Color{1, 0.5f, 1, 0.25f}));
  p.startLifetime = 0;
  // A zero lifetime is treated as the end of life rather than divided by, giving the last key's
  // alpha.
  EXPECT_EQ(top->GetCurrentColor(p).a, 0);
}

// Counts materials that are not destroyed; destroyed objects may still be listed, hence the second
// test. The cast yields null for other types, so they add 0.
int LiveMaterials() {
  int n = 0;
  for (auto& o : engine::Object::AllObjects()) n += dynamic_cast<engine::Material*>(o.get()) && !o->destroyed();
  return n;
}

TEST(RendererMaterials, AnOwnMaterialGoesWithItsRendererAndTheSharedOneStays) {
  engine::Engine engine;
  // A baseline, since materials from elsewhere may already exist; the end of the test compares
  // with it.
  const int before = LiveMaterials();
  auto shared = engine::MakeObject<engine::Material>();
  shared->SetFloat("_Stencil", 2);
  auto go = GameObject::Create("fx");
  auto* r = go->AddComponent<engine::ParticleSystemRenderer>();
  r->set_sharedMaterial(shared);
  EXPECT_FALSE(r->hasInstanceMaterial());
  // The first call makes a material for this renderer alone, starting from the shared one; later
  // calls return the same one.
  engine::Material* own = r->material();
  ASSERT_NE(own, shared.get());
  EXPECT_EQ(r->material(), own);  // made once
  own->SetFloat("_Stencil", 5);
  EXPECT_FLOAT_EQ(shared->GetFloat("_Stencil"), 2);
  engine::Handle<engine::Material> ownHandle(own);

  // A copy draws with a copy of the own material, which it destroys alone.
  auto copy = GameObject::Instantiate(*go);
  auto* r2 = copy->GetComponent<engine::ParticleSystemRenderer>();
  ASSERT_TRUE(r2->hasInstanceMaterial());
  // Once a renderer has its own material, sharedMaterial() returns that one, so this compares the
  // two private copies.
  EXPECT_NE(r2->sharedMaterial(), own);
  EXPECT_FLOAT_EQ(r2->sharedMaterial()->GetFloat("_Stencil"), 5);
  engine::Handle<engine::Material> copyOwn(r2->sharedMaterial());

  GameObject::DestroyImmediate(go.get());
  EXPECT_FALSE(ownHandle.alive());
  EXPECT_TRUE(copyOwn.alive());
  EXPECT_FALSE(shared->destroyed());
  GameObject::DestroyImmediate(copy.get());
  EXPECT_FALSE(copyOwn.alive());
  EXPECT_EQ(LiveMaterials(), before + 1);  // the shared one
}

TEST(RendererMaterials, APropertyBlockIsCopiedInAndOutAndLeavesTheMaterialAlone) {
  engine::Engine engine;
  auto go = GameObject::Create("fx");
  auto* r = go->AddComponent<engine::Renderer>();
  r->set_sharedMaterial(engine::MakeObject<engine::Material>());
  EXPECT_FALSE(r->HasPropertyBlock());
  engine::MaterialPropertyBlock block;
  EXPECT_TRUE(block.isEmpty());
  block.SetVector("_ClipBox", {-1, -1, 2, 2});
  block.SetFloat("_Stencil", 1);
  r->SetPropertyBlock(&block);
  block.SetFloat("_Stencil", 9);  // a copy was taken
  engine::MaterialPropertyBlock out;
  r->GetPropertyBlock(out);
  EXPECT_TRUE(r->HasPropertyBlock());
  EXPECT_FLOAT_EQ(out.GetFloat("_Stencil"), 1);
  EXPECT_EQ(out.GetVector("_ClipBox"), (engine::Vector4{-1, -1, 2, 2}));
  // Vectors and floats are kept apart: a name set as one is not found as the other.
  EXPECT_TRUE(out.HasVector("_ClipBox") && !out.HasFloat("_ClipBox"));
  EXPECT_FALSE(r->sharedMaterial()->HasProperty("_Stencil"));
  auto copy = GameObject::Instantiate(*go);
  EXPECT_TRUE(copy->GetComponent<engine::Renderer>()->HasPropertyBlock());
  // Passing null removes the block, whereas an empty block is a value of its own.
  r->SetPropertyBlock(nullptr);
  EXPECT_FALSE(r->HasPropertyBlock());
  out.Clear();
  EXPECT_TRUE(out.isEmpty());
}

}  // namespace
