// Animation clips and animator controllers for scripts: CS.Engine.AnimationClip,
// CS.Engine.RuntimeAnimatorController, CS.Engine.AnimatorOverrideController.
#include "engine/fx/animator_override_controller.h"
#include "engine/fx/fx_lua.h"
#include "engine/script/class_binder.h"

namespace engine {

void BindAnimatorOverrideController() {
  using script::ClassBinder;
  ClassBinder<AnimationClip>("Engine", "AnimationClip")
      .Constructor<>()
      .Constructor<std::string>()
      .Property("length", &AnimationClip::length, &AnimationClip::set_length)
      .Property("frameRate", &AnimationClip::frameRate, &AnimationClip::set_frameRate);
  // The member pointer names a virtual function, so a call on an override controller still yields
  // the list with its overrides applied.
  ClassBinder<RuntimeAnimatorController>("Engine", "RuntimeAnimatorController")
      .Constructor<std::vector<std::shared_ptr<AnimationClip>>>()
      .Property("animationClips", &RuntimeAnimatorController::animationClips);
  // The one-argument constructor goes through the same setter as the property. Assigning a base
  // drops the overrides, so a script that swaps it has to call Set again. overridesCount is the
  // number of slots, not of replaced clips: a base of three clips with one overridden reads 3.
  ClassBinder<AnimatorOverrideController>("Engine", "AnimatorOverrideController")
      .Constructor<>()
      .Constructor<std::shared_ptr<RuntimeAnimatorController>>()
      .Property("runtimeAnimatorController", &AnimatorOverrideController::runtimeAnimatorController,
                &AnimatorOverrideController::set_runtimeAnimatorController)
      .Property("overridesCount", &AnimatorOverrideController::overridesCount)
      .Method("Get", &AnimatorOverrideController::Get)
      .Method("Set", &AnimatorOverrideController::Set);
}

}  // namespace engine
