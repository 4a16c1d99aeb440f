/*
 * Resolves which clips a controller plays, with a table of overrides in front of the base's
 * originals. clips_ and overrides_ run in parallel: the setter refills both together, and lookups
 * use the index found in one to read the other. The raw pointers handed out remain owned by shared
 * pointers.
 */
#include "engine/fx/animator_override_controller.h"

#include "engine/core/log.h"

namespace engine {

std::vector<AnimationClip*> RuntimeAnimatorController::animationClips() const {
  std::vector<AnimationClip*> out;
  for (auto& c : clips_) out.push_back(c.get());
  return out;
}

void AnimatorOverrideController::set_runtimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> controller) {
  base_ = std::move(controller);
  // Copies the originals, so when the base is itself an override controller its overrides are not
  // inherited, and a later change of its own base does not reach this list.
  clips_ = base_ ? base_->originalClips() : std::vector<std::shared_ptr<AnimationClip>>{};
  overrides_.assign(clips_.size(), nullptr);
}

AnimationClip* AnimatorOverrideController::Get(const std::string& name) const {
  // Names are matched against the originals, never the overrides, and the first match wins. Set
  // instead fills every slot of that name.
  for (size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i] && clips_[i]->name() == name) return overrides_[i] ? overrides_[i].get() : clips_[i].get();
  return nullptr;
}

bool AnimatorOverrideController::Set(const std::string& name, std::shared_ptr<AnimationClip> clip) {
  bool found = false;
  for (size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i] && clips_[i]->name() == name) {
      overrides_[i] = clip;
      found = true;
    }
  if (!found) Debug::LogWarning("AnimatorOverrideController " + this->name() + ": no clip named " + name);
  return found;
}

std::vector<std::pair<AnimationClip*, AnimationClip*>> AnimatorOverrideController::GetOverrides() const {
  std::vector<std::pair<AnimationClip*, AnimationClip*>> out;
  for (size_t i = 0; i < clips_.size(); ++i) out.push_back({clips_[i].get(), overrides_[i].get()});
  return out;
}

std::vector<AnimationClip*> AnimatorOverrideController::animationClips() const {
  std::vector<AnimationClip*> out;
  for (size_t i = 0; i < clips_.size(); ++i) out.push_back(overrides_[i] ? overrides_[i].get() : clips_[i].get());
  return out;
}

}  // namespace engine
