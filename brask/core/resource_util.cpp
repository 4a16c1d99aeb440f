/*
 * Null-aware tests on engine objects, plus a clip override setter that does nothing when its
 * controller fails the same null test.
 */
#include "brask/core/resource_util.h"

#include "engine/core/game_object.h"

namespace Wexa::Brask {

bool ResourceUtil::isValid(const engine::Object* obj) { return !engine::Object::IsNull(obj); }

bool ResourceUtil::isGameObject(const engine::Object* obj) {
  // The cast also yields null for a null pointer, so go must be tested first.
  auto* go = dynamic_cast<const engine::GameObject*>(obj);
  return go && !go->destroyed() && go->inScene();
}

void ResourceUtil::addClipToController(engine::AnimatorOverrideController* controller,
                                       std::shared_ptr<engine::AnimationClip> clip, const std::string& name) {
  if (engine::Object::IsNull(controller)) return;
  controller->Set(name, std::move(clip));
}

}  // namespace Wexa::Brask
