/*
 * Checks the helpers that tell usable engine objects from null or destroyed ones, the replacing of
 * a clip in an override controller, and the fixed quality level. Objects are built directly in
 * code, with no assets loaded.
 */
#include "brask/core/resource_util.h"

#include <gtest/gtest.h>

#include "brask/core/quality_manager.h"
#include "engine/core/engine.h"

using engine::AnimationClip;
using engine::AnimatorOverrideController;
using engine::GameObject;
using engine::MakeObject;
using engine::RuntimeAnimatorController;
using Wexa::Brask::DevicePerformanceLevel;
using Wexa::Brask::QualityManager;
using Wexa::Brask::ResourceUtil;
using Wexa::Brask::Singleton;

namespace {

TEST(ResourceUtilTest, TellsLiveObjectsAndSceneObjectsApart) {
  engine::Engine engine;
  auto go = GameObject::Create("live");
  auto gone = GameObject::Create("gone");
  // The handle is kept after the object is destroyed, so the later checks cover a destroyed object
  // as a case apart from null.
  GameObject::DestroyImmediate(gone.get());
  auto tmpl = GameObject::CreateTemplate("template");
  auto clip = MakeObject<AnimationClip>("idle");

  EXPECT_FALSE(ResourceUtil::isValid(nullptr));
  EXPECT_FALSE(ResourceUtil::isValid(gone.get()));
  EXPECT_TRUE(ResourceUtil::isValid(go.get()));
  EXPECT_TRUE(ResourceUtil::isValid(go->transform()));
  EXPECT_TRUE(ResourceUtil::isValid(clip.get()));

  EXPECT_TRUE(ResourceUtil::isGameObject(go.get()));
  // A transform is valid but is a component, not a game object.
  EXPECT_FALSE(ResourceUtil::isGameObject(go->transform()));
  EXPECT_FALSE(ResourceUtil::isGameObject(gone.get()));
  // A template is a game object outside the scene, and that is enough for the answer to be false.
  EXPECT_FALSE(ResourceUtil::isGameObject(tmpl.get()));
  EXPECT_FALSE(ResourceUtil::isGameObject(clip.get()));
  EXPECT_FALSE(ResourceUtil::isGameObject(nullptr));
}

TEST(ResourceUtilTest, OverridesTheClipNamedInTheController) {
  auto idle = MakeObject<AnimationClip>("idle"), run = MakeObject<AnimationClip>("run");
  auto base = MakeObject<RuntimeAnimatorController>(std::vector<std::shared_ptr<AnimationClip>>{idle, run});
  auto ctrl = MakeObject<AnimatorOverrideController>(base);
  auto attack = MakeObject<AnimationClip>("attack");
  // The last argument names the clip in the base controller to replace; the new clip's own name,
  // "attack", plays no part.
  ResourceUtil::addClipToController(ctrl.get(), attack, "run");
  EXPECT_EQ(ctrl->Get("run"), attack.get());
  EXPECT_EQ(ctrl->Get("idle"), idle.get());
  // The replacement takes the slot of the original, so the order idle, run becomes idle, attack.
  EXPECT_EQ(ctrl->animationClips(), (std::vector<AnimationClip*>{idle.get(), attack.get()}));
  // A null clip removes the override, and the base controller's own clip shows again.
  ResourceUtil::addClipToController(ctrl.get(), nullptr, "run");
  EXPECT_EQ(ctrl->Get("run"), run.get());
  ResourceUtil::addClipToController(nullptr, attack, "run");
}

TEST(QualityManagerTest, IsHighFromTheFirstUse) {
  QualityManager& q = Singleton<QualityManager>::Instance();
  // The instance is shared by the process, so this holds only while nothing has changed the level
  // earlier.
  EXPECT_EQ(q.deviceLevel, DevicePerformanceLevel::High);
  EXPECT_EQ(q.GetQualityLevel(), DevicePerformanceLevel::High);
  EXPECT_EQ(q.GetLevel(), 2);
  q.deviceLevel = DevicePerformanceLevel::Low;
  // Even after Low is written by hand, the update must leave GetLevel answering 2.
  q.UpdateDevicePerformanceLevel();
  EXPECT_EQ(q.GetLevel(), 2);
}

}  // namespace
