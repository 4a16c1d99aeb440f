// Particle clips: an effect's particle instance below a UI object, its template reference, its
// materials, and the clipping and sorting copied from the UI object every UI update.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "brask/bindings.h"
#include "brask/effects/particle_behaviour.h"
#include "brask/effects/particle_control.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_stack.h"
#include "engine/ui/ui_clipping.h"
#include "engine/ui/scroll_pane.h"
#include "engine/ui/ui_package.h"
#include "tests/brask/effects/effect_fixture.h"

namespace effect_test {
namespace {

using engine::Material;
using engine::ui::ClipState;

// Clips name only "fx_star". The prefab is registered under this path and the reference counts are
// read by it, so the one constant keeps both on the same asset.
constexpr const char* kTemplate = "ZE/Effects/fx/fx_star.prefab";

// The `)"` after "timelineName" ends the raw string, so the name lands between the JSON's own
// quotes. The track name "Stars" and the effect's name have to match what Timeline() and AddEffect
// are given.
std::string Description(const std::string& name) {
  return R"({"timelineName": ")" + name + R"(", "mode": 0, "trackInfoList": [
    {"trackName": "Stars", "gameObjectName": "bg", "timelineTrackType": 6}]})";
}
// One clip over the whole two seconds. Its "pos" of [1, 2, 0] is what the first test reads back as
// the instance's local position.
std::string Timeline(const std::string& particle) {
  return R"({"duration": 2, "tracks": [{"kind": "ParticleControlTrack", "name": "Stars", "clips": [
    {"start": 0, "duration": 2, "name": "star", "asset": {"transform": ")" + particle + R"(", "pos": [1, 2, 0]}}]}]})";
}
// Two systems, each with its own material.
const char* kStar = R"({"name": "fx_star", "components": [
    {"type": "ParticleSystem"}, {"type": "ParticleSystemRenderer", "materials": [{"name": "a", "floats": {"_Stencil": 0}}]}],
  "children": [{"name": "spark", "components": [
    {"type": "ParticleSystem"}, {"type": "ParticleSystemRenderer", "materials": [{"name": "b"}]}]}]})";

// Counts over the registry of the whole process, so the result includes materials of the UI and of
// loaded templates. Only a comparison of two counts means something, not the number itself.
int LiveMaterials() {
  int n = 0;
  // The condition is a bool added as 0 or 1. Destroyed objects can still be in the registry, so
  // being listed is not enough to count as live.
  for (auto& o : engine::Object::AllObjects()) n += dynamic_cast<Material*>(o.get()) && !o->destroyed();
  return n;
}

struct ParticleClipTest : EffectFixture {
  // The source of the copying: tests change the clipping on this material, step, and look for the
  // same values on the particle materials. Holding it here keeps it alive after the window is
  // gone.
  std::shared_ptr<Material> owner;

  void SetUp() override {
    EffectFixture::SetUp();
    // The effects and the template file are added before StartEffects, so they are in place when
    // the effect system comes up.
    AddEffect("ui_stars", Description("ui_stars"), "ui_stars", Timeline("fx_star"));
    // Two tracks on one target, each with a clip of the same template.
    AddEffect("ui_twice", R"({"timelineName": "ui_twice", "mode": 0, "trackInfoList": [
        {"trackName": "A", "gameObjectName": "bg", "timelineTrackType": 6},
        {"trackName": "B", "gameObjectName": "bg", "timelineTrackType": 6}]})",
              "ui_twice", R"({"duration": 2, "tracks": [
        {"kind": "ParticleControlTrack", "name": "A", "clips": [{"start": 0, "duration": 2, "asset": {"transform": "fx_star"}}]},
        {"kind": "ParticleControlTrack", "name": "B", "clips": [{"start": 0, "duration": 2, "asset": {"transform": "fx_star"}}]}]})");
    // The clip asks for "star" while the registered prefab is "fx_star", which gives the case of a
    // name without the prefix.
    AddEffect("ui_noprefix", Description("ui_noprefix"), "ui_noprefix", Timeline("star"));
    files.push_back({kTemplate, kStar});
    StartEffects();
    // The UI object's own material, clipped by its panel.
    owner = engine::MakeObject<Material>();
    // Drawing UI objects carry their own mesh renderer; the test gives it a material it watches.
    auto* mesh = bg->displayObject()->GetComponent<engine::MeshRenderer>();
    // An existing renderer is reused, because a second one on the object would leave open which of
    // the two the particles copy from.
    if (!mesh) mesh = bg->displayObject()->AddComponent<engine::MeshRenderer>();
    mesh->set_sharedMaterial(owner);
    // A value unlike a default of 0, so finding 7 on the sorting group proves that it was copied.
    mesh->sortingOrder = 7;
  }
  engine::GameObject* Target() { return bg->displayObject(); }
  // Searches the direct children only and stops at the first match. A test that must know how many
  // instances there are counts the children itself.
  engine::GameObject* Instance() {
    for (auto* t : Target()->transform()->children())
      if (t->gameObject()->name() == "fx_star") return t->gameObject();
    return nullptr;
  }
  // The `true` takes inactive children in as well. For kStar the list has two entries, the root's
  // renderer and that of "spark"; without an instance it is empty.
  std::vector<engine::Renderer*> ParticleRenderers() {
    std::vector<engine::Renderer*> out;
    if (auto* i = Instance())
      for (auto* r : i->GetComponentsInChildren<engine::ParticleSystemRenderer>(true)) out.push_back(r);
    return out;
  }
};

// Follows the order of release: Stop ends the graph and leaves the instance, RemoveAllParticle
// destroys the instance and gives its template reference back, and the materials are counted after
// the window and the unused assets have gone too.
TEST_F(ParticleClipTest, TheInstanceAndItsMaterialsLiveAsLongAsTheEffect) {
  // Taken after SetUp and before Play, so it includes `owner` but nothing the effect creates.
  const int before = LiveMaterials();
  Play("ui_stars");
  StepFor(0.3);
  ASSERT_NE(Instance(), nullptr) << "instantiated below the target";
  EXPECT_EQ(Instance()->transform()->localPosition().x, 1);
  EXPECT_EQ(Instance()->transform()->localPosition().y, 2);
  auto* particles = Target()->GetComponent<ParticleBehaviour>();
  ASSERT_NE(particles, nullptr);
  // One material for each of the two particle systems in kStar.
  ASSERT_EQ(particles->materials.size(), 2u);
  for (auto* r : ParticleRenderers()) EXPECT_TRUE(r->hasInstanceMaterial()) << "own instances without sharing";
  EXPECT_GT(LiveMaterials(), before);
  EXPECT_GE(Refs(kTemplate), 1) << "the template stays referenced while its instance lives";
  // The copied pointer keeps the unit alive past Stop, so RemoveAllParticle and Destory can still
  // be called on it.
  std::shared_ptr<ZEffectUnit> unit = created.at(0);
  unit->Stop();
  StepFor(0.1);
  EXPECT_GE(Refs(kTemplate), 1) << "the graph went, the instance did not";
  unit->RemoveAllParticle();
  EXPECT_EQ(Instance(), nullptr);
  EXPECT_EQ(Refs(kTemplate), 0);
  unit->Destory();
  StepFor(0.1);
  window->Dispose();
  window.reset();
  Step(2);
  // A loaded template brings materials of its own, which would still be counted here. They can go
  // only once the reference count is 0, so clearing comes after the particles were removed.
  loaders.ClearUnUsedAssets();
  // At most, not equal: disposing of the window can also take away materials that were counted in
  // `before`.
  EXPECT_LE(LiveMaterials(), before) << "no material left behind";
}

// Each case writes a container state to `owner`, takes one step so that the UI update copies it,
// and compares the particle materials with the state. The later part covers sorting and the rule
// for switching keywords off.
TEST_F(ParticleClipTest, ThePanelsClippingAndSortingReachEveryParticleMaterial) {
  // Cases: (container state, keywords the particles get).
  struct Case {
    const char* what;
    ClipState state;
    bool clipped, soft;
  };
  const ClipState none;
  const ClipState hard = ClipState::Rect(none, 10, 20, 100, 50);
  const ClipState soft = ClipState::Rect(none, 10, 20, 100, 50, {5, 5, 0, 0});
  // A mask inside the hard rectangle keeps that rectangle, so this case still expects CLIPPED and
  // differs from "hard" in its stencil values.
  const ClipState masked = ClipState::Mask(hard);
  const Case cases[] = {{"hard", hard, true, false}, {"soft", soft, false, true}, {"masked", masked, true, false}};
  Play("ui_stars");
  StepFor(0.3);
  auto* particles = Target()->GetComponent<ParticleBehaviour>();
  ASSERT_NE(particles, nullptr);
  ASSERT_EQ(particles->materials.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copying only switches keywords on while the owner has a "_ClipBox". Without this reset,
    // CLIPPED from the "hard" case would still be on in the "soft" case, which expects it off.
    for (auto& h : particles->materials) h->DisableKeyword("CLIPPED"), h->DisableKeyword("SOFT_CLIPPED");
    c.state.ApplyTo(*owner);
    Step();
    for (auto& h : particles->materials) {
      Material* m = h.get();
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->IsKeywordEnabled("CLIPPED"), c.clipped);
      EXPECT_EQ(m->IsKeywordEnabled("SOFT_CLIPPED"), c.soft);
      EXPECT_EQ(m->GetVector("_ClipBox").x, c.state.clipBox().x);
      // For the rectangle (10, 20, 100, 50), x is -60 / 50 = -1.2 and z is 1 / 50 = 0.02, so both
      // the position and the size of the box are checked.
      EXPECT_EQ(m->GetVector("_ClipBox").z, c.state.clipBox().z);
      // Softness is compared only where it is in use; the other cases do not fix what the
      // particles hold there. For 5 over a half width of 50, the value is 0.1.
      if (c.soft) {
        EXPECT_EQ(m->GetVector("_ClipSoftness").x, c.state.clipSoftness().x);
      }
      EXPECT_EQ(m->GetFloat("_Stencil"), c.state.stencil());
      EXPECT_EQ(m->GetFloat("_StencilComp"), c.state.stencilComp());
      EXPECT_EQ(m->GetFloat("_StencilReadMask"), c.state.stencilReadMask());
    }
  }
  auto* group = Target()->GetComponent<engine::SortingGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->sortingOrder, 7) << "sorted with the UI object";
  // The group exists by now, so this shows that the order is copied again on a later update and
  // not just when the particles appear.
  Target()->GetComponent<engine::MeshRenderer>()->sortingOrder = 12;
  Step();
  EXPECT_EQ(group->sortingOrder, 12);

  // Keywords lost on the owner but "_ClipBox" kept: the particles keep theirs; no "_ClipBox": off.
  owner->DisableKeyword("CLIPPED");
  // ApplyTo writes "_ClipBox" and switches CLIPPED on again, so the keyword has to be disabled
  // after it. That leaves the state wanted here: a box without its keyword.
  hard.ApplyTo(*owner);
  owner->DisableKeyword("CLIPPED");
  // Enabled by hand, so the result does not depend on which case ran last in the loop above.
  for (auto& h : particles->materials) h->EnableKeyword("CLIPPED");
  Step();
  for (auto& h : particles->materials) EXPECT_TRUE(h->IsKeywordEnabled("CLIPPED")) << "only switched on";
  // Erasing the entry makes the property absent, which is the signal for switching off. Writing a
  // zero vector would leave it present.
  owner->vectors.erase("_ClipBox");
  Step();
  for (auto& h : particles->materials) EXPECT_FALSE(h->IsKeywordEnabled("CLIPPED"));
}

// With sharing on, the renderers keep the template's materials, so the clipping written for one
// target shows on the template itself.
TEST_F(ParticleClipTest, SharedMaterialsAreChangedInPlace) {
  Play("ui_stars");
  auto* effect = window->displayObject()->GetComponent<ZEffectBehaviour>();
  ASSERT_NE(effect, nullptr);
  // Set between Play and the first step, because the choice between own and shared materials has
  // to be known when the instance spawns.
  effect->shareMaterialBool = true;
  StepFor(0.3);
  // The empty braces stand for an unclipped parent, so the result is just the 10 by 10 rectangle.
  ClipState::Rect({}, 0, 0, 10, 10).ApplyTo(*owner);
  Step();
  for (auto* r : ParticleRenderers()) {
    EXPECT_FALSE(r->hasInstanceMaterial());
    EXPECT_TRUE(r->sharedMaterial()->IsKeywordEnabled("CLIPPED")) << "the template's material itself";
  }
}

// Both clips ask for the same template below one target. One instance stays, and the reference
// count must come down to that instance's one and then to 0, which shows that the rejected clip
// gave its own back.
TEST_F(ParticleClipTest, TwoClipsOfOneNameSpawnOneInstanceAndGiveEveryReferenceBack) {
  Play("ui_twice");
  StepFor(0.3);
  int instances = 0;
  // Adds 1 for each child of that name. Instance() would not do here, since it stops at the first
  // and would hide a second one.
  for (auto* t : Target()->transform()->children()) instances += t->gameObject()->name() == "fx_star";
  EXPECT_EQ(instances, 1) << "the later arrival is destroyed";
  std::shared_ptr<ZEffectUnit> unit = created.at(0);
  unit->Stop();
  StepFor(0.1);
  EXPECT_EQ(Refs(kTemplate), 1) << "only the kept instance holds one";
  unit->RemoveAllParticle();
  EXPECT_EQ(Refs(kTemplate), 0);
}

// Checks both sides of a refused name: no child of any name appears below the target, and the
// registered template is not left referenced.
TEST_F(ParticleClipTest, ANameWithoutPrefixSpawnsNothingAndKeepsNoReference) {
  Play("ui_noprefix");
  StepFor(0.3);
  EXPECT_TRUE(Target()->transform()->children().empty());
  EXPECT_EQ(Refs(kTemplate), 0);
}

// Here the behaviour keeps the renderers and makes no materials. Numbers and vectors go to each
// renderer through a property block, while the keyword is switched on in the shared material.
TEST_F(ParticleClipTest, OutsidePlayModeTheValuesGoIntoPropertyBlocks) {
  // A behaviour set up outside play mode registers renderers; effects themselves play in play mode.
  engine.app.isPlaying = false;
  auto* particles = Target()->AddComponent<ParticleBehaviour>();
  // The test loads the template itself, so it owns one reference and has to release it at the end.
  auto instance = engine::GameObject::Instantiate(*loaders.LoadAssetSync<engine::GameObject>(kTemplate));
  instance->transform()->SetParent(Target()->transform());
  // Instance(), and through it ParticleRenderers(), finds the child by this name, so it has to be
  // set before the loop below.
  instance->set_name("fx_star");
  for (auto* r : ParticleRenderers()) particles->addRenderer(r);
  ASSERT_EQ(particles->renderers.size(), 2u);
  EXPECT_TRUE(particles->materials.empty());
  const ClipState soft = ClipState::Rect({}, 0, 0, 20, 20, {2, 0, 0, 0});
  soft.ApplyTo(*owner);
  // Called directly, without a step, so nothing but this one update can have written the blocks.
  particles->InternalUpdate();
  for (auto* r : ParticleRenderers()) {
    EXPECT_FALSE(r->hasInstanceMaterial());
    engine::MaterialPropertyBlock block;
    r->GetPropertyBlock(block);
    // The 20 wide rectangle has a half width of 10, so z is 1 / 10 = 0.1, and a softness of 2
    // becomes 2 / 10 = 0.2.
    EXPECT_EQ(block.GetVector("_ClipBox").z, soft.clipBox().z);
    EXPECT_EQ(block.GetVector("_ClipSoftness").x, soft.clipSoftness().x);
    EXPECT_TRUE(block.HasFloat("_StencilComp"));
    EXPECT_TRUE(r->sharedMaterial()->IsKeywordEnabled("SOFT_CLIPPED"));
  }
  engine.app.isPlaying = true;
  // The instance still draws with the template's shared materials, so it goes before the reference
  // to the template is given back.
  engine::Object::DestroyImmediate(instance.get());
  loaders.ReleaseAsset(kTemplate, 1);
}

// The target is scaled unevenly on purpose. If its scale had any part in the result, x and y would
// differ from each other and from 108.
TEST_F(ParticleClipTest, DefaultScaleGivesExactly108WhateverTheTargetsScale) {
  bg->SetScale(3, 0.5f);
  RegisterFrameworkBindings();
  auto env = std::make_unique<engine::script::LuaEnv>();
  // Pushes the window onto the Lua stack; lua_setglobal then pops it and names it "win" for the
  // script.
  engine::script::LuaConv<UIComponent*>::Push(env->L(), window.get());
  lua_setglobal(env->L(), "win");
  auto r = env->DoString("win:addEffect('ui_stars', {}, nil, nil, {defaultScale = true})", "test");
  // Accepts either no result or a first result without text, so a message returned by the script
  // stops the test here.
  ASSERT_TRUE(r.empty() || r[0].text.empty());
  StepFor(0.3);
  ASSERT_NE(Instance(), nullptr);
  const engine::Vector3 s = Instance()->transform()->localScale();
  EXPECT_EQ(s.x, 108);
  EXPECT_EQ(s.y, 108);
  EXPECT_EQ(s.z, 108);
  // The window and its effect go first and get two steps to finish, while the Lua state they were
  // started from still exists.
  window->Dispose();
  window.reset();
  Step(2);
  env.reset();
}

// The expected values follow lossy * 108 / (h * adapter) with h = rootHeight / (2 * cameraSize).
// For "plain", h is 1080 / 10.8 = 100, giving 1.08 and 2.16; an adapter of 2 halves that to 0.54.
// A zero root or camera size makes h count as 1, giving 108, and a zero adapter counts as 1,
// giving 1.08.
TEST(ParticleClipScale, PixelSpaceScaleGuardsZeroSizes) {
  struct Case {
    const char* what;
    engine::Vector3 lossy;
    float rootHeight, cameraSize, adapter;
    float x, y;
  } cases[] = {
      {"plain", {1, 2, 3}, 1080, 5.4f, 1, 1.08f, 2.16f},  // h = 100
      {"adapter", {1, 1, 1}, 1080, 5.4f, 2, 0.54f, 0.54f},
      {"zero camera", {1, 1, 1}, 1080, 0, 1, 108, 108},
      {"zero root", {1, 1, 1}, 0, 5, 1, 108, 108},
      {"zero adapter", {1, 1, 1}, 1080, 5.4f, 0, 1.08f, 1.08f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const engine::Vector3 s = ParticleControlBehaviour::UIScale(c.lossy, c.rootHeight, c.cameraSize, c.adapter);
    EXPECT_NEAR(s.x, c.x, 1e-4);
    EXPECT_NEAR(s.y, c.y, 1e-4);
    // The lossy z has no effect: "plain" passes 3 there and still gets 1.08, not 3.24.
    EXPECT_EQ(s.z, s.x) << "the third repeats the first";
  }
}

TEST(UIClipping, AContainersValuesFollowItsRectangleSoftnessAndMaskDepth) {
  const ClipState none;
  struct Case {
    const char* what;
    ClipState state;
    engine::Vector4 box, softness;
    // Without a mask these are 0, 8 and 255 whatever the rectangle is; two masks deep, all three
    // become 3.
    float stencil, comp, readMask;
  } cases[] = {
      {"unclipped", none, {}, {}, 0, 8, 255},
      // centre (60, 45), half size (50, 25)
      {"rectangle", ClipState::Rect(none, 10, 20, 100, 50), {-1.2f, -1.8f, 0.02f, 0.04f}, {}, 0, 8, 255},
      {"soft", ClipState::Rect(none, 10, 20, 100, 50, {5, 5, 10, 0}), {-1.2f, -1.8f, 0.02f, 0.04f}, {0.1f, 0.2f, 0.2f, 0}, 0, 8, 255},
      // the inner rectangle (0, 0, 40, 40) cut to (10, 20, 30, 20): centre (25, 30), half (15, 10)
      {"nested", ClipState::Rect(ClipState::Rect(none, 10, 20, 100, 50), 0, 0, 40, 40),
       {-25.0f / 15, -3.0f, 1.0f / 15, 0.1f}, {}, 0, 8, 255},
      {"mask in mask", ClipState::Mask(ClipState::Mask(none)), {}, {}, 3, 3, 3},
      {"empty", ClipState::Rect(ClipState::Rect(none, 0, 0, 10, 10), 50, 50, 10, 10), {}, {}, 0, 8, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const engine::Vector4 box = c.state.clipBox(), soft = c.state.clipSoftness();
    // The two rectangles do not meet, so the half size is zero and 1 / half would be infinite. The
    // state must stay clipped, as the content would otherwise show in full.
    if (std::string(c.what) == "empty") {
      EXPECT_TRUE(c.state.clipped);
      EXPECT_TRUE(std::isfinite(box.z) && std::isfinite(box.w)) << "a zero size keeps the box finite";
    } else {
      EXPECT_NEAR(box.x, c.box.x, 1e-5);
      EXPECT_NEAR(box.y, c.box.y, 1e-5);
      EXPECT_NEAR(box.z, c.box.z, 1e-5);
      EXPECT_NEAR(box.w, c.box.w, 1e-5);
    }
    EXPECT_NEAR(soft.x, c.softness.x, 1e-5);
    EXPECT_NEAR(soft.y, c.softness.y, 1e-5);
    EXPECT_NEAR(soft.z, c.softness.z, 1e-5);
    EXPECT_EQ(c.state.stencil(), c.stencil);
    EXPECT_EQ(c.state.stencilComp(), c.comp);
    EXPECT_EQ(c.state.stencilReadMask(), c.readMask);
    auto m = engine::MakeObject<Material>();
    // Switched on beforehand, so the rows that are not soft prove that ApplyTo turns it off. The
    // copy to particles differs: it leaves a keyword on while the box is there.
    m->EnableKeyword("SOFT_CLIPPED");
    c.state.ApplyTo(*m);
    EXPECT_EQ(m->IsKeywordEnabled("CLIPPED"), c.state.clipped);
    EXPECT_EQ(m->IsKeywordEnabled("SOFT_CLIPPED"), c.state.softClipped) << "the container's own material follows it";
    // Holds for the unclipped row too: ApplyTo writes the box whether or not anything clips.
    EXPECT_TRUE(m->HasProperty("_ClipBox"));
  }
}

// A window from a package: hidden overflow, a scroll pane with soft edges holding a hidden cell,
// and a masked component; particles play on an image inside the cell and one inside the mask.
const char* kClippedPackage = R"({"id": "cp1", "name": "Clipped", "items": [
  {"id": "a0", "type": "atlas", "name": "atlas0", "file": "atlas0.png", "width": 16, "height": 16},
  {"id": "i0", "type": "image", "name": "dot", "atlas": "a0", "rect": [0, 0, 8, 8]},
  {"id": "c1", "type": "component", "name": "Cell", "width": 60, "height": 40, "overflow": "hidden",
   "children": [{"type": "image", "id": "n0", "name": "icon", "src": "i0", "width": 60, "height": 40}]},
  {"id": "c2", "type": "component", "name": "List", "width": 100, "height": 80, "overflow": "scroll", "clipSoftness": [4, 4],
   "children": [{"type": "component", "id": "n0", "name": "cell", "src": "c1", "y": 50}]},
  {"id": "c3", "type": "component", "name": "Masked", "width": 100, "height": 100, "mask": "n0",
   "children": [{"type": "graph", "id": "n0", "name": "shape"}, {"type": "image", "id": "n1", "name": "pic", "src": "i0"}]},
  {"id": "c0", "type": "component", "name": "Window", "width": 400, "height": 300, "overflow": "hidden",
   "children": [{"type": "component", "id": "n0", "name": "list", "src": "c2", "x": 20, "y": 30},
                {"type": "component", "id": "n1", "name": "masked", "src": "c3", "x": 200}]}]})";

struct ClippedWindowParticleTest : EffectFixture {
  // Separate from the fixture's own `window`, so this test has to dispose of it itself.
  std::shared_ptr<UIComponent> clipped;
  void SetUp() override {
    EffectFixture::SetUp();
    AddEffect("ui_clipped", R"({"timelineName": "ui_clipped", "mode": 0, "trackInfoList": [
        {"trackName": "A", "gameObjectName": "list/cell/icon", "timelineTrackType": 6},
        {"trackName": "B", "gameObjectName": "masked/pic", "timelineTrackType": 6}]})",
              "ui_clipped", R"({"duration": 2, "tracks": [
        {"kind": "ParticleControlTrack", "name": "A", "clips": [{"start": 0, "duration": 2, "asset": {"transform": "fx_star"}}]},
        {"kind": "ParticleControlTrack", "name": "B", "clips": [{"start": 0, "duration": 2, "asset": {"transform": "fx_dot"}}]}]})");
    // One instance per particle name and unit: the second target plays another template.
    files.push_back({kTemplate, kStar});
    // Position 10 is where "fx_star" begins in kStar and 7 is its length. Text added ahead of the
    // name there would make this replace the wrong characters.
    files.push_back({"ZE/Effects/fx/fx_dot.prefab", std::string(kStar).replace(10, 7, "fx_dot")});
    StartEffects();
    std::string err;
    ASSERT_NE(engine::ui::UIPackage::AddPackage(std::string_view(kClippedPackage), "Clipped", nullptr, &err), nullptr) << err;
    clipped = std::dynamic_pointer_cast<UIComponent>(engine::ui::UIPackage::CreateObject("Clipped", "Window"));
    ASSERT_NE(clipped, nullptr);
  }
  void TearDown() override {
    // The pointer is still null when an assertion in SetUp failed, because TearDown runs even
    // then. The window goes before the fixture takes down the system that plays on it.
    if (clipped) clipped->Dispose();
    EffectFixture::TearDown();
  }
  // Every particle material below `target` carries the target's own clipping values.
  static void ExpectCopied(UIObject* target) {
    auto* particles = target->displayObject()->GetComponent<ParticleBehaviour>();
    ASSERT_NE(particles, nullptr);
    ASSERT_EQ(particles->materials.size(), 2u);
    const Material& own = *target->displayMesh()->material();
    ASSERT_TRUE(own.HasProperty("_ClipBox")) << "the target is clipped";
    for (auto& h : particles->materials) {
      const Material* m = h.get();
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->IsKeywordEnabled("CLIPPED"), own.IsKeywordEnabled("CLIPPED"));
      EXPECT_EQ(m->IsKeywordEnabled("SOFT_CLIPPED"), own.IsKeywordEnabled("SOFT_CLIPPED"));
      // Vectors are compared only while a keyword uses them; with both off, an older box on the
      // particles does not matter.
      if (own.IsKeywordEnabled("CLIPPED") || own.IsKeywordEnabled("SOFT_CLIPPED")) {
        EXPECT_EQ(m->GetVector("_ClipBox"), own.GetVector("_ClipBox"));
      }
      if (own.IsKeywordEnabled("SOFT_CLIPPED")) {
        EXPECT_EQ(m->GetVector("_ClipSoftness"), own.GetVector("_ClipSoftness"));
      }
      for (const char* f : {"_Stencil", "_StencilComp", "_StencilOp", "_StencilReadMask"}) EXPECT_EQ(m->GetFloat(f), own.GetFloat(f)) << f;
    }
  }
};

TEST_F(ClippedWindowParticleTest, ParticlesInsideClippedContainersFollowTheirClippingAndSorting) {
  Play("ui_clipped", clipped.get());
  clipped->SetTreeSortingOrder(2003);
  StepFor(0.3);
  // The same objects the effect names as "list/cell/icon" and "masked/pic"; this lookup takes dots
  // as separators.
  UIObject* icon = clipped->GetChildByPath("list.cell.icon");
  UIObject* pic = clipped->GetChildByPath("masked.pic");
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(pic, nullptr);
  {
    SCOPED_TRACE("soft edges of the scroll pane, cut by the cell");
    EXPECT_TRUE(icon->displayMesh()->material()->IsKeywordEnabled("SOFT_CLIPPED"));
    ExpectCopied(icon);
  }
  {
    SCOPED_TRACE("inside the mask");
    EXPECT_EQ(pic->displayMesh()->material()->GetFloat("_StencilComp"), 3.0f);
    ExpectCopied(pic);
  }
  // Scrolling moves the cell, and with it the box its particles are cut by.
  const engine::Vector4 before = icon->displayMesh()->material()->GetVector("_ClipBox");
  // Through the pane scripts use: its content (90 high) passes the 80 high view by 10.
  engine::ui::ScrollPane* pane = static_cast<UIComponent*>(clipped->GetChild("list"))->scrollPaneObject();
  ASSERT_NE(pane, nullptr) << "overflow scroll makes a scroll pane";
  pane->set_posY(20);
  EXPECT_EQ(pane->posY(), 10);
  Step();
  // Checks first that the target's own box moved. Otherwise the comparison after it would also
  // pass with particles that were not updated.
  EXPECT_NE(icon->displayMesh()->material()->GetVector("_ClipBox"), before);
  ExpectCopied(icon);
  // Sorting with the window's tree: the numbering done before the particles came, then a new one.
  auto* group = icon->displayObject()->GetComponent<engine::SortingGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->sortingOrder, 2003);
  clipped->SetTreeSortingOrder(2007);
  Step();
  EXPECT_EQ(group->sortingOrder, 2007);
  EXPECT_EQ(pic->displayObject()->GetComponent<engine::SortingGroup>()->sortingOrder, 2007);
  // Out of the clipping: the particle keywords go off with the target's "_ClipBox".
  clipped->set_overflow(engine::ui::OverflowType::Visible);
  // The window, the list and the cell each clip the icon, so all three have to become visible
  // before its "_ClipBox" disappears.
  static_cast<UIComponent*>(clipped->GetChild("list"))->set_overflow(engine::ui::OverflowType::Visible);
  static_cast<UIComponent*>(clipped->GetChildByPath("list.cell"))->set_overflow(engine::ui::OverflowType::Visible);
  Step();
  EXPECT_FALSE(icon->displayMesh()->material()->HasProperty("_ClipBox"));
  for (auto& h : icon->displayObject()->GetComponent<ParticleBehaviour>()->materials) {
    EXPECT_FALSE(h->IsKeywordEnabled("CLIPPED"));
    EXPECT_FALSE(h->IsKeywordEnabled("SOFT_CLIPPED"));
  }
}

// The running seed starts at 1, which is what a null system leaves. It goes up before each child
// takes it, so the children get 2 and 3, and the root ends with the last value, 3.
TEST(ParticleSeeding, ChildrenAndSubEmittersTakeRunningSeeds) {
  auto root = engine::GameObject::Create("root");
  auto* a = root->AddComponent<engine::ParticleSystem>();
  auto c1 = engine::GameObject::Create("c1");
  c1->transform()->SetParent(root->transform());
  auto* b = c1->AddComponent<engine::ParticleSystem>();
  auto c2 = engine::GameObject::Create("c2");
  c2->transform()->SetParent(root->transform());
  auto* c = c2->AddComponent<engine::ParticleSystem>();
  ParticleSystemController controller(0, a);
  EXPECT_EQ(b->randomSeed, 2u);
  EXPECT_EQ(c->randomSeed, 3u);
  EXPECT_EQ(a->randomSeed, 3u);
  // With automatic seeding left on, the seed assigned here would not decide the run.
  EXPECT_FALSE(a->useAutoRandomSeed);
  ParticleSystemController none(0, nullptr);
  EXPECT_EQ(none.randomSeed, 1u);
}

}  // namespace
}  // namespace effect_test
