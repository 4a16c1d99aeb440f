// The object wrapper: wrapped engine objects take the UI's scale; a skeleton below them follows
// the wrapper's alpha times the alpha passed down, and takes material clones as overrides.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/fx/skeleton_animation.h"
#include "engine/ui/go_wrapper.h"
#include "engine/ui/stage_camera.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"

using namespace engine::ui;
using engine::GameObject;
using engine::Material;
using engine::Renderer;
using engine::SkeletonAnimation;

namespace {

// A wrapper takes an engine object below its own display object, scales it to the UI, and drives
// the alpha and materials of a skeleton found beneath it. The scale comes from the main stage
// camera, the screen height and the design height, so tests that check it set up all three before
// wrapping. Alpha set on the wrapper reaches the skeleton at once, while alpha from its parents
// arrives with the next stage update. Replacing a target restores it and lets it go; disposing the
// wrapper gives the target up, through the free hook if one is set.
struct WrapperTest : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<GameObject> camGo;
  void SetUp() override {
    UIStage::Reset();
    engine::Screen::SetResolution(1080, 2160);
    // The stage reads the new resolution only when told to check, so this has to follow
    // SetResolution.
    UIStage::inst().CheckScreenSize();
    camGo = GameObject::Create("StageCamera");
    // A camera alone: tests that need a scale other than 1 add the StageCamera component
    // themselves.
    camGo->AddComponent<engine::Camera>();
  }
  void TearDown() override {
    StageCamera::set_main(nullptr);
    // The hook is static and may capture a test's locals by reference, so it must not outlive the
    // test.
    GoWrapper::freeGameObject = nullptr;
    UIStage::Reset();
  }
  // A target with one renderer carrying `materials`, and a skeleton on a child when asked.
  std::shared_ptr<GameObject> Target(bool withSkeleton, std::vector<std::shared_ptr<Material>> materials) {
    auto t = GameObject::Create("fx");
    t->AddComponent<Renderer>()->sharedMaterials = std::move(materials);
    if (withSkeleton) {
      auto child = GameObject::Create("spine");
      child->transform()->SetParent(t->transform(), false);
      child->AddComponent<SkeletonAnimation>();
      // An owning reference for the test; the test that destroys its target has to clear this too.
      held.push_back(child);
    }
    return t;
  }
  std::vector<std::shared_ptr<GameObject>> held;
};

TEST_F(WrapperTest, TheUIScaleRatioFallsBackToOneWithoutAStageCameraOrADivisor) {
  struct Case {
    const char* what;
    bool main, component;
    int32_t designHeight;
    float unitsPerPixel;
    // First case: 2160 px * 0.01 = 21.6 units of height, and 1080 / 21.6 = 50. In each of the
    // others an input is missing or zero, and the ratio is 1 rather than a division by zero.
    float ratio;
  } cases[] = {
      {"design 1080 over 2160 px x 0.01", true, true, 1080, 0.01f, 50},
      {"no main stage camera", false, true, 1080, 0.01f, 1},
      {"main camera without the component", true, false, 1080, 0.01f, 1},
      {"zero units per pixel", true, true, 1080, 0, 1},
      {"no design height", true, true, 0, 0.01f, 1},
  };
  for (const Case& c : cases) {
    auto go = GameObject::Create("cam");
    auto* cam = go->AddComponent<engine::Camera>();
    if (c.component) go->AddComponent<StageCamera>()->unitsPerPixel = c.unitsPerPixel;
    StageCamera::set_main(c.main ? cam : nullptr);
    UIStage::inst().contentScaler()->designResolutionY = c.designHeight;
    EXPECT_FLOAT_EQ(UIStage::inst().GetUIScaleRatio(), c.ratio) << c.what;
  }
}

TEST_F(WrapperTest, WrappingPlacesTheTargetAtTheOriginScaledToTheUI) {
  camGo->AddComponent<StageCamera>()->unitsPerPixel = 0.01f;
  StageCamera::set_main(camGo->GetComponent<engine::Camera>());
  UIStage::inst().contentScaler()->designResolutionY = 1080;
  auto w = UIObject::Make<GoWrapper>();
  auto t = Target(false, {});
  // A position other than zero, so that the check below proves wrapping resets it.
  t->transform()->set_localPosition({5, 6, 7});
  w->SetWrapTarget(t.get(), false);
  EXPECT_EQ(w->wrapTarget(), t.get());
  EXPECT_EQ(t->transform()->parent(), w->displayObject()->transform());
  // The same numbers as the first ratio case, 1080 / (2160 * 0.01) = 50, applied to all three
  // axes.
  EXPECT_EQ(t->transform()->localScale(), (engine::Vector3{50, 50, 50}));
  EXPECT_EQ(t->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
  EXPECT_EQ(w->skeleton(), nullptr);
  w->Dispose();  // gives the target up (destroyed at the frame's end)
  EXPECT_EQ(w->wrapTarget(), nullptr);
}

TEST_F(WrapperTest, TheSkeletonDrawsAtTheWrappersAlphaTimesTheInheritedAlpha) {
  auto comp = UIObject::Make<UIComponent>();
  auto inner = UIObject::Make<UIComponent>();
  comp->AddChild(inner);
  UIStage::inst().root()->AddChild(comp);
  auto w = UIObject::Make<GoWrapper>();
  inner->AddChild(w);
  auto t = Target(true, {});
  w->SetWrapTarget(t.get(), false);
  // The skeleton sits on a child of the target, so the wrapper has to search below the target as
  // well.
  SkeletonAnimation* s = w->skeleton();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->gameObject()->name(), "spine");

  w->set_alpha(0.5f);
  EXPECT_FLOAT_EQ(s->alpha(), 0.5f);  // at once
  // A parent's alpha is passed down only by the stage update: 0.5 * 0.5 = 0.25, then 0.125 once
  // inner is halved too.
  comp->set_alpha(0.5f);
  UIStage::inst().Update();
  EXPECT_FLOAT_EQ(s->alpha(), 0.25f);
  inner->set_alpha(0.5f);
  UIStage::inst().Update();
  EXPECT_FLOAT_EQ(s->alpha(), 0.125f);

  // Unwrapped, the skeleton is left alone by later updates.
  w->SetWrapTarget(nullptr, false);
  // If the wrapper still drove the skeleton, the update would put this back to 0.125.
  s->set_alpha(1);
  UIStage::inst().Update();
  EXPECT_FLOAT_EQ(s->alpha(), 1);
  EXPECT_EQ(t->transform()->parent(), nullptr);
}

TEST_F(WrapperTest, MaterialClonesGoToTheSkeletonsOverridesOrOntoTheRenderers) {
  for (bool withSkeleton : {true, false}) {
    auto m1 = engine::MakeObject<Material>();
    m1->set_name("spine-mat");
    // A value to recognise: finding 3 on the clone proves that properties are copied along with
    // the name.
    m1->SetFloat("_Stencil", 3);
    auto m2 = engine::MakeObject<Material>();
    auto w = UIObject::Make<GoWrapper>();
    auto t = Target(withSkeleton, {m1, m2});
    Renderer* r = t->GetComponent<Renderer>();
    w->SetWrapTarget(t.get(), true);
    ASSERT_EQ(w->materialClones().size(), 2u);
    // Clones are looked up by the original material. Holding this one lets the test ask whether it
    // was destroyed after the wrapper has dropped it.
    auto clone1 = w->materialClones().at(m1);
    EXPECT_NE(clone1, m1);
    EXPECT_EQ(clone1->name(), "spine-mat");
    EXPECT_FLOAT_EQ(clone1->GetFloat("_Stencil"), 3);
    if (withSkeleton) {
      SkeletonAnimation* s = w->skeleton();
      EXPECT_EQ(r->sharedMaterials[0], m1);  // the skeleton renderer swaps them itself
      // The override maps original to clone, so the renderer's own list can stay untouched.
      EXPECT_EQ(s->MaterialFor(m1), clone1.get());
      EXPECT_EQ(s->MaterialFor(m2), w->materialClones().at(m2).get());
    } else {
      EXPECT_EQ(r->sharedMaterials[0], clone1);
    }

    // Letting go restores the renderers and drops the overrides; the clones are destroyed.
    w->SetWrapTarget(nullptr, false);
    EXPECT_EQ(r->sharedMaterials[0], m1);
    EXPECT_EQ(r->sharedMaterials[1], m2);
    EXPECT_TRUE(clone1->destroyed());
    // Only the target with a skeleton gets here; with its overrides gone, each material stands for
    // itself again.
    if (auto* s = t->GetComponentInChildren<SkeletonAnimation>(true)) {
      EXPECT_TRUE(s->customMaterialOverride.empty());
      EXPECT_EQ(s->MaterialFor(m1), m1.get());
    }
  }
}

TEST_F(WrapperTest, DisposingHandsTheTargetToTheFreeHookOnce) {
  std::vector<GameObject*> freed;
  GoWrapper::freeGameObject = [&](GameObject* g) { freed.push_back(g); };
  auto w = UIObject::Make<GoWrapper>();
  auto t = Target(true, {engine::MakeObject<Material>()});
  w->SetWrapTarget(t.get(), true);
  auto other = Target(false, {});
  // Replacing a target must not call the hook, because the caller may still use the old one; only
  // the target held at Dispose is handed over.
  w->SetWrapTarget(other.get(), false);  // the first target is let go, not freed
  EXPECT_TRUE(freed.empty());
  w->Dispose();
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0], other.get());
  EXPECT_EQ(w->wrapTarget(), nullptr);
  UIStage::inst().Update();  // no update is left for the disposed wrapper
}

TEST_F(WrapperTest, ATargetDestroyedUnderTheWrapperLeavesItSafe) {
  auto w = UIObject::Make<GoWrapper>();
  UIStage::inst().root()->AddChild(w);
  auto t = Target(true, {engine::MakeObject<Material>()});
  w->SetWrapTarget(t.get(), true);
  // The target is destroyed first, then the test's last references to it and its child are
  // dropped, so the wrapper cannot lean on them to keep the objects alive.
  engine::Object::DestroyImmediate(t.get());
  t.reset();
  held.clear();
  // The update and the alpha setter both normally write to the skeleton, so both have to notice
  // that it is gone.
  UIStage::inst().Update();
  w->set_alpha(0.3f);
  EXPECT_EQ(w->wrapTarget(), nullptr);
  EXPECT_EQ(w->skeleton(), nullptr);
  w->Dispose();
}

}  // namespace
