// Object templates carrying the components effects use, and framework kinds registered by name:
// what they read, what their instances keep, and what they refuse.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/material.h"
#include "engine/assets/object_template.h"
#include "engine/core/component_registry.h"
#include "engine/core/engine.h"
#include "engine/fx/animator.h"
#include "engine/fx/fx_component_kinds.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/skeleton_animation.h"
#include "engine/render/render_component_kinds.h"
#include "engine/render/volume.h"

using namespace engine;

namespace {

// Stands for a framework component: the engine knows it only by its registered name.
class Glow : public MonoBehaviour {
  // The qualifier matters: the template below asks for this kind once as Wexa.Frame.Glow and once
  // as plain Glow, and both names must find it.
  BRASK_TYPE(Glow, "Wexa.Frame", MonoBehaviour)
 public:
  float strength = 0;
  std::string target;
  // Tells a template from an instance: it stays 0 on the template's component and reaches 1 on an
  // instantiated one.
  int awakes = 0;
  void Awake() override { ++awakes; }
};

// Gives each test its own Engine and registers the kinds again before it. The registry is reached
// through static calls rather than through the engine, so registering the same kind twice in one
// process has to be harmless to these tests.
struct EffectTemplates : ::testing::Test {
  Engine engine;
  void SetUp() override {
    RegisterFxComponentKinds();
    render::RegisterRenderComponentKinds();
    // Reads a description into a component of the registered type, which is why the static_cast
    // holds. The callback returns nothing: a malformed value is reported from inside the
    // template_json readers, as the 1e300 strength case below shows. A missing field takes the
    // last argument, here the same value as the member's initialiser.
    ComponentTypes::Register<Glow>([](Component& c, const rapidjson::Value& d) {
      auto& g = static_cast<Glow&>(c);
      g.strength = template_json::Number(d, "strength", 0);
      g.target = template_json::Text(d, "target", "");
    });
  }
};

// One tree that uses each kind at least once: the root holds flame and hero, and flame holds
// sparks. The sub-emitter path is relative to flame and names a child described after it, so it
// can resolve only once that child exists. The names and numbers here are repeated in the
// expectations below, so change both together.
const char* kEffect = R"({"name": "fx_fire", "components": [
    {"type": "Animator", "speed": 2, "clips": [{"name": "fx_fire", "length": 0.5,
      "events": [{"time": 0.25, "functionName": "OnHit", "stringParameter": "a"}]}]},
    {"type": "Wexa.Frame.Glow", "strength": 0.75, "target": "core"}],
  "children": [
    {"name": "flame", "components": [
      {"type": "ParticleSystem", "randomSeed": 42, "useAutoRandomSeed": false,
       "main": {"duration": 2, "loop": false, "startLifetime": 1.5, "startColor": [1, 0.5, 0, 1],
                "maxParticles": 50, "stopAction": 2},
       "emission": {"enabled": false, "rateOverTime": 30},
       "customData": {"enabled": true, "custom1": [0.1, 0.2, 0.3, 0.4]},
       "colorOverLifetime": {"enabled": true, "gradient": {"alphas": [{"time": 0, "alpha": 1}, {"time": 1, "alpha": 0}]}},
       "subEmitters": [{"system": "sparks", "type": 2}]},
      {"type": "ParticleSystemRenderer", "sortingOrder": 3,
       "materials": [{"name": "fire", "shader": "Effects/Additive", "floats": {"_Stencil": 1},
                      "vectors": {"_TintColor": [1, 1, 1, 0.5]}, "keywords": ["SOFT_CLIPPED"]}]},
      {"type": "Glow"}],
     "children": [{"name": "sparks", "components": [{"type": "ParticleSystem"}]}]},
    {"name": "hero", "components": [
      {"type": "SkeletonAnimation", "color": [1, 1, 1, 0.8], "timeScale": 1.5, "animations": {"idle": 2}},
      {"type": "Volume", "isGlobal": false, "weight": 0.5, "priority": 2, "profile": ["Bloom"]},
      {"type": "SortingGroup", "sortingOrder": 9}]}]})";

TEST_F(EffectTemplates, TemplatesCarryEffectComponentsAndTheirInstancesKeepThem) {
  std::string err;
  auto tmpl = BuildObjectTemplate(kEffect, &err);
  ASSERT_TRUE(tmpl) << err;
  EXPECT_EQ(tmpl->GetComponent<Glow>()->awakes, 0);  // a template is outside the scene
  // Two instances come from one template: the second shows that making the first neither changed
  // the template nor took anything out of it.
  for (int i = 0; i < 2; ++i) {
    auto inst = GameObject::Instantiate(*tmpl);
    SCOPED_TRACE(i);
    auto* anim = inst->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_FLOAT_EQ(anim->speed, 2);
    // Fatal on failure, because the following lines dereference playing().
    ASSERT_TRUE(anim->Play("fx_fire"));
    EXPECT_FLOAT_EQ(anim->playing()->length(), 0.5f);
    ASSERT_EQ(anim->playing()->events().size(), 1u);
    EXPECT_EQ(anim->playing()->events()[0].functionName, "OnHit");

    // The framework kind, copied by reading its description again, and awake in the scene.
    auto* glow = inst->GetComponent<Glow>();
    ASSERT_NE(glow, nullptr);
    EXPECT_FLOAT_EQ(glow->strength, 0.75f);
    EXPECT_EQ(glow->target, "core");
    // Exactly one Awake per instance; reading the description again for the copy must not add
    // another.
    EXPECT_EQ(glow->awakes, 1);

    // Searched from the instance, so what is checked below is the copy and not the template's own
    // system.
    auto* ps = inst->transform()->Find("flame")->gameObject()->GetComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->randomSeed, 42u);
    EXPECT_FALSE(ps->useAutoRandomSeed);
    EXPECT_FLOAT_EQ(ps->main().duration, 2);
    EXPECT_FALSE(ps->main().loop);
    EXPECT_FLOAT_EQ(ps->main().startLifetime, 1.5f);
    EXPECT_EQ(ps->main().startColor.color(), (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(ps->main().maxParticles, 50);
    // The description gives the action as a number, and 2 reads as Destroy.
    EXPECT_EQ(ps->main().stopAction, ParticleSystemStopAction::Destroy);
    EXPECT_FALSE(ps->emission().enabled);
    EXPECT_FLOAT_EQ(ps->emission().rateOverTime, 30);
    EXPECT_TRUE(ps->customData().enabled);
    // Index 2 is the third number of custom1, 0.3. A plain number is read back through
    // constantMax.
    EXPECT_FLOAT_EQ(ps->customData().GetVector(ParticleSystemCustomData::Custom1, 2).constantMax, 0.3f);
    EXPECT_TRUE(ps->colorOverLifetime().enabled);
    // Alpha runs from 1 at time 0 to 0 at time 1, so a quarter of the way along it is 1 - 0.25 =
    // 0.75.
    EXPECT_FLOAT_EQ(ps->colorOverLifetime().color.Evaluate(0.25f).a, 0.75f);
    // The sub-emitter is the instance's own child, not the template's.
    ASSERT_EQ(ps->subEmitters().subEmittersCount(), 1);
    EXPECT_EQ(ps->subEmitters().GetSubEmitterType(0), ParticleSystemSubEmitterType::Death);
    // The expected system is looked up from ps itself; a pointer still aimed at the template's
    // sparks would differ.
    EXPECT_EQ(ps->subEmitters().GetSubEmitterSystem(0),
              ps->transform()->Find("sparks")->gameObject()->GetComponent<ParticleSystem>());
    auto* r = ps->gameObject()->GetComponent<ParticleSystemRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sortingOrder, 3);
    ASSERT_NE(r->sharedMaterial(), nullptr);
    EXPECT_EQ(r->sharedMaterial()->name(), "fire");
    EXPECT_FLOAT_EQ(r->sharedMaterial()->GetFloat("_Stencil"), 1);
    // The tint is described under "vectors" but read as a colour, so both must reach the same
    // stored property; its fourth number becomes alpha.
    EXPECT_FLOAT_EQ(r->sharedMaterial()->GetColor("_TintColor").a, 0.5f);
    EXPECT_TRUE(r->sharedMaterial()->IsKeywordEnabled("SOFT_CLIPPED"));
    // This one was described by its short name with no fields, so the reader's defaults apply.
    auto* plain = ps->gameObject()->GetComponent<Glow>();
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->strength, 0);

    GameObject* hero = inst->transform()->Find("hero")->gameObject();
    auto* sk = hero->GetComponent<SkeletonAnimation>();
    ASSERT_NE(sk, nullptr);
    // The skeleton's alpha is the fourth number of its "color" array.
    EXPECT_FLOAT_EQ(sk->alpha(), 0.8f);
    EXPECT_FLOAT_EQ(sk->timeScale, 1.5f);
    // The "animations" map gives a length for each name, so idle must end at 2.
    EXPECT_EQ(sk->SetAnimation(0, "idle", false)->animationEnd, 2);
    auto* vol = hero->GetComponent<render::Volume>();
    ASSERT_NE(vol, nullptr);
    EXPECT_FALSE(vol->isGlobal);
    EXPECT_FLOAT_EQ(vol->weight, 0.5f);
    EXPECT_FLOAT_EQ(vol->priority, 2);
    EXPECT_TRUE(vol->profile()->Has<render::Bloom>());
    EXPECT_EQ(hero->GetComponent<SortingGroup>()->sortingOrder, 9);
  }
}

// Each case pairs one faulty component with a piece of the message expected for it. A new check in
// a component's reader is covered by adding a row here.
TEST_F(EffectTemplates, ABadComponentDescriptionFailsTheTemplateNamingWhatIsWrong) {
  struct Case {
    const char* component;
    const char* why;
  } cases[] = {
      {R"({"type": "ParticleSystem", "main": {"startLifetime": "long"}})", "\"startLifetime\" must be a number"},
      {R"({"type": "ParticleSystem", "main": {"maxParticles": -1}})", "\"maxParticles\" must be 0 or more"},
      {R"({"type": "ParticleSystem", "main": {"stopAction": 7}})", "\"stopAction\" must be 0 to 3"},
      {R"({"type": "ParticleSystem", "randomSeed": -3})", "\"randomSeed\" must be an unsigned 32-bit integer"},
      {R"({"type": "ParticleSystem", "emission": [1]})", "\"emission\" must be an object"},
      {R"({"type": "ParticleSystem", "subEmitters": [{"type": 1}]})", "a sub-emitter needs a \"system\" path"},
      {R"({"type": "ParticleSystem", "subEmitters": [{"system": "s", "type": 9}]})", "must be 0 to 4"},
      {R"({"type": "ParticleSystem", "colorOverLifetime": {"gradient": {"alphas": [0.5]}}})",
       "a gradient key must be an object"},
      {R"({"type": "Animator", "clips": [{"name": "a", "events": [3]}]})", "a clip event must be an object"},
      {R"({"type": "SkeletonAnimation", "color": [1, 1]})", "\"color\" must be an array of four numbers"},
      {R"({"type": "Volume", "profile": ["Sparkles"]})", "unknown volume component \"Sparkles\""},
      {R"({"type": "Glow", "strength": 1e300})", "\"strength\" must be a finite 32-bit number"},
      {R"({"type": "ParticleSystemRenderer", "materials": ["fire"]})", "Renderer materials must be objects"},
      {R"({"type": "Sparkler"})", "unknown component kind \"Sparkler\""},
  };
  // The component is wrapped in a child object, y inside x, so a refusal has to travel up from a
  // nested description and fail the whole template, not just drop the child.
  for (const Case& c : cases) {
    std::string err;
    auto t = BuildObjectTemplate(std::string(R"({"name": "x", "children": [{"name": "y", "components": [)") +
                                     c.component + "]}]}",
                                 &err);
    EXPECT_EQ(t, nullptr) << c.component;
    // Looks for a substring, so the message may say more around the reason, such as where it
    // occurred. That is also why a row may leave out the field name, as "must be 0 to 4" does.
    EXPECT_NE(err.find(c.why), std::string::npos) << c.component << ": " << err;
  }
}

}  // namespace
