// Fly-to clips over real effects: copies made once per paired start below the target, placed
// by the clip's progress across skipped frames, snapped at the end and on early stops, reused by
// name on a restart, and the template's references held exactly as long as the copies live.
#include <gtest/gtest.h>

#include <cmath>

#include "brask/bindings.h"
#include "brask/effects/move_to_control.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_stack.h"
#include "engine/ui/ui_panel.h"
#include "tests/brask/effects/effect_fixture.h"

namespace {

using namespace effect_test;
using engine::Vector3;
const char* kTemplate = "ZE/Effects/Coin/Coin_fly.prefab";

// The track name "Fly" has to match the track in FlyTimeline, and "bg" names the object that the
// copies are placed under.
std::string FlyDescription(const std::string& timeline) {
  return R"({"timelineName": ")" + timeline + R"(", "mode": 0, "trackInfoList": [
    {"trackName": "Fly", "gameObjectName": "bg", "timelineTrackType": 14}]})";
}
// The clip lasts 1 s inside a 1.2 s timeline, so the clip ends before the effect does. Track "Fly"
// and clip "fly" together form the key "Fly_fly" that PlayFly passes to SetMoveAssetData.
std::string FlyTimeline(const std::string& templateName) {
  return R"({"duration": 1.2, "tracks": [{"kind": "MoveToControlTrack", "name": "Fly", "clips": [
    {"start": 0, "duration": 1, "name": "fly", "asset": {"transform": ")" + templateName + R"("}}]}]})";
}

void ExpectNear(Vector3 a, Vector3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3) << what;
}

struct FlyToTest : EffectFixture {
  std::vector<std::shared_ptr<UIImage>> starts, dests;
  std::shared_ptr<ZEffectUnit> unit;
  // -1 means the first frame has not been seen yet. PlayFly resets it, and Frame sets it once per
  // play.
  double t0 = -1;  // the director's time at the clip's first frame

  void SetUp() override {
    EffectFixture::SetUp();
    // The two effects differ in their template name: "Coin_fly" has a prefix before an underscore
    // and "Coin" has none.
    AddEffect("ui_fly", FlyDescription("ui_fly"), "ui_fly", FlyTimeline("Coin_fly"));
    AddEffect("ui_flybad", FlyDescription("ui_flybad"), "ui_flybad", FlyTimeline("Coin"));
    files.push_back({kTemplate, R"({"name": "Coin_fly"})"});
    StartEffects();
    // The target is moved off the origin so that mixing up its local space with world space would
    // show in the positions.
    bg->SetXY(20, 10);
    auto add = [this](std::vector<std::shared_ptr<UIImage>>& into, float x, float y) {
      auto image = UIObject::Make<UIImage>();
      image->SetXY(x, y);
      window->AddChild(image);
      into.push_back(image);
    };
    // Three starts but two destinations: the start at index 2 is deliberately left without a
    // partner.
    add(starts, 0, 0), add(starts, 100, 0), add(starts, 0, 100);
    add(dests, 200, 300), add(dests, -50, 40);
  }
  engine::GameObject* Target() { return bg->displayObject(); }
  // A copy is found by the template's name plus the index of its start, for example "Coin_fly_1"
  // for the second pair. The result is null when there is no such child.
  engine::Transform* Copy(int i) { return Target()->transform()->FindChild("Coin_fly_" + std::to_string(i)); }
  Vector3 World(UIImage* o) { return o->displayObject()->transform()->position(); }
  void PlayFly(const std::string& effect = "ui_fly") {
    t0 = -1;
    ZEffectHelper::AddEffect(
        effect, window.get(),
        [this, effect](std::shared_ptr<ZEffectUnit> u) {
          std::vector<UIObject*> s, d;
          for (auto& o : starts) s.push_back(o.get());
          for (auto& o : dests) d.push_back(o.get());
          // The lists hold raw pointers. The fixture's own vectors keep the images alive while the
          // clip uses them.
          u->SetMoveAssetData("Fly_fly", s, d);
          unit = std::move(u);
        },
        {}, {}, nullptr, nullptr);
  }
  void Frame(float dt) {
    engine.Step(dt);
    auto* curve = Target()->GetComponent<MoveToCurve>();
    // The clip's zero is taken from the director once the curve on the target has its starts,
    // because the effect arrives through a callback and need not begin on the first step.
    if (t0 < 0 && unit && unit->director && curve && !curve->startTransformList.empty()) t0 = unit->director->time();
  }
  // Every paired copy lies on its line at the clip's progress now.
  void ExpectPlaced(const char* what) {
    ASSERT_GE(t0, 0) << what;
    // The clip is one second long, so the seconds since t0 are also its progress, capped at 1. At
    // 0.5 s each copy should be at the midpoint of its start and destination.
    const double p = std::min(1.0, unit->director->time() - t0);
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(Copy(i), nullptr) << what;
      const Vector3 s = World(starts[i].get()), d = World(dests[i].get());
      ExpectNear(Copy(i)->position(), s + (d - s) * static_cast<float>(p), what);
    }
  }
};

TEST_F(FlyToTest, CopiesFlyFromTheirStartsToTheirDestinationsUnpairedStartsSkipped) {
  struct Case {
    const char* what;
    float dt;
  } cases[] = {{"0.05 s frames", 0.05f}, {"0.3 s frames", 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copies outlive a play, so those of the previous row are destroyed first. Otherwise the
    // second row would reuse them instead of making its own.
    for (int i = 0; i < 3; ++i)
      if (Copy(i)) engine::Object::DestroyImmediate(Copy(i)->gameObject());
    PlayFly();
    Frame(c.dt);
    Frame(c.dt);
    ExpectPlaced("just after the copies arrive");
    EXPECT_EQ(Copy(2), nullptr) << "the third start has no destination";
    EXPECT_EQ(Refs(kTemplate), 2) << "one reference per copy";
    while (unit->director->time() - t0 < 0.5 - 1e-6) Frame(std::min<float>(c.dt, 0.5 - (unit->director->time() - t0)));
    // The loop above shortens its last frame to land on 0.5 s, whatever the frame length of the
    // row.
    ExpectPlaced("half way");
    for (int i = 0; i < 3; ++i) Frame(c.dt);
    ExpectPlaced("later");
    StepFor(1.5, c.dt);
    for (int i = 0; i < 2; ++i) ExpectNear(Copy(i)->position(), World(dests[i].get()), "at the end");
    EXPECT_EQ(Refs(kTemplate), 2) << "the copies stay below the target and keep their template";
  }
  // The copies go with the window: the template's references go with them.
  window->Dispose();
  // The fixture still holds the unit and the images here, so the count has to fall to zero through
  // the window's disposal alone. The steps give the destruction time to happen.
  window.reset();
  Step(2);
  EXPECT_EQ(Refs(kTemplate), 0);
}

TEST_F(FlyToTest, AStopOrAPauseNearTheEndSnapsTheCopiesEarlierOnesLeaveThem) {
  struct Case {
    const char* what;
    // The two pause rows lie on either side of the snapping limit, which is somewhere between 0.04
    // and 0.06 s before the end. A stop snaps at any of the times tried, even at 0.3 s.
    double at;        // clip time of the pause or stop
    bool stop, snapped;
  } cases[] = {{"paused 0.04 s before the end", 0.96, false, true},
               {"paused 0.06 s before the end", 0.94, false, false},
               {"stopped at 0.3 s", 0.3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayFly();
    Frame(0.05f);
    Frame(0.05f);
    while (unit->director->time() - t0 < c.at - 1e-6) Frame(std::min<float>(0.05f, c.at - (unit->director->time() - t0)));
    ASSERT_NE(Copy(1), nullptr);
    // Taken before the call, so that a pause which must not snap can be checked to leave the copy
    // exactly where it was.
    const Vector3 before = Copy(1)->position();
    c.stop ? unit->Stop() : unit->Pause();
    ExpectNear(Copy(1)->position(), c.snapped ? World(dests[1].get()) : before, "after the pause or stop");
    // The paused rows need this stop before the next play. For the stopped row it is a second stop
    // in a row.
    unit->Stop();
    StepFor(0.2);
    // The next play reuses the copies by name and flies them again from their starts.
    engine::Transform* reused = Copy(1);
    PlayFly();
    Frame(0.05f);
    EXPECT_EQ(Copy(1), reused);
    Frame(0.05f);
    ExpectPlaced("again from the start");
    // Still two: reusing a copy must not take another reference to the template.
    EXPECT_EQ(Refs(kTemplate), 2);
    unit->Stop();
    StepFor(0.2);
  }
}

TEST_F(FlyToTest, ATemplateNameWithoutItsPrefixMakesNoCopies) {
  PlayFly("ui_flybad");
  StepFor(1.5);
  EXPECT_EQ(Target()->transform()->childCount(), 0);
  EXPECT_TRUE(unit && unit->director) << "the effect itself played on";
}

TEST_F(FlyToTest, ACopysScaleIsTheTargetsOverTheAdapterScale) {
  // The adapter scale is static and outlives this test. It is set back before the first assertion
  // that could return early, or later tests would run with 2.
  engine::ui::UIContentScaler::set_adapterScale(2);
  // Divided by the adapter scale of 2, these give the expected world scales: 4 / 2 = 2 and 6 / 2 =
  // 3.
  Target()->transform()->set_localScale({4, 6, 1});
  PlayFly();
  StepFor(0.2);
  engine::ui::UIContentScaler::set_adapterScale(1);
  ASSERT_NE(Copy(0), nullptr);
  const Vector3 world = Copy(0)->lossyScale();
  EXPECT_NEAR(world.x, 2, 1e-4) << "no 108 factor";
  EXPECT_NEAR(world.y, 3, 1e-4);
}

TEST_F(FlyToTest, AScriptHandsTheUnitItsStartsAndDestinations) {
  RegisterFrameworkBindings();
  engine::script::LuaEnv env;
  engine::script::LuaConv<UIComponent*>::Push(env.L(), window.get());
  lua_setglobal(env.L(), "win");
  for (int i = 0; i < 2; ++i) {
    // The script looks the images up with GetChild, so they need names. Only the two paired starts
    // get one.
    starts[i]->set_name("s" + std::to_string(i));
    dests[i]->set_name("d" + std::to_string(i));
  }
  env.DoString(R"(
    win:addEffect('ui_fly', {}, function(u)
      u:SetMoveAssetData('Fly_fly', {win:GetChild('s0'), win:GetChild('s1')}, {win:GetChild('d0'), win:GetChild('d1')})
    end, function() end)
  )", "test");
  // The script's callback does not fill the fixture's unit, so ExpectPlaced cannot be used here
  // and only the landing is checked.
  StepFor(1.5);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(Copy(i), nullptr);
    ExpectNear(Copy(i)->position(), World(dests[i].get()), "landed");
  }
  window->Dispose();
  window.reset();
  Step(2);
  EXPECT_EQ(Refs(kTemplate), 0);
}

// Pairs whose destination is missing, or whose objects are gone when the pair is made.
TEST(MoveToCurvePairs, OnlyPairsWithBothObjectsAliveMove) {
  engine::Engine engine;
  auto parent = engine::GameObject::Create("P");
  // With the parent at x = 10, world and local positions differ: a destination at world (20, 40,
  // 0) is (10, 40, 0) in the parent's space.
  parent->transform()->set_position({10, 0, 0});
  auto s0 = engine::GameObject::Create("s0"), d0 = engine::GameObject::Create("d0");
  auto s1 = engine::GameObject::Create("s1"), d1 = engine::GameObject::Create("d1");
  s0->transform()->set_position({0, 0, 0});
  d0->transform()->set_position({20, 40, 0});
  struct Case {
    const char* what;
    // One index picks both the start and the destination. With three starts and two destinations,
    // 2 has a start only and 3 has neither.
    int index;
    bool killStart, killDest;
    size_t moving;
  } cases[] = {{"paired", 0, false, false, 1},
               {"index past the destinations", 2, false, false, 0},
               {"index past the starts", 3, false, false, 0},
               {"start gone", 1, true, false, 0},
               {"destination gone", 1, false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto sa = engine::GameObject::Create("sa"), da = engine::GameObject::Create("da");
    auto* curve = parent->AddComponent<ZEffect::MoveToCurve>();
    curve->init({s0->transform(), sa->transform(), s1->transform()}, {d0->transform(), da->transform()});
    // The objects are destroyed after init has taken their transforms but before addMoveObject, so
    // it is the pairing step that has to notice they are gone.
    if (c.killStart) engine::Object::DestroyImmediate(sa.get());
    if (c.killDest) engine::Object::DestroyImmediate(da.get());
    auto copy = engine::GameObject::Create("copy");
    copy->transform()->SetParent(parent->transform(), false);
    curve->addMoveObject(copy.get(), c.index);
    EXPECT_EQ(curve->moveGoList.size(), c.moving);
    curve->moveToDest(0.5);
    if (c.moving) ExpectNear(copy->transform()->position(), {10, 20, 0}, "half way, in world terms");
    curve->setDests();
    if (c.moving) ExpectNear(copy->transform()->localPosition(), {10, 40, 0}, "the destination in the parent's space");
    engine::Object::DestroyImmediate(copy.get());
    curve->moveToDest(1);  // a copy gone is left alone
    engine::Object::DestroyImmediate(curve);
  }
}

}  // namespace
