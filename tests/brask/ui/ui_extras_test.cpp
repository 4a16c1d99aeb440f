// Animation event callbacks, parallax layers and font registration.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>
#include <vector>

#include "brask/bindings.h"
#include "brask/ui/animator_event_listener.h"
#include "brask/ui/fgui_asset_util.h"
#include "brask/ui/parallax_layer.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/fx/fx_lua.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_internal.h"
#include "engine/script/lua_stack.h"
#include "engine/ui/text_layout.h"
#include "tests/brask/ui/ui_fixture.h"

using namespace Wexa::Brask;
using engine::AnimationClip;
using engine::Animator;
using engine::Vector3;

namespace {

// Decimal comma for C++ streams, and for the C library where such a locale is installed.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
// Switches the process-wide locale for as long as the object lives and puts it back in the
// destructor, so a failing check cannot leave later tests with a decimal comma.
struct CommaLocale {
  // global() returns the locale it replaces, which is what gets kept here. The new locale owns the
  // facet and deletes it.
  std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // A null name only queries. The result is copied because a later setlocale call may overwrite
  // the returned text.
  std::string cBefore = std::setlocale(LC_NUMERIC, nullptr);
  CommaLocale() {
    // The first installed name wins. With none installed the C library keeps its locale and only
    // the C++ streams use the comma.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
      if (std::setlocale(LC_NUMERIC, name)) break;
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, cBefore.c_str());
    std::locale::global(before);
  }
};

// An animator with two clips of different length, idle (2 s) before attack (1 s). The order
// matters, since idle is the clip that an empty or unknown name falls back to.
struct AnimFixture : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<AnimationClip> idle = std::make_shared<AnimationClip>("idle", 2.0f);
  std::shared_ptr<AnimationClip> attack = std::make_shared<AnimationClip>("attack", 1.0f);
  std::shared_ptr<engine::GameObject> go = engine::GameObject::Create("Hero");
  Animator* animator = go->AddComponent<Animator>();
  std::vector<std::string> calls;

  void SetUp() override {
    animator->set_runtimeAnimatorController(
        std::make_shared<engine::RuntimeAnimatorController>(std::vector<std::shared_ptr<AnimationClip>>{idle, attack}));
  }
  // Builds a new callback on each call. A test that adds the same callback twice, or removes it
  // later, keeps the result in a variable.
  AnimatorEventListener::AnimationEventCallback Cb(const std::string& tag) {
    return [this, tag](const std::string& key) { calls.push_back(tag + ":" + key); };
  }
  // Advancing by 10 s runs past the end of either clip, so events at any time in it are reached,
  // including one at the very end.
  void PlayThrough(const std::string& clip) {
    animator->Play(clip);
    animator->Advance(10);
  }
};

// The key is the clip name, an underscore and the time: 2.0 gives "2" without a point, a third
// gives "0.3333333", and 1234567 gets neither exponent nor grouping.
TEST_F(AnimFixture, EventKeysUseAPointAndTheShortestTextWhateverTheLocale) {
  // Held by name so the comma stays in force to the end of the test, through adding the listener
  // and playing the clip as well as building keys.
  CommaLocale comma;
  struct Case {
    float time;
    const char* key;
  } cases[] = {{0.5f, "attack_0.5"}, {2.0f, "attack_2"}, {0.25f, "attack_0.25"}, {0.1f, "attack_0.1"},
               {1.0f / 3, "attack_0.3333333"}, {1234567.0f, "attack_1234567"}, {-1.5f, "attack_-1.5"}};
  for (const Case& c : cases) EXPECT_EQ(AnimatorEventListener::EventKey("attack", c.time), c.key) << c.time;
  AnimatorEventListener::addEventListener(animator, Cb("A"), "attack", 0.5f);
  ASSERT_EQ(attack->events().size(), 1u);
  // The clip event carries the same key text, which is how playback finds its callbacks.
  EXPECT_EQ(attack->events()[0].stringParameter, "attack_0.5");
  PlayThrough("attack");
  EXPECT_EQ(calls, (std::vector<std::string>{"A:attack_0.5"}));
}

// With "" and -1 the listener lands on idle at its length of 2 s, so its key is "idle_2".
TEST_F(AnimFixture, AnEmptyNameAndTimeMinusOneMeanTheFirstClipAtItsEnd) {
  AnimatorEventListener::addEventListener(animator, Cb("A"), "", -1);
  ASSERT_EQ(idle->events().size(), 1u);
  EXPECT_FLOAT_EQ(idle->events()[0].time, 2.0f);
  EXPECT_EQ(idle->events()[0].stringParameter, "idle_2");
  EXPECT_EQ(idle->events()[0].functionName, "onAnimatorEvent");
  // Removal takes the arguments as given: these name no key.
  AnimatorEventListener::removeEventListener(animator, Cb("A"), "", -1);
  auto* l = go->GetComponent<AnimatorEventListener>();
  ASSERT_NE(l, nullptr);
  // The callback still arrives, which shows that the removal with "" and -1 took nothing away.
  PlayThrough("idle");
  EXPECT_EQ(calls, (std::vector<std::string>{"A:idle_2"}));
  // An unknown clip name falls back to the first clip too.
  AnimatorEventListener::addEventListener(animator, Cb("B"), "nope", 1);
  EXPECT_EQ(idle->events().size(), 2u);
}

TEST_F(AnimFixture, OneClipEventPerKeyAndEachCallbackOnce) {
  auto a = Cb("A"), b = Cb("B");
  AnimatorEventListener::addEventListener(animator, a, "attack", 0.25f);
  AnimatorEventListener::addEventListener(animator, b, "attack", 0.25f);
  // Adding a again moves it behind b instead of listing it twice, hence B before A below.
  AnimatorEventListener::addEventListener(animator, a, "attack", 0.25f);
  EXPECT_EQ(attack->events().size(), 1u);
  PlayThrough("attack");
  EXPECT_EQ(calls, (std::vector<std::string>{"B:attack_0.25", "A:attack_0.25"}));
  calls.clear();
  AnimatorEventListener::removeEventListener(animator, b, "attack", 0.25f);
  PlayThrough("attack");
  EXPECT_EQ(calls, (std::vector<std::string>{"A:attack_0.25"}));

  calls.clear();
  AnimatorEventListener::removeAllListeners(animator);
  PlayThrough("attack");  // the clip event stays and reaches nobody
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(attack->events().size(), 1u);
  // The event left on the clip is used again. A second one at the same time would call b twice.
  AnimatorEventListener::addEventListener(animator, b, "attack", 0.25f);
  EXPECT_EQ(attack->events().size(), 1u);
  PlayThrough("attack");
  EXPECT_EQ(calls, (std::vector<std::string>{"B:attack_0.25"}));
}

// A null animator or an empty callback stops before the listener component is created. Without a
// controller the component is created, but it gets no key and no clip changes.
TEST_F(AnimFixture, MissingPiecesDoNothing) {
  AnimatorEventListener::addEventListener(nullptr, Cb("A"), "attack", 0.5f);
  AnimatorEventListener::addEventListener(animator, {}, "attack", 0.5f);
  EXPECT_EQ(go->GetComponent<AnimatorEventListener>(), nullptr);
  // There is no listener component yet at this point, so this covers removal with nothing to
  // remove.
  AnimatorEventListener::removeAllListeners(animator);
  animator->set_runtimeAnimatorController(nullptr);
  AnimatorEventListener::addEventListener(animator, Cb("A"), "attack", 0.5f);
  EXPECT_EQ(go->GetComponent<AnimatorEventListener>()->keyCount(), 0u);
  EXPECT_TRUE(attack->events().empty());
}

TEST_F(AnimFixture, ScriptsAddAndRemoveCallbacks) {
  engine::script::BindEngineCoreOnce();
  engine::BindFxClasses();
  static const bool bound = [] { BindAnimatorEventListener(); return true; }();
  (void)bound;
  engine::script::LuaEnv env;
  auto& L = env;
  engine::script::LuaConv<Animator*>::Push(env.L(), animator);
  // Pops the pushed animator off the Lua stack and makes it the global that the scripts use.
  lua_setglobal(env.L(), "animator");
  L.DoString(R"(
    local B = CS.Wexa.Brask
    got = {}
    function onHit(name) got[#got + 1] = name end
    B.AnimatorEventListener.addEventListener(animator, onHit, 'attack', 0.5)
  )", "test");
  PlayThrough("attack");
  L.DoString("CS.Wexa.Brask.AnimatorEventListener.removeEventListener(animator, onHit, 'attack', 0.5)", "test");
  // The second pass adds nothing to got, so removal recognised onHit as the function added
  // earlier.
  PlayThrough("attack");
  EXPECT_EQ(L.DoString("return table.concat(got, ',')", "test")[0].text, "attack_0.5");
  // Adding one function twice keeps one entry: 'abc' adds its length 3 once, where two entries
  // would give 6.
  EXPECT_EQ(L.DoString(R"(
    local e = CS.Wexa.Brask.AnimatorEventListener.AnimatorEvent()
    local n = 0
    local f = function(s) n = n + #s end
    e:addListener(f) e:addListener(f) e:invoke('abc')
    return n)", "test")[0].integer, 3);
}

// A tagged main camera left where it was created and a layer starting at 5,1. Tests step twice
// before moving the camera, because the layer takes its reference on the second frame.
struct ParallaxFixture : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<engine::GameObject> camGo = engine::GameObject::Create("Main Camera");
  std::shared_ptr<engine::GameObject> layerGo = engine::GameObject::Create("Far");
  ParallaxLayer* layer = nullptr;

  void SetUp() override {
    camGo->set_tag("MainCamera");
    camGo->AddComponent<engine::Camera>();
    layerGo->transform()->set_position({5, 1, 0});
    layer = layerGo->AddComponent<ParallaxLayer>();
  }
  engine::Transform* cam() { return camGo->transform(); }
};

// Results lie above -180 and up to 180 inclusive: 181 becomes -179, 540 becomes 180 and 719
// becomes -1.
TEST_F(ParallaxFixture, AngleDifferencesWrapIntoTheHalfOpenRange) {
  struct Case {
    float in, out;
  } cases[] = {{180, 180}, {-180, 180},  // the half-open range at both ends
                {181, -179}, {340, -20}, {540, 180}, {-190, 170}, {0, 0}, {-179, -179}, {719, -1}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ParallaxLayer::WrapAngle(c.in), c.out) << c.in;
}

// With multiplier 0.25 the layer covers 0.75 of the camera's way: x is 5 + 0.75 * 4 = 8 and, once
// vertical movement is on, y is 1 + 0.75 * 8 = 7.
TEST_F(ParallaxFixture, PositionModeFollowsByOneMinusTheMultiplierOneFrameAfterStart) {
  layer->multiplier = 0.25f;
  engine.Step(0.016f);  // starts; the reference is taken one frame later
  EXPECT_FALSE(layer->hasInitBool);
  engine.Step(0.016f);
  ASSERT_TRUE(layer->hasInitBool);
  cam()->set_position({4, 8, 0});
  engine.Step(0.016f);
  EXPECT_FLOAT_EQ(layerGo->transform()->position().x, 8);
  EXPECT_FLOAT_EQ(layerGo->transform()->position().y, 1);  // horizontal only
  layer->horizontalOnly = false;
  engine.Step(0.016f);
  EXPECT_FLOAT_EQ(layerGo->transform()->position().y, 7);
}

// The turn is wrapped before it is scaled by 0.1 and 0.5: 170 degrees move the layer by 8.5 to
// 13.5, and 90 degrees by 4.5 to 9.5.
TEST_F(ParallaxFixture, RotationModeUsesTheWrappedTurn) {
  struct Case {
    float startYaw, endYaw, expectedX;
  } cases[] = {
      {10, 350, 4},    // 340 wraps to -20: 5 + 0.1 * 0.5 * -20
      {0, 170, 13.5f},
      {200, 10, 13.5f},  // -190 wraps to 170
      {0, 90, 9.5f},
  };
  layer->parallaxType = ParallaxLayer::ParallaxType::ROTATION;
  layer->conversionFloat = 0.1f;
  layer->multiplier = 0.5f;
  // Two steps, one to start the layer and one to take the reference; the cases then replace that
  // reference themselves.
  engine.Step(0.016f);
  engine.Step(0.016f);
  ASSERT_TRUE(layer->hasInitBool);
  for (const Case& c : cases) {
    cam()->set_eulerAngles({0, c.startYaw, 0});
    layerGo->transform()->set_position({5, 1, 0});
    // Both references are taken after the camera has its start yaw and the layer is back at 5.
    // Otherwise the offset would build on the previous case's result.
    layer->RefreshStartPos();
    layer->RefreshStartRotation();
    cam()->set_eulerAngles({0, c.endYaw, 0});
    engine.Step(0.016f);
    // The tolerance leaves room for rounding when angles are set and read back.
    EXPECT_NEAR(layerGo->transform()->position().x, c.expectedX, 1e-3) << c.startYaw << " -> " << c.endYaw;
  }
}

// The tag goes before the first step, so the layer never sees a main camera.
TEST_F(ParallaxFixture, WithoutAMainCameraTheLayerStaysInert) {
  camGo->set_tag("Untagged");
  engine.Step(0.016f);
  engine.Step(0.016f);
  engine.Step(0.016f);
  EXPECT_FALSE(layer->hasInitBool);
  EXPECT_FLOAT_EQ(layerGo->transform()->position().x, 5);
}

// Everything up to the last slash and from the last dot on is cut, so "a.b.otf" keeps its inner
// dot and gives "a.b".
TEST(FontNames, TheFileNameWithoutExtensionNamesTheFont) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"UI/Font/HYWenHei-65W.ttf", "HYWenHei-65W"}, {"a.b.otf", "a.b"}, {"Font", "Font"}, {"dir/x", "x"}};
  for (const Case& c : cases) EXPECT_EQ(FGUIAssetUtil::FontName(c.path), c.name);
  FGUIAssetUtil::SetDefaultFont("UI/Font/HYWenHei-65W.ttf");
  EXPECT_EQ(engine::ui::FontManager::defaultFont, "HYWenHei-65W");
}

}  // namespace

namespace {

struct FontFixture : ui_test::UIFixture {};

TEST_F(FontFixture, FontsLoadByAddressAndRegisterUnderTheirFileName) {
  // Files are listed before Start, which packs the list. The contents are plain text, so
  // registering must not depend on parsing them as a font.
  files.push_back({"UI/Font/HYWenHei-65W.ttf", "not really a font"});
  files.push_back({"UI/Font/Second.otf", "also bytes"});
  Start();
  engine::ui::FontManager::Clear();
  // The font has to be there when the call returns; no step comes between this and the check.
  FGUIAssetUtil::RegisterFontSync("UI/Font/HYWenHei-65W.ttf");
  ASSERT_TRUE(engine::ui::FontManager::HasFont("HYWenHei-65W"));
  EXPECT_TRUE(engine::ui::FontManager::GetFont("HYWenHei-65W")->dynamic);
  int done = 0;
  FGUIAssetUtil::RegisterFont("UI/Font/Second.otf", Action([&] { ++done; }));
  // Adding 100 tells the callbacks apart: done ends at 1 only if Second's ran once and Missing's
  // never did.
  FGUIAssetUtil::RegisterFont("UI/Font/Missing.ttf", Action([&] { done += 100; }));
  FGUIAssetUtil::RegisterFontSync("UI/Font/Missing.ttf");
  Step(5);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(engine::ui::FontManager::HasFont("Second"));
  EXPECT_FALSE(engine::ui::FontManager::HasFont("Missing"));
}

}  // namespace
