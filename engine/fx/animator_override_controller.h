#pragma once
// Animator controllers as the clips they use, and override controllers that replace clips by the
// original clip's name.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/fx/animation_clip.h"

namespace engine {

class RuntimeAnimatorController : public Object {
  BRASK_TYPE(RuntimeAnimatorController, "Engine", Object)
 public:
  RuntimeAnimatorController() = default;
  explicit RuntimeAnimatorController(std::vector<std::shared_ptr<AnimationClip>> clips) : clips_(std::move(clips)) {}
  // The clips in use; an override controller answers its overrides in place of the originals.
  virtual std::vector<AnimationClip*> animationClips() const;
  const std::vector<std::shared_ptr<AnimationClip>>& originalClips() const { return clips_; }

 protected:
  std::vector<std::shared_ptr<AnimationClip>> clips_;
};

class AnimatorOverrideController : public RuntimeAnimatorController {
  BRASK_TYPE(AnimatorOverrideController, "Engine", RuntimeAnimatorController)
 public:
  AnimatorOverrideController() = default;
  explicit AnimatorOverrideController(std::shared_ptr<RuntimeAnimatorController> controller) {
    set_runtimeAnimatorController(std::move(controller));
  }

  RuntimeAnimatorController* runtimeAnimatorController() const { return base_.get(); }
  // Takes the base controller's clips; overrides made for an earlier base are dropped.
  void set_runtimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> controller);

  // The clip that plays for the original clip named `name`: its override, else the original;
  // nullptr when the base has no clip of that name.
  AnimationClip* Get(const std::string& name) const;
  // Overrides the original clip named `name` (nullptr removes the override). False, with a
  // warning, when the base has no clip of that name.
  bool Set(const std::string& name, std::shared_ptr<AnimationClip> clip);
  int overridesCount() const { return static_cast<int>(overrides_.size()); }
  // (original, override or nullptr) for every original clip, in the base's order.
  std::vector<std::pair<AnimationClip*, AnimationClip*>> GetOverrides() const;

  std::vector<AnimationClip*> animationClips() const override;

 private:
  std::shared_ptr<RuntimeAnimatorController> base_;
  // One slot per original clip, in the same order.
  std::vector<std::shared_ptr<AnimationClip>> overrides_;
};

}  // namespace engine
