/*
 * Checks clip overriding, hand-stepped animator playback and the choice between virtual cameras.
 * Clips go into a RuntimeAnimatorController, which an override controller wraps or an Animator
 * plays; a brain picks one virtual camera and moves its own object to it. Tests that create game
 * objects declare an Engine first, so it outlives the handles declared after it. Component
 * pointers are borrowed from their objects, so a Handle is used wherever a test asks about
 * something that may be gone.
 */
#include <gtest/gtest.h>

#include "engine/core/component_registry.h"
#include "engine/core/engine.h"
#include "engine/fx/animator.h"
#include "engine/fx/animator_override_controller.h"
#include "engine/fx/fx_component_kinds.h"
#include "engine/fx/virtual_camera.h"

using engine::AnimationClip;
using engine::AnimatorOverrideController;
using engine::MakeObject;
using engine::RuntimeAnimatorController;

namespace {

TEST(AnimatorOverrideControllerTest, OverridesByOriginalNameAndWarnsForUnknownNames) {
  engine::LogCapture log;
  auto idle = MakeObject<AnimationClip>("idle"), run = MakeObject<AnimationClip>("run");
  auto base = MakeObject<RuntimeAnimatorController>(std::vector<std::shared_ptr<AnimationClip>>{idle, run});
  AnimatorOverrideController ctrl(base);
  auto jump = MakeObject<AnimationClip>("jump");
  EXPECT_TRUE(ctrl.Set("idle", jump));
  EXPECT_FALSE(ctrl.Set("jump", idle));  // names are the originals', not the overrides'
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Warning, "no clip named jump"));
  EXPECT_EQ(ctrl.Get("idle"), jump.get());
  EXPECT_EQ(ctrl.Get("missing"), nullptr);
  auto overrides = ctrl.GetOverrides();
  ASSERT_EQ(overrides.size(), 2u);
  EXPECT_EQ(overrides[0], std::make_pair(idle.get(), jump.get()));
  // A base clip without an override still gets a pair, with null as its second half. The cast
  // gives make_pair the pointer type; a bare nullptr would deduce a different pair type.
  EXPECT_EQ(overrides[1], std::make_pair(run.get(), static_cast<AnimationClip*>(nullptr)));
  // A new base drops the overrides made for the old one.
  ctrl.set_runtimeAnimatorController(base);
  // The base passed in is the same object as before, yet the lookup falls back from jump to idle:
  // setting a base clears the overrides even when nothing changed.
  EXPECT_EQ(ctrl.Get("idle"), idle.get());
}

TEST(AnimatorTest, ARebindGoesBackToTheFirstClipsStartAndUpdateStepsByTheTimeGiven) {
  engine::Engine engine;
  auto go = engine::GameObject::Create("fx");
  auto* a = go->AddComponent<engine::Animator>();
  a->Rebind();  // no controller: nothing plays
  EXPECT_EQ(a->playing(), nullptr);
  auto intro = MakeObject<AnimationClip>("intro", 2), loop = MakeObject<AnimationClip>("loop", 1);
  intro->AddEvent({1, "OnHit", "x"});
  int hits = 0;
  go->AddComponent<engine::MonoBehaviour>()->RegisterMessage("OnHit", [&](const std::string&) { ++hits; });
  a->set_runtimeAnimatorController(
      MakeObject<RuntimeAnimatorController>(std::vector<std::shared_ptr<AnimationClip>>{intro, loop}));
  // Moves off the first clip and off time 0, so the rebind has both to undo.
  a->Play("loop");
  a->Update(0.5f);
  a->Rebind();
  EXPECT_EQ(a->playing(), intro.get());
  EXPECT_EQ(a->playTime(), 0);
  // Going from 0 to 1.5 crosses the event at 1 s once, and stays inside the 2 s clip.
  a->Update(1.5f);  // one step, its events on the way
  EXPECT_FLOAT_EQ(a->playTime(), 1.5f);
  EXPECT_EQ(hits, 1);
  // Rewinding from 1.5 fires nothing, and the following 0.5 s stops short of the event, so the
  // count stays at 1.
  a->Rebind();
  a->Update(0.5f);
  EXPECT_EQ(hits, 1);
}

TEST(VirtualCameraTest, ABodyIsReplacedAndGoesWithItsCamera) {
  engine::Engine engine;
  auto go = engine::GameObject::Create("vcam");
  auto* vcam = go->AddComponent<engine::VirtualCamera>();
  auto* first = vcam->SetBody<engine::TrackedDolly>();
  first->pathPosition = 3;
  // Taken while the body is alive: the next SetBody destroys it, and the raw pointer must not be
  // followed after that.
  engine::Handle<engine::VirtualCameraComponent> firstHandle(first);
  EXPECT_EQ(first->virtualCamera(), vcam);
  EXPECT_EQ(vcam->GetCameraComponent<engine::TrackedDolly>(), first);
  EXPECT_EQ(vcam->GetCameraComponent(engine::VirtualCameraComponent::StaticType()), first);  // by base type
  auto* second = vcam->SetBody<engine::TrackedDolly>();
  EXPECT_FALSE(firstHandle.alive());
  engine::Handle<engine::VirtualCameraComponent> secondHandle(second);
  engine::GameObject::DestroyImmediate(go.get());
  EXPECT_FALSE(secondHandle.alive());
}

TEST(VirtualCameraTest, TheBrainTakesTheSoloCameraElseTheHighestPriority) {
  engine::Engine engine;
  auto cam = engine::GameObject::Create("camera");
  auto* brain = cam->AddComponent<engine::VirtualCameraBrain>();
  EXPECT_EQ(brain->ActiveVirtualCamera(), nullptr);
  auto make = [](const char* name, int priority, engine::Vector3 at) {
    auto go = engine::GameObject::Create(name);
    go->transform()->set_position(at);
    auto* v = go->AddComponent<engine::VirtualCamera>();
    v->priority = priority;
    return std::make_pair(go, v);
  };
  auto [lowGo, low] = make("low", 5, {1, 0, 0});
  auto [highGo, high] = make("high", 20, {2, 0, 0});
  auto [sameGo, same] = make("same", 20, {3, 0, 0});
  EXPECT_EQ(brain->ActiveVirtualCamera(), high) << "the earliest made among equals";
  engine.Step(0.1f);
  EXPECT_EQ(cam->transform()->position(), (engine::Vector3{2, 0, 0})) << "placed after the updates";
  // An inactive object's camera drops out, leaving 20 against 5.
  highGo->SetActive(false);
  EXPECT_EQ(brain->ActiveVirtualCamera(), same);
  // The solo camera is static, not held by one brain, and wins here with priority 5 against 20.
  engine::VirtualCameraBrain::set_SoloCamera(low);
  EXPECT_EQ(brain->ActiveVirtualCamera(), low);
  brain->ManualUpdate();
  EXPECT_EQ(cam->transform()->position(), (engine::Vector3{1, 0, 0}));
  engine::Object::DestroyImmediate(lowGo.get());
  EXPECT_EQ(engine::VirtualCameraBrain::SoloCamera(), nullptr) << "a destroyed solo camera reads as none";
  EXPECT_EQ(brain->ActiveVirtualCamera(), same);
  (void)sameGo;
  engine::RegisterFxComponentKinds();
  EXPECT_TRUE(engine::ComponentTypes::Find("VirtualCameraBrain")) << "templates put brains on cameras";
}

}  // namespace
