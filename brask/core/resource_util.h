#pragma once
// Engine object tests and clip overrides for the scripts.
#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/fx/animator_override_controller.h"

namespace Wexa::Brask {

class ResourceUtil {
 public:
  // Neither none nor destroyed.
  static bool isValid(const engine::Object* obj);
  // A live object in a scene: not a component, not an asset template.
  static bool isGameObject(const engine::Object* obj);
  // The clip that overrides the original clip named `name` becomes `clip`.
  static void addClipToController(engine::AnimatorOverrideController* controller,
                                  std::shared_ptr<engine::AnimationClip> clip, const std::string& name);
};

}  // namespace Wexa::Brask
