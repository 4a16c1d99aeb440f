// The virtual light's globals, the shadow controller's per-frame fade and feature switch, the
// light mask following an effect's particle, and the colour setters, over real engine frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brask/bindings.h"
#include "brask/render/color_setters.h"
#include "brask/render/light_mask.h"
#include "brask/render/scene_light.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/pipeline.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"

using namespace Wexa::Frame;
using engine::GameObject;
using engine::render::PropertyToID;
using engine::render::RenderPipeline;
using LightType = VirtualLight::lightTypeEnum;

namespace {

// A feature that draws nothing; it stands before the shadow feature in the renderer's list.
struct OtherFeature : engine::render::ScriptableRendererFeature {
  void Create() override {}
  void AddRenderPasses(engine::render::ScriptableRenderer&, engine::render::RenderingData&) override {}
};

// Gives a test its own engine with an 8 by 8 screen, a tagged main camera and a renderer that
// lists the two features. Components publish their results as shader globals of that engine's
// pipeline, which the short readers below look up by name. ShadowController and VirtualLight also
// keep static state, which outlives an engine, so it is put back around a test.
struct SceneLight : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<SceneShadowFeature> shadow = std::make_shared<SceneShadowFeature>();

  void SetUp() override {
    ShadowController::ResetStatics();
    // A light's start writes its own alpha here (0.5 in the first test), so a later test could
    // otherwise begin with that value.
    VirtualLight::shadowAlpha = 1;
    engine.screen.width = 8, engine.screen.height = 8;
    auto cam = GameObject::Create("Main Camera");
    // The shadow feature is looked up through the main camera; with the tag missing, the lookup
    // test below expects nothing to be found.
    cam->set_tag("MainCamera");
    cam->AddComponent<engine::Camera>();
    pipeline().renderer().AddFeature(std::make_shared<OtherFeature>());
    pipeline().renderer().AddFeature(shadow);
    // Off at the beginning, so a test that later sees it on knows that the code under test
    // switched it.
    shadow->isActive = false;
  }
  void TearDown() override { ShadowController::ResetStatics(); }
  RenderPipeline& pipeline() { return RenderPipeline::Of(engine); }
  engine::render::GlobalShaderState& globals() { return pipeline().globals(); }
  float Float(const char* n) { return globals().GetFloat(PropertyToID(n)); }
  engine::Vector4 Vector(const char* n) { return globals().GetVector(PropertyToID(n)); }
  int Int(const char* n) { return globals().GetInt(PropertyToID(n)); }
  bool Keyword(const char* k) { return globals().IsKeywordEnabled(k); }
  // The fade is counted in frames, not seconds: one frame here moves the strength by 0.02 while
  // the clock moves by 0.016.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Step(0.016f);
  }
  ShadowController* AddController() { return GameObject::Create("Shadow")->AddComponent<ShadowController>(); }
  // Fields are filled in before the next Step, since the light reads them in its start, which runs
  // in its first frame. envAlpha becomes the alpha of the environment colour, and that is the
  // strength the shadow fades towards.
  VirtualLight* AddLight(engine::Vector3 at, float envAlpha = 1, LightType type = LightType::Directional) {
    auto g = GameObject::Create("Light");
    g->transform()->set_position(at);
    auto* l = g->AddComponent<VirtualLight>();
    l->envLightColor = {0.2f, 0.3f, 0.4f, envAlpha};
    l->lightType = type;
    return l;
  }
  // An effect at `at` whose particle system holds one particle at `local`.
  LightMask* AddEffect(engine::Vector3 at, engine::Vector3 local, LightMask::lightShadowEnum type) {
    auto g = GameObject::Create("Effect");
    g->transform()->set_position(at);
    auto* ps = g->AddComponent<engine::ParticleSystem>();
    SetParticle(ps, local, 1);
    auto* m = g->AddComponent<LightMask>();
    m->lightShadowType = type;
    return m;
  }
  // Replaces whatever the system held with a single particle. The position is relative to the
  // effect, and the remaining time counts against the system's start lifetime to give the
  // particle's age.
  static void SetParticle(engine::ParticleSystem* ps, engine::Vector3 local, float remaining) {
    engine::Particle p;
    p.position = local;
    p.remainingLifetime = remaining;
    ps->SetParticles(&p, 1);
  }
};

TEST_F(SceneLight, StartPublishesTheLightAndDestroyRestoresTheEnvironmentColour) {
  globals().EnableKeyword("_UI_SHADOW");
  auto* light = AddLight({3, 4, 5}, 0.5f, LightType::Point);
  light->normalDir = {0, 0, 1, 0};
  light->globalColorCtrl = 0.7f;
  Step();
  EXPECT_EQ(Vector("_VirtualLight"), (engine::Vector4{3, 4, 5, 0.4f}));
  EXPECT_EQ(Int("_VirtualLightType"), 2);
  EXPECT_EQ(Vector("_VirtualNormal"), (engine::Vector4{0, 0, 1, 0}));
  EXPECT_EQ(Vector("_SpineEnvLightColor"), (engine::Vector4{0.2f, 0.3f, 0.4f, 0.5f}));
  EXPECT_FLOAT_EQ(Float("_GlobeColorCtrl"), 0.7f);
  EXPECT_FLOAT_EQ(Float("_SpineShadowAlpha"), 0.5f);  // no controller in the scene: nothing fades
  EXPECT_TRUE(Keyword("_SCENE_SHADOW"));
  EXPECT_FALSE(Keyword("_UI_SHADOW"));
  EXPECT_FLOAT_EQ(VirtualLight::shadowAlpha, 0.5f);
  EXPECT_EQ(ShadowController::defaultPos, (engine::Vector4{3, 4, 5, 0.4f}));
  EXPECT_EQ(ShadowController::defaultLightType, LightType::Point);
  EXPECT_FLOAT_EQ(ShadowController::shadowAlpha, 0.5f);
  // The shadow feature is found by its type (second here) and switched on.
  EXPECT_EQ(ShadowController::shadowFeature.lock(), shadow);
  EXPECT_TRUE(shadow->isActive);

  light->UpdateColorCtrl(0.25f);
  EXPECT_FLOAT_EQ(Float("_GlobeColorCtrl"), 0.25f);
  EXPECT_FLOAT_EQ(light->GetGlobalColorCtrl(), 0.25f);

  // Destroy is carried out within the next Step, so the keyword and the colour are checked after
  // it.
  engine::Object::Destroy(light->gameObject());
  Step();
  EXPECT_FALSE(Keyword("_SCENE_SHADOW"));
  EXPECT_EQ(Vector("_SpineEnvLightColor"), (engine::Vector4{1, 1, 1, 1}));
}

TEST_F(SceneLight, ShadowFadesByOneStepPerFrameAndSwitchesTheFeatureAtZero) {
  struct Case {
    float envAlpha;
    int framesToReach;
  } cases[] = {{0.5f, 25}, {0.0f, 50}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.envAlpha);
    // Brings the strength back to 1; without it the second case would start from the 0.5 the first
    // one ended at.
    ShadowController::ResetStatics();
    auto* controller = AddController();
    auto* light = AddLight({0, 0, 0}, c.envAlpha);
    std::vector<float> seen;
    for (int f = 0; f < c.framesToReach + 3; ++f) {
      Step();
      seen.push_back(Float("_SpineShadowAlpha"));
      EXPECT_FLOAT_EQ(seen.back(), ShadowController::curShadowAlpha);
      // The feature stays on while the strength is positive.
      EXPECT_EQ(shadow->isActive, ShadowController::curShadowAlpha > 0) << f;
    }
    EXPECT_NEAR(seen[0], 0.98f, 1e-6f);
    EXPECT_NEAR(seen[1], 0.96f, 1e-6f);
    // For 0.5, entry 23 is still about 0.52 and entry 24 must equal 0.5 exactly. Repeated
    // subtraction of 0.02 gathers rounding error, so the last step has to land on the target
    // itself.
    EXPECT_NE(seen[c.framesToReach - 2], c.envAlpha);
    EXPECT_EQ(seen[c.framesToReach - 1], c.envAlpha);
    EXPECT_EQ(seen.back(), c.envAlpha);
    engine::Object::Destroy(light->gameObject());
    engine::Object::Destroy(controller->gameObject());
    Step();
  }
}

TEST_F(SceneLight, ShadowValueSwitchesAKnownFeatureOnlyAndAlwaysSetsTheGlobal) {
  ShadowController::shadowFeature = shadow;
  struct Case {
    bool before;
    float alpha;
    bool after;
  } cases[] = {{true, 0, false}, {false, 0.02f, true}, {false, 0, false}, {true, 0.5f, true}, {true, -0.1f, true}, {false, -0.1f, false}};
  // Exactly 0 switches the feature off and a positive value switches it on. The two rows with -0.1
  // keep the state they had, so the condition for off is equality with 0, not "at or below 0".
  for (auto& c : cases) {
    shadow->isActive = c.before;
    ShadowController::UpdateShadowValue(c.alpha);
    EXPECT_EQ(shadow->isActive, c.after) << c.before << " " << c.alpha;
    EXPECT_FLOAT_EQ(Float("_SpineShadowAlpha"), c.alpha);
  }
  // Held weakly: once the renderer lets its features go, only the global is set.
  std::weak_ptr<SceneShadowFeature> old = shadow;
  // Test and renderer are its two owners: dropping this pointer and then the renderer destroys the
  // feature and empties the controller's weak pointer.
  shadow.reset();
  pipeline().set_renderer(nullptr);
  EXPECT_TRUE(old.expired());
  ShadowController::UpdateShadowValue(0);
  EXPECT_FLOAT_EQ(Float("_SpineShadowAlpha"), 0);
}

TEST_F(SceneLight, TheShadowFeatureIsFoundByTypeWhereverItStandsAndOnlyWithAMainCamera) {
  struct Case {
    bool mainCamera;
    int featureAt;  // place in the renderer's list of three; -1: absent
    bool found;
  } cases[] = {{true, 0, true}, {true, 1, true}, {true, 2, true}, {false, 1, false}, {true, -1, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.featureAt);
    ShadowController::ResetStatics();
    GameObject::Find("Main Camera")->set_tag(c.mainCamera ? "MainCamera" : "Untagged");
    // A fresh renderer and feature per case; the fixture's shadow feature is not in this list, so
    // it cannot be found in place of the one under test.
    auto renderer = std::make_shared<engine::render::ScriptableRenderer>();
    auto feature = std::make_shared<SceneShadowFeature>();
    for (int i = 0; i < 3; ++i) {
      if (i == c.featureAt) renderer->AddFeature(feature);
      else renderer->AddFeature(std::make_shared<OtherFeature>());
    }
    pipeline().set_renderer(renderer);
    feature->isActive = false;
    auto* light = AddLight({0, 0, 0});
    Step();
    EXPECT_EQ(ShadowController::shadowFeature.lock() == feature, c.found);
    EXPECT_EQ(feature->isActive, c.found);
    ShadowController::UpdateShadowValue(0);
    EXPECT_FALSE(feature->isActive);
    ShadowController::UpdateShadowValue(0.5f);
    EXPECT_EQ(feature->isActive, c.found);  // an unknown feature is never touched
    EXPECT_FLOAT_EQ(Float("_SpineShadowAlpha"), 0.5f);
    engine::Object::Destroy(light->gameObject());
    Step();
  }
}

TEST_F(SceneLight, SceneShadowKeywordComesBackOnlyWhileAVirtualLightLives) {
  AddController();
  auto* light = AddLight({0, 0, 0});
  Step();
  globals().DisableKeyword("_SCENE_SHADOW");  // switched off by someone else
  Step();
  EXPECT_TRUE(Keyword("_SCENE_SHADOW"));
  engine::Object::Destroy(light->gameObject());
  // The first frame removes the light; the further ones give the controller time in which it must
  // not bring the keyword back.
  Step(3);
  EXPECT_FALSE(Keyword("_SCENE_SHADOW"));
  // A light that never started (inactive object) does not count either.
  auto* idle = AddLight({0, 0, 0});
  idle->gameObject()->SetActive(false);
  Step(2);
  EXPECT_FALSE(Keyword("_SCENE_SHADOW"));
}

TEST_F(SceneLight, PointMaskMovesTheLightWithItsParticleAndTheEffectsEndRestoresIt) {
  AddController();
  AddLight({7, 8, 9}, 1, LightType::Directional);
  Step(2);
  LightMask* mask = AddEffect({10, 0, 0}, {1, 2, 3}, LightMask::lightShadowEnum::Point);
  Step();
  // The mask's start cut the shadow at once; the controller then fades it back up.
  EXPECT_NEAR(Float("_SpineShadowAlpha"), 0.02f, 1e-6f);
  // The controller (made first) applies in each frame what the mask read in the frame before.
  Step();
  EXPECT_EQ(Int("_VirtualLightType"), 2);
  EXPECT_EQ(Vector("_VirtualLight"), (engine::Vector4{11, 2, 3, 0.4f}));  // w kept from the light
  SetParticle(mask->gameObject()->GetComponent<engine::ParticleSystem>(), {-1, 0, 5}, 1);
  // Two frames: in the first the mask reads the moved particle, in the second the controller
  // publishes effect plus local position, (10 - 1, 0 + 0, 0 + 5).
  Step(2);
  EXPECT_EQ(Vector("_VirtualLight"), (engine::Vector4{9, 0, 5, 0.4f}));
  EXPECT_TRUE(ShadowController::isFollowParticle);

  engine::Object::Destroy(mask->gameObject());
  Step();
  // The effect's end puts back the position and type recorded at the light's start, sets the
  // current strength to 0 and the target to the light's 1. The 0 still stands after this frame, so
  // the controller's first step up, to 0.02, falls in the next one.
  EXPECT_EQ(Vector("_VirtualLight"), (engine::Vector4{7, 8, 9, 0.4f}));
  EXPECT_EQ(Int("_VirtualLightType"), 0);
  EXPECT_FALSE(ShadowController::isFollowParticle);
  EXPECT_FLOAT_EQ(Float("_SpineShadowAlpha"), 0);
  EXPECT_FLOAT_EQ(ShadowController::shadowAlpha, 1);
  Step();
  EXPECT_NEAR(Float("_SpineShadowAlpha"), 0.02f, 1e-6f);  // from 0 again, towards the light's 1
  // 49 more steps of 0.02 lead from 0.02 to 1; the surplus frames show that the strength stays at
  // 1 and the light at its own place.
  Step(60);
  EXPECT_FLOAT_EQ(Float("_SpineShadowAlpha"), 1);
  EXPECT_EQ(Vector("_VirtualLight"), (engine::Vector4{7, 8, 9, 0.4f}));
}

// Runs one mask frame per row with no controller present, so the target changes through the mask
// alone. With a start lifetime of 2 and 1.5 left the age is 0.25: a curve ending at 1.6 gives 0.4,
// one ending at 8 gives 2 and is cut to 1, and one ending at -8 gives -2 and is raised to 0.
TEST_F(SceneLight, ParticleReadsNeedALiveParticleAPositiveLifetimeAndClampTheCurve) {
  struct Case {
    const char* what;
    bool particle;
    float lifetime;
    bool customData;
    float curveEnd;  // the curve rises linearly from 0 at age 0 to this at age 1
    bool follows;
    float target;
  } cases[] = {
      {"at age 0.25", true, 2, true, 1.6f, true, 0.4f},
      {"above 1", true, 2, true, 8, true, 1},
      {"below 0", true, 2, true, -8, true, 0},
      {"custom data off", true, 2, false, 1.6f, true, 0.9f},
      {"no particle", false, 2, true, 1.6f, false, 0.9f},
      {"zero lifetime", true, 0, true, 1.6f, true, 0.9f},
      {"negative lifetime", true, -2, true, 1.6f, true, 0.9f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowController::ResetStatics();
    LightMask* mask = AddEffect({0, 0, 0}, {1, 1, 1}, LightMask::lightShadowEnum::Directional);
    auto* ps = mask->gameObject()->GetComponent<engine::ParticleSystem>();
    // At 0 or below there is no usable age; the mask still follows the particle but leaves the
    // target alone.
    ps->main().startLifetime = c.lifetime;
    if (c.particle) SetParticle(ps, {1, 1, 1}, 1.5f);  // age (2 - 1.5) / 2
    else ps->SetParticles(nullptr, 0);
    ps->customData().enabled = c.customData;
    ps->customData().SetVector(engine::ParticleSystemCustomData::Custom1, 0,
                               engine::MinMaxCurve(1, engine::AnimationCurve::Linear(0, 0, 1, c.curveEnd)));
    // None of the curve results equals this value, so finding 0.9 afterwards means the curve was
    // not applied.
    ShadowController::shadowAlpha = 0.9f;
    Step();
    EXPECT_EQ(ShadowController::isFollowParticle, c.follows);
    EXPECT_NEAR(ShadowController::shadowAlpha, c.target, 1e-6f);
    engine::Object::DestroyImmediate(mask->gameObject());
  }
}

TEST_F(SceneLight, MaskChannelsAndShadowTypes) {
  struct Case {
    LightMask::maskEnum channel;
    engine::Vector4 expected;
  } channels[] = {{LightMask::maskEnum::R, {1, 0, 0, 0}}, {LightMask::maskEnum::G, {0, 1, 0, 0}},
                  {LightMask::maskEnum::B, {0, 0, 1, 0}}, {LightMask::maskEnum::Off, {0, 0, 0, 1}}};
  for (auto& c : channels) {
    auto g = GameObject::Create("Mask");
    auto* m = g->AddComponent<LightMask>();
    m->lightMaskChannel = c.channel;
    Step();
    EXPECT_EQ(Vector("_lightMask"), c.expected);
    EXPECT_EQ(m->lightMask, c.expected);
    engine::Object::DestroyImmediate(g.get());
  }
  // A light-only mask leaves the shadow alone; a no-shadow one sends the target to 0.
  ShadowController::ResetStatics();
  auto only = GameObject::Create("Only")->AddComponent<LightMask>();
  Step();
  EXPECT_FLOAT_EQ(ShadowController::curShadowAlpha, 1);
  EXPECT_FLOAT_EQ(ShadowController::shadowAlpha, 1);
  engine::Object::DestroyImmediate(only->gameObject());
  // Unlike the end of an effect that drives the shadow, the end of this mask does not set the
  // strength to 0.
  EXPECT_FLOAT_EQ(ShadowController::curShadowAlpha, 1);
  auto* none = GameObject::Create("None")->AddComponent<LightMask>();
  none->lightShadowType = LightMask::lightShadowEnum::NoShadow;
  Step();
  EXPECT_FLOAT_EQ(ShadowController::curShadowAlpha, 0);
  EXPECT_FLOAT_EQ(ShadowController::shadowAlpha, 0);
}

// Counts the times it was handed; stands in for any setter.
struct CountingSetter : engine::MonoBehaviour, ColorSetterInterface {
  BRASK_TYPE(CountingSetter, "Tests", engine::MonoBehaviour)
 public:
  int refreshed = 0;
  std::vector<float> times;
  void Refresh() override { ++refreshed; }
  void SetColor(float t) override { times.push_back(t); }
};

// Builds a root with a material setter and a counting setter, an active child with a light and its
// setter, and an inactive child with a light and a counter. The controller is left to the tests,
// because adding it collects the setters and sends the first time at once.
struct ColorSetters : SceneLight {
  std::shared_ptr<GameObject> root = GameObject::Create("Lights");
  engine::Light2D* light = nullptr;
  engine::Light2D* hiddenLight = nullptr;
  LightColorSetter* lightSetter = nullptr;
  MaterialColorSetter* materialSetter = nullptr;
  CountingSetter* counter = nullptr;
  CountingSetter* hiddenCounter = nullptr;
  std::shared_ptr<engine::render::Material> shared = engine::MakeObject<engine::render::Material>(nullptr);
  engine::Gradient gradient;

  void SetUp() override {
    SceneLight::SetUp();
    gradient.SetKeys({{{0, 0, 0, 1}, 0}, {{1, 0.5f, 0, 1}, 1}}, {});
    auto child = GameObject::Create("Child");
    child->transform()->SetParent(root->transform(), false);
    light = child->AddComponent<engine::Light2D>();
    auto hidden = GameObject::Create("Hidden");
    hidden->transform()->SetParent(root->transform(), false);
    hiddenLight = hidden->AddComponent<engine::Light2D>();
    hiddenCounter = hidden->AddComponent<CountingSetter>();
    // Switched off after its components are in place: they exist under the root, yet the
    // controller must not collect them.
    hidden->SetActive(false);
    lightSetter = child->AddComponent<LightColorSetter>();
    lightSetter->gradient = gradient;
    materialSetter = root->AddComponent<MaterialColorSetter>();
    materialSetter->gradient = gradient;
    materialSetter->colorName = "_TintColor";
    materialSetter->materials = {shared, nullptr};
    counter = root->AddComponent<CountingSetter>();
  }
};

TEST_F(ColorSetters, EveryChangeOfTimeReachesEverySetterAndDisablingSendsZero) {
  // No frame is needed: adding the component finds the setters, refreshes them and sends the time
  // 0.
  auto* controller = root->AddComponent<LightColorController>();
  EXPECT_EQ(controller->setters.size(), 3u);  // the inactive child's setter is not found
  EXPECT_EQ(counter->refreshed, 1);
  EXPECT_EQ(hiddenCounter->refreshed, 0);
  EXPECT_EQ(counter->times, (std::vector<float>{0}));
  ASSERT_EQ(lightSetter->lights.size(), 1u);

  // The first 0 repeats what was sent when the controller was added, and the second 0.25 and
  // second 1 repeat the frame before, so two of the five frames pass a value on.
  const float animated[] = {0, 0.25f, 0.25f, 1, 1};
  for (float t : animated) {
    controller->time = t;
    Step();
  }
  // Only the frames in which the time changed reach the setters.
  EXPECT_EQ(counter->times, (std::vector<float>{0, 0.25f, 1}));
  EXPECT_FLOAT_EQ(controller->timeValue(), 1);
  EXPECT_EQ(light->color, gradient.Evaluate(1));
  EXPECT_EQ(shared->GetColor("_TintColor"), gradient.Evaluate(1));  // written into the shared material
  EXPECT_EQ(hiddenLight->color, engine::Color::white());

  // Disabling sends 0 outside a frame and also clears the animated field, so the light returns to
  // the gradient's beginning.
  controller->set_enabled(false);
  EXPECT_EQ(counter->times.back(), 0);
  EXPECT_EQ(light->color, gradient.Evaluate(0));
  EXPECT_FLOAT_EQ(controller->time, 0);
}

TEST_F(ColorSetters, SettersAndLightsAreHeldWeakly) {
  auto* controller = root->AddComponent<LightColorController>();
  engine::Object::DestroyImmediate(counter);
  engine::Object::DestroyImmediate(light->gameObject());
  controller->time = 0.5f;
  Step();  // the destroyed setter and light are skipped
  // The material setter is the survivor; its colour shows that the pass over the setters did not
  // stop at a dead one.
  EXPECT_EQ(shared->GetColor("_TintColor"), gradient.Evaluate(0.5f));
  EXPECT_FLOAT_EQ(controller->timeValue(), 0.5f);
}

TEST(SceneLightLua, ScriptsReachTheControllerAndTheLight) {
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    BindSceneLight();
    return true;
  }();
  (void)bound;
  engine::Engine engine;
  ShadowController::ResetStatics();
  auto env = std::make_unique<engine::script::LuaEnv>();
  // Static functions are called without a controller in the scene. The light type arrives as the
  // number 2 and becomes Point, and the Vector3 becomes a Vector4 with w at 0.
  env->DoString(R"(
    local S = CS.Wexa.Frame.ShadowController
    S.UpdateShadowAlpha(0.3)
    S.UpdateCurrentShadowAlpha(0.6)
    S.SetLightByParticle(CS.Engine.Vector3(1, 2, 3), 2)
    follows, step = S.isFollowParticle, S.fadeStep
  )", "test");
  EXPECT_FLOAT_EQ(ShadowController::shadowAlpha, 0.3f);
  EXPECT_FLOAT_EQ(ShadowController::curShadowAlpha, 0.6f);
  EXPECT_EQ(ShadowController::particleLightType, LightType::Point);
  EXPECT_EQ(ShadowController::particlePos, (engine::Vector4{1, 2, 3, 0}));
  EXPECT_TRUE(env->DoString("return follows", "test")[0].boolean);
  EXPECT_FLOAT_EQ(RenderPipeline::Of(engine).globals().GetFloat(PropertyToID("_SpineShadowAlpha")), 0.6f);
  ShadowController::ResetStatics();
}

}  // namespace
