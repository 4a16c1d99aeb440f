// The curve-driven property tracks played by a director: every family along its curve across
// skipped frames, pauses and early stops, the end-value snaps, and the edge cases of the
// bookkeeping (origin alpha, relation offset, particle tint, several clips, raising handlers).
#include <gtest/gtest.h>

#include <functional>

#include "brask/effects/ui_object_aids.h"
#include "brask/effects/z_effect_behaviour.h"
#include "engine/ui/stage_camera.h"
#include "engine/assets/material.h"
#include "engine/core/time.h"
#include "engine/fx/particle_system.h"
#include "engine/timeline/timeline_json.h"
#include "engine/ui/ui_relations.h"
#include "tests/brask/effects/effect_fixture.h"

namespace {

using namespace effect_test;
using engine::Vector2;
using engine::Vector3;
using Values = std::vector<float>;

struct CurveTracksTest : EffectFixture {
  engine::PlayableDirector* director = nullptr;
  std::shared_ptr<engine::TimelineAsset> timeline;

  void SetUp() override {
    EffectFixture::SetUp();
    StartEffects();
  }
  void TearDown() override {
    engine::Time::set_timeScale(1);
    EffectFixture::TearDown();
  }
  engine::GameObject* Host() { return window->displayObject(); }
  // A timeline of one track of `kind` (clips given as JSON) bound to `curve`, not yet playing.
  void Load(const std::string& kind, const std::string& clips, engine::Component* curve, double duration = 1.5) {
    std::string error;
    timeline = engine::LoadTimelineAsset(R"({"duration": )" + std::to_string(duration) + R"(, "tracks": [{"kind": ")" +
                                             kind + R"(", "name": "T", "clips": [)" + clips + "]}]}",
                                         "curve_test", &error);
    ASSERT_TRUE(timeline) << error;
    Direct();
    director->SetGenericBinding(timeline->GetOutputTrack(0), curve);
  }
  // The host's director (added on first use) given `timeline`, not yet playing.
  void Direct() {
    if (!director) director = Host()->AddComponent<engine::PlayableDirector>();
    director->playOnAwake = false;
    director->set_playableAsset(timeline);
  }
  static std::string Clip(const std::string& fields, double start = 0, double duration = 1,
                          const std::string& curve = kLinear) {
    return R"({"start": )" + std::to_string(start) + R"(, "duration": )" + std::to_string(duration) +
           R"(, "asset": {"animationCurve": )" + curve + ", " + fields + "}}";
  }
  // Jumps the playing director to `t` and pauses it there: the clip is paused at local time t.
  void PauseAt(double t) {
    director->set_time(t);
    director->Evaluate();
    director->Pause();
  }
};

struct Family {
  const char* kind;
  std::string fields;                            // the clip asset's start and end values
  std::function<engine::Component*(CurveTracksTest&)> add;  // the curve component, on its target
  std::function<Values(CurveTracksTest&)> read;  // the property
  std::function<Values(float)> expected;         // the property at curve value v
};

std::vector<Family> Families() {
  return {
      {"AlphaControlTrack", R"("startAlpha": 0.2, "destAlpha": 1.0, "originAlpha": 0.9)",
       [](CurveTracksTest& f) -> engine::Component* {
         f.bg->originAlpha = 0.5f;  // the UI object's, not the clip's
         return f.bg->displayObject()->AddComponent<AlphaChangeCurve>();
       },
       [](CurveTracksTest& f) { return Values{f.bg->alpha()}; },
       [](float v) { return Values{0.5f * (0.2f + 0.8f * v)}; }},
      {"ColorControlTrack", R"("startColor": [0, 0, 0, 1], "destColor": {"r": 1, "g": 0.5, "a": 0})",
       [](CurveTracksTest& f) -> engine::Component* { return f.bg->displayObject()->AddComponent<ColorChangeCurve>(); },
       [](CurveTracksTest& f) { return Values{f.bg->color.r, f.bg->color.g, f.bg->color.b, f.bg->color.a}; },
       [](float v) { return Values{v, 0.5f * v, 0, 1 - v}; }},
      {"ColorControlTrack", R"("startColor": [0, 0, 1], "destColor": [1, 0, 1])",
       [](CurveTracksTest& f) -> engine::Component* {
         return f.title->displayObject()->AddComponent<ColorChangeCurve>();
       },
       [](CurveTracksTest& f) { return Values{f.title->color().r, f.title->color().g, f.title->color().b}; },
       [](float v) { return Values{v, 0, 1}; }},
      {"PosControlTrack", R"("startPos": [0, 0, 0], "destPos": [100, 0, 0], "originPos": [5, 5, 5])",
       [](CurveTracksTest& f) -> engine::Component* {
         f.bg->relationOffset = {10, -4};
         return f.bg->displayObject()->AddComponent<PosChangeCurve>();
       },
       [](CurveTracksTest& f) { return Values{f.bg->x(), f.bg->y(), f.bg->z()}; },
       [](float v) { return Values{100 * v + 10, -4, 0}; }},
      {"RotationControlTrack", R"("startRotation": [0, 0, 0], "destRotation": [10, 20, 90])",
       [](CurveTracksTest& f) -> engine::Component* {
         return f.bg->displayObject()->AddComponent<RotationChangeCurve>();
       },
       [](CurveTracksTest& f) { return Values{f.bg->rotationX(), f.bg->rotationY(), f.bg->rotation()}; },
       [](float v) { return Values{10 * v, 20 * v, 90 * v}; }},
      {"ScaleControlTrack", R"("startScale": [2, 2], "destScale": {"x": 4, "y": 1})",
       [](CurveTracksTest& f) -> engine::Component* { return f.bg->displayObject()->AddComponent<ScaleChangeCurve>(); },
       [](CurveTracksTest& f) { return Values{f.bg->scaleX(), f.bg->scaleY()}; },
       [](float v) { return Values{2 + 2 * v, 2 - v}; }},
      {"SizeControlTrack", R"("startSize": [10, 20], "destSize": [30, 60])",
       [](CurveTracksTest& f) -> engine::Component* { return f.bg->displayObject()->AddComponent<SizeChangeCurve>(); },
       [](CurveTracksTest& f) { return Values{f.bg->size().x, f.bg->size().y}; },
       [](float v) { return Values{10 + 20 * v, 20 + 40 * v}; }},
      {"SkewControlTrack", R"("startSkew": [0, 0], "destSkew": [10, -10])",
       [](CurveTracksTest& f) -> engine::Component* { return f.bg->displayObject()->AddComponent<SkewChangeCurve>(); },
       [](CurveTracksTest& f) { return Values{f.bg->skew().x, f.bg->skew().y}; },
       [](float v) { return Values{10 * v, -10 * v}; }},
  };
}

void ExpectValues(const Values& got, const Values& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " component " << i;
}

TEST_F(CurveTracksTest, EveryFamilyFollowsItsCurveAcrossSkippedFramesPausesAndStops) {
  for (const Family& family : Families()) {
    SCOPED_TRACE(std::string(family.kind) + " " + family.fields);
    engine::Component* curve = family.add(*this);
    Load(family.kind, Clip(family.fields), curve);
    director->Play();
    // Frames of 0.1 s, then one skipping 0.3 s: the value follows the director's time.
    for (float dt : {0.1f, 0.1f, 0.1f, 0.3f, 0.1f}) {
      engine.Step(dt);
      const double t = director->time();
      ExpectValues(family.read(*this), family.expected(static_cast<float>(t)), "at " + std::to_string(t));
    }
    // A pause 0.4 s before the end keeps the value the clip left.
    PauseAt(0.6);
    ExpectValues(family.read(*this), family.expected(0.6f), "paused early");
    director->Resume();
    StepFor(0.6, 0.1f);  // past the clip's end: it is left and lands on its end value
    ExpectValues(family.read(*this), family.expected(1), "after the clip");
    director->Stop();

    // An early stop destroys the clip with its graph: the end value, whatever the time.
    director->Play();
    engine.Step(0.1f);
    engine.Step(0.2f);
    ASSERT_NE(family.read(*this), family.expected(1));
    director->Stop();
    ExpectValues(family.read(*this), family.expected(1), "stopped early");
    engine::Object::DestroyImmediate(curve);
    bg->originAlpha = 1;
    bg->relationOffset = {};
  }
}

TEST_F(CurveTracksTest, APausedClipSnapsWithinTheTimeScaledTolerance) {
  struct Case {
    double timeScale, pausedAt;
    bool snaps;
  } cases[] = {{1, 0.96, true}, {1, 0.94, false}, {2, 0.92, true}, {2, 0.88, false}, {0, 0.99, false}};
  auto* curve = bg->displayObject()->AddComponent<SizeChangeCurve>();
  Load("SizeControlTrack", Clip(R"("startSize": [0, 0], "destSize": [100, 100])"), curve);
  for (const Case& c : cases) {
    SCOPED_TRACE("time scale " + std::to_string(c.timeScale) + ", paused at " + std::to_string(c.pausedAt));
    director->Play();
    engine.Step(0.1f);
    engine::Time::set_timeScale(c.timeScale);
    PauseAt(c.pausedAt);
    EXPECT_FLOAT_EQ(bg->size().x, c.snaps ? 100 : static_cast<float>(100 * c.pausedAt));
    engine::Time::set_timeScale(1);
    director->Stop();
  }
}

TEST_F(CurveTracksTest, AZeroLengthClipIsEvaluatedAtTheCurvesEnd) {
  // The curve ends at 0.5, so a value at its end differs from the snapped end value.
  const std::string half = R"([{"time": 0, "value": 0, "outTangent": 0.5}, {"time": 1, "value": 0.5, "inTangent": 0.5}])";
  auto* curve = bg->displayObject()->AddComponent<SkewChangeCurve>();
  Load("SkewControlTrack", Clip(R"("startSkew": [0, 0], "destSkew": [10, 10])", 0.5, 0, half), curve);
  director->Play();
  engine.Step(0.1f);  // the first frame, at 0
  engine.Step(0.25f);
  EXPECT_FLOAT_EQ(bg->skew().x, 0);
  engine.Step(0.25f);  // the range reaches 0.5: the zero-length clip's one frame
  EXPECT_FLOAT_EQ(bg->skew().x, 5) << "curve value at 1";
  engine.Step(0.25f);
  EXPECT_FLOAT_EQ(bg->skew().x, 10) << "left after its frame: the end value";

}

TEST_F(CurveTracksTest, SkipDestCheckLeavesFrameValuesAndSnapsNothing) {
  auto* behaviour = ZEffectBehaviour::AddBehaviour(Host());
  behaviour->skipDestCheck = true;
  auto* curve = bg->displayObject()->AddComponent<ScaleChangeCurve>();
  Load("ScaleControlTrack", Clip(R"("startScale": [1, 1], "destScale": [3, 3])"), curve);
  director->Play();
  engine.Step(0.1f);
  engine.Step(0.25f);
  engine.Step(0.25f);
  EXPECT_FLOAT_EQ(bg->scaleX(), 2) << "per-frame values still apply";
  PauseAt(0.98);
  EXPECT_FLOAT_EQ(bg->scaleX(), 2.96f) << "no snap at the pause";
  director->Stop();
  EXPECT_FLOAT_EQ(bg->scaleX(), 2.96f) << "nor at the destroy";
}

TEST_F(CurveTracksTest, TheGraphsTearDownPutsEachTrackOnItsLastDestroyedClipsEnd) {
  auto* curve = bg->displayObject()->AddComponent<SizeChangeCurve>();
  const std::string clips = Clip(R"("startSize": [0, 0], "destSize": [10, 10])", 0, 0.5) + ", " +
                            Clip(R"("startSize": [10, 10], "destSize": [40, 40])", 0.5, 0.5);
  struct Case {
    double stopAt;
    float expected;
  } cases[] = {
      {0.3, 10},  // the second clip never had a frame: it has no component and changes nothing
      {0.8, 40},  // both played: the clip destroyed last wins
  };
  Load("SizeControlTrack", clips, curve);
  for (const Case& c : cases) {
    director->Play();
    for (double t = 0; t <= c.stopAt; t += 0.1) engine.Step(0.1f);
    director->Stop();
    EXPECT_FLOAT_EQ(bg->size().x, c.expected) << "stopped at " << c.stopAt;
    bg->SetSize(0, 0);
  }
}

TEST_F(CurveTracksTest, TheAlphaTintFollowsActiveChildParticlesWithATintColour) {
  auto panel = UIObject::Make<UIComponent>();
  window->AddChild(panel);
  auto addSystem = [&](const char* name, bool active, bool tinted) {
    auto go = engine::GameObject::Create(name);
    go->transform()->SetParent(panel->displayObject()->transform(), false);
    go->AddComponent<engine::ParticleSystem>();
    auto material = std::make_shared<engine::Material>();
    if (tinted) material->SetColor("_TintColor", engine::Color(1, 0.5f, 0.25f, 1));
    go->AddComponent<engine::Renderer>()->set_sharedMaterial(material);
    go->SetActive(active);
    return material;
  };
  auto shown = addSystem("shown", true, true);
  auto hidden = addSystem("hidden", false, true);
  auto plain = addSystem("plain", true, false);
  auto* behaviour = ZEffectBehaviour::AddBehaviour(Host());
  behaviour->alphaSubParticle = true;
  auto* curve = panel->displayObject()->AddComponent<AlphaChangeCurve>();
  Load("AlphaControlTrack", Clip(R"("startAlpha": 1, "destAlpha": 0)"), curve);
  director->Play();
  engine.Step(0.1f);
  engine.Step(0.25f);
  EXPECT_TRUE(curve->alphaSubParticle) << "copied from the effect behaviour";
  EXPECT_EQ(shown->GetColor("_TintColor"), engine::Color(1, 0.5f, 0.25f, 0.75f));
  EXPECT_EQ(hidden->GetColor("_TintColor"), engine::Color(1, 0.5f, 0.25f, 1)) << "inactive systems are skipped";
  EXPECT_FALSE(plain->HasProperty("_TintColor")) << "no tint colour is added";
  director->Stop();
}

// A follower of the moved object raises from its move handler once: the clip that moved it is
// skipped, and relations keep working for every later move.
TEST_F(CurveTracksTest, ARaisingMoveHandlerLeavesRelationsWorking) {
  auto follower = UIObject::Make<UIImage>();
  window->AddChild(follower);
  follower->relations().Add(bg, engine::ui::RelationType::Left_Left);
  int calls = 0;
  follower->onPositionChanged.Add(engine::Delegate<void(std::shared_ptr<engine::ui::EventContext>)>(
      [&](std::shared_ptr<engine::ui::EventContext>) {
        if (++calls == 1) throw std::runtime_error("handler failed");
      }));
  auto* curve = bg->displayObject()->AddComponent<PosChangeCurve>();
  Load("PosControlTrack", Clip(R"("startPos": [0, 0, 0], "destPos": [100, 0, 0])"), curve);
  director->Play();
  engine.Step(0.1f);
  engine.Step(0.5f);
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Exception, "handler failed"));
  const float before = follower->x();
  bg->SetXY(bg->x() + 7, bg->y());
  EXPECT_FLOAT_EQ(follower->x(), before + 7) << "the relation's guard came back after the raise";
  director->Stop();
}

// The keys of a curve component's curve (0 until a clip has initialised it).
int CurveKeys(engine::Component* c) {
  if (auto* a = dynamic_cast<BaseChangeCurve<float>*>(c)) return a->animationCurve.length();
  if (auto* v = dynamic_cast<BaseChangeCurve<Vector3>*>(c)) return v->animationCurve.length();
  if (auto* p = dynamic_cast<BaseChangeCurve<Vector2>*>(c)) return p->animationCurve.length();
  if (auto* k = dynamic_cast<BaseChangeCurve<engine::Color>*>(c)) return k->animationCurve.length();
  return -1;
}

// A clip keeps the component it took while that lives, whatever the binding says; once it is
// gone the clip takes the one bound then. A component destroyed by the handler of an earlier
// track's write in the same frame is not written through, nor is any other.
TEST_F(CurveTracksTest, EveryFamilyKeepsItsComponentUntilItDiesThenTakesTheBoundOne) {
  enum class Change { Rebind, DestroyAndRebind, DestroyInAHandler };
  const struct {
    const char* what;
    Change change;
  } cases[] = {{"rebound while it lives", Change::Rebind},
               {"destroyed, then another bound", Change::DestroyAndRebind},
               {"destroyed by a handler of the earlier track's move", Change::DestroyInAHandler}};
  auto mover = UIObject::Make<UIImage>();
  window->AddChild(mover);
  auto* moverCurve = mover->displayObject()->AddComponent<PosChangeCurve>();
  std::function<void()> onMove;
  mover->onPositionChanged.Add(engine::Delegate<void(std::shared_ptr<engine::ui::EventContext>)>(
      [&](std::shared_ptr<engine::ui::EventContext>) {
        if (onMove) std::exchange(onMove, nullptr)();
      }));
  for (const Family& family : Families()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(family.kind) + " " + family.fields + ", " + c.what);
      engine::Component* first = family.add(*this);
      std::string error;
      // The mover's track comes first: its write runs before the family's in every frame.
      timeline = engine::LoadTimelineAsset(
          R"({"duration": 1.5, "tracks": [{"kind": "PosControlTrack", "name": "M", "clips": [)" +
              Clip(R"("startPos": [0, 0, 0], "destPos": [50, 0, 0])") + R"(]}, {"kind": ")" + family.kind +
              R"(", "name": "T", "clips": [)" + Clip(family.fields) + "]}]}",
          "binding_changes", &error);
      ASSERT_TRUE(timeline) << error;
      Direct();
      director->SetGenericBinding(timeline->GetOutputTrack(0), moverCurve);
      director->SetGenericBinding(timeline->GetOutputTrack(1), first);
      director->Play();
      engine.Step(0.1f);
      ExpectValues(family.read(*this), family.expected(static_cast<float>(director->time())), "before the change");
      engine::Component* second = nullptr;
      if (c.change == Change::DestroyInAHandler) {
        onMove = [&] { engine::Object::DestroyImmediate(first); };
      } else {
        if (c.change == Change::DestroyAndRebind) engine::Object::DestroyImmediate(first);
        second = family.add(*this);
        director->SetGenericBinding(timeline->GetOutputTrack(1), second);
      }
      const Values before = family.read(*this);
      for (int frame = 0; frame < 2; ++frame) {
        engine.Step(0.1f);
        const double t = director->time();
        if (c.change == Change::DestroyInAHandler) {
          EXPECT_EQ(family.read(*this), before) << "nothing left to write at " << t;
        } else {
          ExpectValues(family.read(*this), family.expected(static_cast<float>(t)), "at " + std::to_string(t));
        }
      }
      if (c.change == Change::Rebind) {
        EXPECT_EQ(CurveKeys(first), 2) << "the first is still the one driven";
        EXPECT_EQ(CurveKeys(second), 0) << "the rebound one is left alone";
      }
      if (c.change == Change::DestroyAndRebind) {
        EXPECT_EQ(CurveKeys(second), 2) << "the bound one taken and initialised";
      }
      director->Stop();
      if (c.change != Change::DestroyAndRebind && c.change != Change::DestroyInAHandler)
        engine::Object::DestroyImmediate(first);
      if (second) engine::Object::DestroyImmediate(second);
      bg->originAlpha = 1;
      bg->relationOffset = {};
    }
  }
}

// A track bound to another family's component of the same value type drives it through that
// component's own calls: the component's init and change, never the track family's own steps.
TEST_F(CurveTracksTest, ATrackBoundToAnotherFamilysComponentDrivesItThroughItsOwnCalls) {
  const struct {
    const char* kind;
    const char* fields;
    std::function<engine::Component*(CurveTracksTest&)> add;
    std::function<Values(CurveTracksTest&)> read;
    std::function<Values(float)> expected;
  } cases[] = {
      {"PosControlTrack", R"("startPos": [10, 0, 0], "destPos": [50, 20, 0])",
       [](CurveTracksTest& f) -> engine::Component* {
         return f.bg->displayObject()->AddComponent<RotationChangeCurve>();
       },
       [](CurveTracksTest& f) { return Values{f.bg->rotationX(), f.bg->rotationY(), f.bg->rotation()}; },
       [](float v) { return Values{10 + 40 * v, 20 * v, 0}; }},
      {"RotationControlTrack", R"("startRotation": [0, 0, 0], "destRotation": [10, 20, 90])",
       [](CurveTracksTest& f) -> engine::Component* {
         f.bg->relationOffset = {7, 7};  // taken only by a position clip's init
         return f.bg->displayObject()->AddComponent<PosChangeCurve>();
       },
       [](CurveTracksTest& f) { return Values{f.bg->x(), f.bg->y(), f.bg->z()}; },
       [](float v) { return Values{10 * v, 20 * v, 90 * v}; }},
      {"ScaleControlTrack", R"("startScale": [1, 1], "destScale": [3, 5])",
       [](CurveTracksTest& f) -> engine::Component* { return f.bg->displayObject()->AddComponent<SizeChangeCurve>(); },
       [](CurveTracksTest& f) { return Values{f.bg->size().x, f.bg->size().y}; },
       [](float v) { return Values{1 + 2 * v, 1 + 4 * v}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    engine::Component* curve = c.add(*this);
    Load(c.kind, Clip(c.fields), curve);
    director->Play();
    for (float dt : {0.1f, 0.2f, 0.3f}) {
      engine.Step(dt);
      const double t = director->time();
      ExpectValues(c.read(*this), c.expected(static_cast<float>(t)), "at " + std::to_string(t));
    }
    director->Stop();
    engine::Object::DestroyImmediate(curve);
    bg->relationOffset = {};
  }
}

// The alpha, position and rotation clips hand their values and curve to their component on
// every frame (the copy of an unchanged curve is skipped): whatever wrote the component between
// two frames, after the next one it holds the clip's values and curve again.
TEST_F(CurveTracksTest, TheEveryFrameFamiliesTakeTheirValuesBackAfterAnyOtherWrite) {
  // Three keys, so that neither the default nor a linear curve matches it.
  const std::string bent = R"([{"time": 0, "value": 0}, {"time": 0.5, "value": 0.25}, {"time": 1, "value": 1}])";
  const CurveCopy other = engine::AnimationCurve::Linear(0, 0.5f, 1, 0.5f);
  struct Write {
    const char* what;
    std::function<void(BaseChangeCurve<float>*, BaseChangeCurve<Vector3>*)> run;
  } writes[] = {
      {"nothing", [](auto*, auto*) {}},
      {"a plain curve", [](auto* a, auto* v) {
         (a ? a->animationCurve : v->animationCurve) = engine::AnimationCurve::Linear(0, 1, 1, 0);
       }},
      {"a copy of another component's curve", [&](auto* a, auto* v) { (a ? a->animationCurve : v->animationCurve) = other; }},
      {"the generic init", [&](auto* a, auto* v) {
         if (a) a->init(0.9f, 0.1f, other);
         else v->init({7, 7, 7}, {8, 8, 8}, other);
       }},
      {"the fields", [](auto* a, auto* v) {
         if (a) a->start = a->dest = a->origin = 0.7f;
         else v->start = v->dest = v->origin = Vector3(3, 3, 3);
       }},
  };
  struct Case {
    const char* kind;
    std::string fields;
    std::function<engine::Component*(CurveTracksTest&)> add;
    float start, dest, origin;  // the clip's values (x of a vector)
  } cases[] = {
      {"AlphaControlTrack", R"("startAlpha": 0.2, "destAlpha": 0.6, "originAlpha": 0.9)",
       [](CurveTracksTest& f) -> engine::Component* { return f.bg->displayObject()->AddComponent<AlphaChangeCurve>(); },
       0.2f, 0.6f, 0.9f},
      {"PosControlTrack", R"("startPos": [20, 0, 0], "destPos": [60, 0, 0], "originPos": [90, 0, 0])",
       [](CurveTracksTest& f) -> engine::Component* { return f.bg->displayObject()->AddComponent<PosChangeCurve>(); },
       20, 60, 90},
      {"RotationControlTrack", R"("startRotation": [20, 0, 0], "destRotation": [60, 0, 0], "originRotation": [90, 0, 0])",
       [](CurveTracksTest& f) -> engine::Component* {
         return f.bg->displayObject()->AddComponent<RotationChangeCurve>();
       },
       20, 60, 90},
  };
  for (const Case& c : cases) {
    engine::Component* component = c.add(*this);
    auto* alpha = dynamic_cast<BaseChangeCurve<float>*>(component);
    auto* vector = dynamic_cast<BaseChangeCurve<Vector3>*>(component);
    Load(c.kind, Clip(c.fields, 0, 1, bent), component);
    director->Play();
    engine.Step(0.1f);
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(c.kind) + " after " + w.what);
      w.run(alpha, vector);
      engine.Step(0.1f);
      const engine::AnimationCurve& held = alpha ? alpha->animationCurve : vector->animationCurve;
      ASSERT_EQ(held.length(), 3);
      EXPECT_FLOAT_EQ(held.keys()[1].time, 0.5f);
      EXPECT_FLOAT_EQ(held.keys()[1].value, 0.25f);
      if (alpha) {
        EXPECT_EQ(Values({alpha->start, alpha->dest, alpha->origin}), Values({c.start, c.dest, c.origin}));
      } else {
        EXPECT_EQ(Values({vector->start.x, vector->dest.x, vector->origin.x}), Values({c.start, c.dest, c.origin}));
      }
    }
    director->Stop();
    engine::Object::DestroyImmediate(component);
  }
}

// Two clips driving one component: each frame it holds the values and curve of the clip that ran
// last, however often the two alternate.
TEST_F(CurveTracksTest, TwoClipsOnOneComponentLeaveTheLastOnesCurve) {
  auto* curve = bg->displayObject()->AddComponent<PosChangeCurve>();
  const std::string steep = R"([{"time": 0, "value": 0}, {"time": 1, "value": 2}])";
  const std::string flat = R"([{"time": 0, "value": 0}, {"time": 0.5, "value": 0.5}, {"time": 1, "value": 1}])";
  auto track = [&](const char* name, double start, double duration, const std::string& fields, const std::string& c) {
    return R"({"kind": "PosControlTrack", "name": ")" + std::string(name) + R"(", "clips": [)" +
           Clip(fields, start, duration, c) + "]}";
  };
  std::string error;
  timeline = engine::LoadTimelineAsset(
      R"({"duration": 2, "tracks": [)" + track("A", 0, 2, R"("startPos": [0, 0, 0], "destPos": [10, 0, 0])", steep) +
          ", " + track("B", 0.5, 0.5, R"("startPos": [100, 0, 0], "destPos": [200, 0, 0])", flat) + "]}",
      "two_clips", &error);
  ASSERT_TRUE(timeline) << error;
  director = Host()->AddComponent<engine::PlayableDirector>();
  director->playOnAwake = false;
  director->set_playableAsset(timeline);
  director->SetGenericBinding(timeline->GetOutputTrack(0), curve);
  director->SetGenericBinding(timeline->GetOutputTrack(1), curve);
  director->Play();
  struct Frame {
    float dt;
    int keys;
    float dest;
  } frames[] = {{0.1f, 2, 10}, {0.2f, 2, 10}, {0.3f, 3, 200}, {0.2f, 3, 200}, {0.1f, 3, 200}, {0.3f, 2, 10}, {0.1f, 2, 10}};
  for (const Frame& f : frames) {
    engine.Step(f.dt);
    SCOPED_TRACE("at " + std::to_string(director->time()));
    EXPECT_EQ(curve->animationCurve.length(), f.keys);
    EXPECT_FLOAT_EQ(curve->dest.x, f.dest);
  }
  director->Stop();
}

// The effect behaviour skips its walk of the end-value records while none is due; a record is
// still applied on every frame from the one it becomes due, however it became due.
TEST_F(CurveTracksTest, EndValueRecordsApplyFromTheFrameTheyAreDue) {
  auto* curve = bg->displayObject()->AddComponent<SizeChangeCurve>();
  Load("ScaleControlTrack", Clip(R"("startScale": [1, 1], "destScale": [1, 1])", 0, 2), nullptr, 3);
  auto* behaviour = ZEffectBehaviour::AddBehaviour(Host());
  (void)curve;
  const engine::Vector3 end(30, 30, 0);
  struct Case {
    const char* what;
    std::function<void(CurveTracksTest&, ZEffectBehaviour*)> before;  // run once the director is at 0.5
    bool dueAtOnce;
  } cases[] = {
      {"time runs up to the end", [](CurveTracksTest&, ZEffectBehaviour*) {}, false},
      {"the time jumps past the end", [](CurveTracksTest& f, ZEffectBehaviour*) { f.director->set_time(1.5); }, true},
      {"the records are replaced by as many with an earlier end",
       [end](CurveTracksTest& f, ZEffectBehaviour* b) {
         b->ClearClipGoStructs();
         b->addClipGoStruct({f.bg->displayObject(), 0.2f, end, TimelineTrackType::size});
       },
       true},
      {"a record is pushed onto the list itself",
       [end](CurveTracksTest& f, ZEffectBehaviour* b) {
         b->_clipGoDestStructs->push_back({f.bg->displayObject(), 0.3f, end, TimelineTrackType::size});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    behaviour->ClearClipGoStructs();
    behaviour->addClipGoStruct({bg->displayObject(), 1.0f, end, TimelineTrackType::size});
    director->Play();
    bg->SetSize(1, 1);
    while (director->time() < 0.5) engine.Step(0.1f);
    EXPECT_EQ(bg->size(), engine::Vector2(1, 1)) << "nothing is due before 0.5";
    c.before(*this, behaviour);
    engine.Step(0.1f);
    if (!c.dueAtOnce) {
      EXPECT_EQ(bg->size(), engine::Vector2(1, 1)) << "not due at " << director->time();
      while (director->time() < 1.0) engine.Step(0.1f);
      EXPECT_EQ(bg->size(), engine::Vector2(1, 1)) << "the behaviour's update ran before the director reached 1";
      engine.Step(0.1f);
    }
    EXPECT_EQ(bg->size(), engine::Vector2(30, 30)) << "due at " << director->time();
    bg->SetSize(1, 1);
    engine.Step(0.1f);
    EXPECT_EQ(bg->size(), engine::Vector2(30, 30)) << "applied again on the next frame";
    director->Stop();
    behaviour->_curTime = 0;
  }
}

TEST_F(CurveTracksTest, BadValuesInATimelineFileAreRefusedNamingTheKey) {
  struct Case {
    const char* kind;
    const char* fields;
    const char* key;
  } cases[] = {
      {"ColorControlAsset", R"("startColor": "red")", "\"startColor\""},
      {"ColorControlAsset", R"("destColor": [1, 1, 1, 1, 1])", "\"destColor\""},
      {"ColorControlAsset", R"("destColor": {"r": 1e39})", "\"destColor\""},
      {"ScaleControlAsset", R"("startScale": [1, "x"])", "\"startScale\""},
      {"RotationControlAsset", R"("originRotation": true)", "\"originRotation\""},
  };
  for (const Case& c : cases) {
    std::string error;
    auto t = engine::LoadTimelineAsset(std::string(R"({"tracks": [{"kind": "PlayableTrack", "name": "T", "clips": [)") +
                                           R"({"start": 0, "duration": 1, "asset": {"kind": ")" + c.kind + R"(", )" +
                                           c.fields + "}}]}]}",
                                       "bad_curve", &error);
    EXPECT_EQ(t, nullptr) << c.fields;
    EXPECT_NE(error.find(c.key), std::string::npos) << error;
  }
}

TEST_F(CurveTracksTest, UpdateFguiFollowsTheTransformAndTheCameraAidAddsTheStageCamera) {
  auto* aid = bg->displayObject()->AddComponent<UpdateFgui>();
  EXPECT_EQ(UpdateFgui::Instance.get(), aid);
  engine::Transform* t = bg->displayObject()->transform();
  Step();
  t->set_localScale({2, 3, 1});
  t->set_localEulerAngles({10, 20, 200});
  Step();
  EXPECT_EQ(Vector2(bg->scaleX(), bg->scaleY()), Vector2(2, 3));
  EXPECT_FLOAT_EQ(bg->rotationX(), 10);
  EXPECT_FLOAT_EQ(bg->rotationY(), 20);
  EXPECT_FLOAT_EQ(bg->rotation(), -200) << "the authored angle, not one folded into (-180, 180]";

  auto cameraObject = engine::GameObject::Create("UICamera");
  cameraObject->AddComponent<AddCameraComponent>();
  Step();
  EXPECT_NE(cameraObject->GetComponent<engine::ui::StageCamera>(), nullptr);
}

}  // namespace
