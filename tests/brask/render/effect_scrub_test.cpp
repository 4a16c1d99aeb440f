// Scrubbing effects of animators, particle systems and skeletons to a time, their length and
// opacity, and the two components of long-lived effects over real engine frames.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "brask/render/effect_util.h"
#include "brask/render/resident_effect.h"
#include "engine/assets/object_template.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/fx/fx_component_kinds.h"

using namespace Wexa::Frame;
using engine::Color;
using engine::GameObject;
using engine::MakeObject;
using engine::ParticleSystem;

namespace {

// An effect with an animator on its root, and two particle systems and a skeleton on children. The
// component pointers are borrowed from the objects, so a test that destroys one must not use its
// pointer afterwards.
struct EffectScrub : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<GameObject> root = GameObject::Create("fx_hit");
  engine::Animator* animator = nullptr;
  ParticleSystem* flame = nullptr;  // 1.5 s after a start delay of 1 s: the effect's 2.5 s
  ParticleSystem* sparks = nullptr;
  engine::SkeletonAnimation* hero = nullptr;

  // Callers keep only the raw pointer, so the object has to outlive the local shared_ptr that made
  // it.
  GameObject* Child(const std::string& name) {
    auto c = GameObject::Create(name);
    c->transform()->SetParent(root->transform(), false);
    return c.get();
  }
  void SetUp() override {
    animator = root->AddComponent<engine::Animator>();
    // The 9 s clip must not count towards the effect's length: with both clips in the controller
    // the tests expect 2 from the animator, not 9.
    animator->set_runtimeAnimatorController(MakeObject<engine::RuntimeAnimatorController>(
        std::vector<std::shared_ptr<engine::AnimationClip>>{MakeObject<engine::AnimationClip>("fx_hit", 2),
                                                            MakeObject<engine::AnimationClip>("long", 9)}));
    flame = Child("flame")->AddComponent<ParticleSystem>();
    flame->main().duration = 1.5f;
    flame->main().startDelay = 1;
    flame->main().loop = false;
    // An alpha below 1 tells scaling from overwriting: at opacity 0.5 it has to become 0.4, not
    // 0.5.
    flame->main().startColor = engine::MinMaxGradient(Color{1, 0.5f, 0, 0.8f});
    sparks = Child("sparks")->AddComponent<ParticleSystem>();
    // Left looping, unlike the flame, so its time may run past its duration: a scrub to 2.5 s
    // leaves it at about 2.53 s.
    sparks->main().duration = 1;
    hero = Child("hero")->AddComponent<engine::SkeletonAnimation>();
    hero->animations = {{"idle", 3}};
    hero->SetAnimation(0, "idle", true);
  }
};

// Scrubs to 0, 1.25 and 2.5 s. Particle systems land one frame later than the time asked for,
// while the animator and the skeleton land on it exactly.
TEST_F(EffectScrub, EveryPartOfTheEffectIsSetToTheSameTime) {
  EffectUtil effect(root.get());
  const float length = effect.getLastTime();
  EXPECT_FLOAT_EQ(length, 2.5f);  // the particle system's 1.5 + 1 beats the clip's 2
  for (float t : {0.0f, length / 2, length}) {
    SCOPED_TRACE(t);
    animator->Play("long");  // whatever played before, a scrub starts from the default state
    engine.Step(0.1f);
    effect.jumpToTime(t);
    // The play time is kept even past the end of the clip, where playing() is already null.
    EXPECT_FLOAT_EQ(animator->playTime(), t);
    EXPECT_EQ(animator->playing() != nullptr, t < 2);  // the 2 s clip has ended at 2.5 s
    const float simulated = t + ParticleUtil::kFrame;
    EXPECT_FLOAT_EQ(sparks->time(), simulated);
    EXPECT_FLOAT_EQ(flame->time(), std::min(simulated, 2.5f));  // it does not loop
    EXPECT_TRUE(flame->isPlaying() && sparks->isPlaying());
    // Ten particles a second, rounded down: at 1.25 s the simulated time is about 1.283 s, which
    // makes 12.
    EXPECT_EQ(sparks->particleCount(), static_cast<int>(simulated * 10));
    // Emission starts only after the 1 s delay and ends with the system: 0 particles at 0 s, 2 at
    // 1.25 s (0.283 * 10) and 15 at 2.5 s (1.5 * 10).
    EXPECT_EQ(flame->particleCount(), static_cast<int>(std::max(0.0f, std::min(simulated, 2.5f) - 1) * 10));
    EXPECT_FLOAT_EQ(hero->GetCurrent(0)->trackTime, t);
  }
}

TEST_F(EffectScrub, AScrubToZeroShowsOneFrameAndPlays) {
  ParticleUtil util(sparks);
  // Leaves time and particles behind, so that a jump which merely added to the current state would
  // show.
  sparks->Simulate(0.8f);
  util.jumpToTime(0);
  EXPECT_FLOAT_EQ(sparks->time(), 0.033333335f);
  EXPECT_EQ(sparks->particleCount(), 0);  // restarted
  EXPECT_TRUE(sparks->isPlaying());
}

// A missing controller, a controller without clips, an object without parts and a null root each
// give length 0, and the calls on a null root do nothing.
TEST_F(EffectScrub, LengthsWithoutClipsAndWhatIsGoneCountNothing) {
  auto bare = GameObject::Create("bare");
  auto* noController = bare->AddComponent<engine::Animator>();
  EXPECT_EQ(AnimatorUtil(noController).getLastTime(), 0);
  noController->set_runtimeAnimatorController(MakeObject<engine::RuntimeAnimatorController>());
  EXPECT_EQ(AnimatorUtil(noController).getLastTime(), 0);
  EXPECT_EQ(EffectUtil(bare.get()).getLastTime(), 0);
  EffectUtil none(nullptr);
  none.jumpToTime(1);
  none.updateOpacity(0.5f);
  EXPECT_EQ(none.getLastTime(), 0);

  // Parts destroyed after the lists were made are passed over; a clip is an asset and keeps its
  // length.
  EffectUtil effect(root.get());
  // Takes away the longest part, 2.5 s. What remains is the clip's 2 s against the sparks' 1 s.
  GameObject::DestroyImmediate(flame->gameObject());
  EXPECT_FLOAT_EQ(effect.getLastTime(), 2);
  // Removes the component alone, so the root and its other parts live on.
  GameObject::DestroyImmediate(animator);
  EXPECT_FLOAT_EQ(effect.getLastTime(), 2);
  // The lists still name the destroyed flame and animator here, and the jump has to get past them
  // to reach the sparks.
  effect.jumpToTime(0.5f);
  EXPECT_FLOAT_EQ(sparks->time(), 0.5f + ParticleUtil::kFrame);
}

// The whole colour is captured at construction, and each update writes that colour with its alpha
// multiplied by the opacity. Hence the blue set below is replaced, not scaled.
TEST_F(EffectScrub, OpacityScalesTheAlphaReadWhenMadeAndNeverCompounds) {
  EffectUtil effect(root.get());
  flame->main().startColor = engine::MinMaxGradient(Color{0, 0, 1, 1});  // after the util was made
  effect.updateOpacity(0.5f);
  EXPECT_EQ(flame->main().startColor.color(), (Color{1, 0.5f, 0, 0.4f}));
  EXPECT_EQ(sparks->main().startColor.color(), (Color{1, 1, 1, 0.5f}));
  effect.updateOpacity(0.5f);
  // Were the calls to build on each other, the flame would end at 0.8 * 0.5 * 0.5 * 1 = 0.2
  // instead of 0.8.
  effect.updateOpacity(1);
  EXPECT_EQ(flame->main().startColor.color(), (Color{1, 0.5f, 0, 0.8f}));
  EXPECT_EQ(hero->alpha(), 1);  // skeletons are not touched
}

// The effect's own search passes over a SkeletonGraphic, so its track stays at 0 until a SpineUtil
// is made for it.
TEST_F(EffectScrub, TheUIFormIsScrubbedOnlyWhenGivenDirectly) {
  auto* ui = Child("ui_hero")->AddComponent<engine::SkeletonGraphic>();
  ui->SetAnimation(0, "idle", false);
  EffectUtil(root.get()).jumpToTime(1.25f);
  EXPECT_FLOAT_EQ(ui->GetCurrent(0)->trackTime, 0);
  SpineUtil(ui).jumpToTime(1.25f);
  EXPECT_FLOAT_EQ(ui->GetCurrent(0)->trackTime, 1.25f);
  // Nothing on track 0: nothing happens.
  ui->ClearTrack(0);
  ui->SetAnimation(1, "idle", false);
  SpineUtil(ui).jumpToTime(2);
  EXPECT_FLOAT_EQ(ui->GetCurrent(1)->trackTime, 0);
  // The cast gives the null a type, which selects the constructor for the UI form. The jump then
  // does nothing.
  SpineUtil(static_cast<engine::SkeletonGraphic*>(nullptr)).jumpToTime(2);
}

// Opacity goes from 1 to the target along the curve: 1 + (0.2 - 1) * 0.5 = 0.6 after half of the 1
// s, and 0.2 at the end.
TEST_F(EffectScrub, AResidentFadeFollowsItsCurveToTheTargetAndStops) {
  auto* fade = root->AddComponent<ResidentEffectUtil>();
  // Called before the component has started, so the request has to wait for the first step.
  fade->updateResidentEffect(1, 0.2f, engine::AnimationCurve::Linear(0, 0, 1, 1));
  engine.Step(0.25f);  // starts (the lists are made) and fades a first step
  ASSERT_NE(fade->effectUtil(), nullptr);
  engine.Step(0.25f);
  EXPECT_FLOAT_EQ(sparks->main().startColor.color().a, 0.6f);
  EXPECT_FLOAT_EQ(flame->main().startColor.color().a, 0.8f * 0.6f);
  engine.Step(0.25f);
  engine.Step(0.25f);
  EXPECT_FLOAT_EQ(sparks->main().startColor.color().a, 0.2f);
  EXPECT_EQ(fade->sumTime(), 0);  // the fade is over
  // A marker: a fade still running would overwrite this alpha with 0.2 in the next step.
  sparks->main().startColor = engine::MinMaxGradient(Color{1, 1, 1, 1});
  engine.Step(0.25f);
  EXPECT_FLOAT_EQ(sparks->main().startColor.color().a, 1);  // nothing more is written
  // No duration: no fade.
  fade->updateResidentEffect(0, 0.5f, engine::AnimationCurve::Linear(0, 0, 1, 1));
  engine.Step(0.25f);
  EXPECT_FLOAT_EQ(sparks->main().startColor.color().a, 1);
}

// The difference must be strictly below the larger of a relative and an absolute tolerance. Near
// zero the floor decides: 7 denormal steps are equal, 8 are not. At 1e20 a relative difference of
// 5e-7 still passes.
TEST(ResidentAlpha, ApproximateEqualityIsRelativeWithATinyFloor) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    float a, b;
    bool equal;
  } cases[] = {{1, 1, true},           {0.5f, 0.5000001f, true}, {0.5f, 0.51f, false}, {0, 0, true},
               {0, 7 * tiny, true},    {0, 8 * tiny, false},     {-1, 1, false},       {1e20f, 1e20f * (1 + 5e-7f), true},
               {0.5f, -1, false}};
  for (const Case& c : cases) EXPECT_EQ(ResidentAlphaBehaviour::Approximately(c.a, c.b), c.equal) << c.a << " " << c.b;
}

// Adds the behaviour last, because it lists the particle systems and their colours as soon as it
// is added: the first test counts two before any step.
struct ResidentAlphaFixture : EffectScrub {
  ResidentAlphaBehaviour* behaviour = nullptr;
  void SetUp() override {
    EffectScrub::SetUp();
    flame->gameObject()->SetActive(false);  // found all the same
    // Two colours with different alphas, so that both ends of the gradient can be seen to scale
    // separately.
    sparks->main().startColor = engine::MinMaxGradient(Color{0, 0, 0, 0.5f}, Color{1, 1, 1, 1});
    behaviour = root->AddComponent<ResidentAlphaBehaviour>();
  }
};

TEST_F(ResidentAlphaFixture, AlphaScalesTheColoursFoundAndOnlyWhenItChanges) {
  EXPECT_EQ(behaviour->_particles.size(), 2u);
  behaviour->alpha = 0.5f;
  engine.Step(0.1f);
  EXPECT_FLOAT_EQ(flame->main().startColor.color().a, 0.4f);
  EXPECT_EQ(sparks->main().startColor.mode, engine::ParticleSystemGradientMode::TwoColors);  // the mode stays
  EXPECT_FLOAT_EQ(sparks->main().startColor.colorMin.a, 0.25f);
  EXPECT_FLOAT_EQ(sparks->main().startColor.colorMax.a, 0.5f);
  EXPECT_FLOAT_EQ(behaviour->lastAlpha, 0.5f);
  // An unchanged alpha writes nothing.
  flame->main().startColor.colorMax.a = 0.9f;
  engine.Step(0.1f);
  EXPECT_FLOAT_EQ(flame->main().startColor.color().a, 0.9f);
  // Going back to 1 writes the captured 0.8, not the 0.9 set from outside.
  behaviour->alpha = 1;
  engine.Step(0.1f);
  EXPECT_FLOAT_EQ(flame->main().startColor.color().a, 0.8f);
  // A negative alpha pauses it.
  behaviour->alpha = -1;
  engine.Step(0.1f);
  EXPECT_FLOAT_EQ(flame->main().startColor.color().a, 0.8f);
  EXPECT_FLOAT_EQ(behaviour->lastAlpha, 1);
}

TEST_F(ResidentAlphaFixture, DisablingRestoresTheColoursAndEnablingAgainListsNothingTwice) {
  behaviour->alpha = 0.5f;
  engine.Step(0.1f);
  // The colours come back at once, with no step in between.
  behaviour->set_enabled(false);
  EXPECT_FLOAT_EQ(flame->main().startColor.color().a, 0.8f);
  EXPECT_FLOAT_EQ(sparks->main().startColor.colorMin.a, 0.5f);
  behaviour->set_enabled(true);
  EXPECT_EQ(behaviour->_particles.size(), 2u);
  // The alpha is still 0.5 as before the disabling, yet it has to be applied again because the
  // colours were restored. Scaling twice would give 0.2.
  engine.Step(0.1f);
  EXPECT_FLOAT_EQ(flame->main().startColor.color().a, 0.4f);  // scaled from the originals, once
  // A system destroyed meanwhile is passed over.
  GameObject::DestroyImmediate(sparks->gameObject());
  behaviour->alpha = 0.25f;
  engine.Step(0.1f);
  EXPECT_FLOAT_EQ(flame->main().startColor.color().a, 0.2f);
  // The list still holds the destroyed sparks when the behaviour itself goes, and that must not
  // fail either.
  GameObject::DestroyImmediate(behaviour);
}

TEST_F(ResidentAlphaFixture, TemplatesCarryBothComponents) {
  // Kinds are registered before the template is built, since the JSON names components by type.
  // Both the full and the short type name are accepted.
  engine::RegisterFxComponentKinds();
  RegisterResidentEffectKinds();
  std::string err;
  auto tmpl = engine::BuildObjectTemplate(R"({"name": "fx_aura", "components": [
      {"type": "Wexa.Frame.ResidentAlphaBehaviour", "alpha": 0.5}, {"type": "ResidentEffectUtil"}],
    "children": [{"name": "glow", "components": [
      {"type": "ParticleSystem", "main": {"startColor": [1, 1, 1, 0.6]}}]}]})",
                                          &err);
  ASSERT_TRUE(tmpl) << err;
  // The behaviour sits on the parent and the particles on a child, so 0.6 * 0.5 = 0.3 shows that
  // the child's authored colour was there when it was read.
  auto inst = GameObject::Instantiate(*tmpl);
  engine.Step(0.1f);
  EXPECT_NE(inst->GetComponent<ResidentEffectUtil>()->effectUtil(), nullptr);
  auto* glow = inst->transform()->Find("glow")->gameObject()->GetComponent<ParticleSystem>();
  EXPECT_FLOAT_EQ(glow->main().startColor.color().a, 0.3f);
  // A value of the wrong type yields no template at all, and the message names the field.
  EXPECT_EQ(engine::BuildObjectTemplate(R"({"components": [{"type": "ResidentAlphaBehaviour", "alpha": "x"}]})", &err),
            nullptr);
  EXPECT_NE(err.find("\"alpha\" must be a number"), std::string::npos) << err;
}

}  // namespace
