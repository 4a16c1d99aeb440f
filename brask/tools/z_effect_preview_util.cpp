/*
 * While the parent director is paused, each update pauses the listed directors found playing at
 * their last examination, then notes those playing now. A missing or unpaused parent clears the
 * notes.
 */
#include "brask/tools/z_effect_preview_util.h"

#include <algorithm>

namespace ZEffect {

bool ZEffectPreviewUtil::Pending(const engine::PlayableDirector* d) const {
  return std::any_of(pending_.begin(), pending_.end(), [d](const auto& h) { return h.get() == d; });
}

void ZEffectPreviewUtil::SetPending(engine::PlayableDirector* d, bool on) {
  // Erasing first keeps a director in the list at most once and also drops handles of destroyed
  // directors.
  std::erase_if(pending_, [d](const auto& h) { return !h.get() || h.get() == d; });
  if (on) pending_.emplace_back(d);
}

void ZEffectPreviewUtil::Update() {
  // Over a copy: pausing a director runs its callbacks, which may change the list.
  const auto list = effectList;
  for (const auto& entry : list) {
    ++frameId;
    engine::PlayableDirector* parent = parentEffect.get();
    engine::PlayableDirector* d = entry.get();
    if (!d) continue;
    if (!parent || parent->state() != engine::PlayState::Paused) {
      SetPending(d, false);
      continue;
    }
    if (Pending(d)) d->Pause();
    // Read after the pause, so a director just held leaves the list.
    const bool playing = d->state() == engine::PlayState::Playing;
    if (playing) pauseFrameId = frameId + 1;
    SetPending(d, playing);
  }
}

}  // namespace ZEffect
