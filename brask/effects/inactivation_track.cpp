/*
 * Hides or shows the bound object from the input weights of the track's mixer, which keeps the
 * first game object it is given.
 */
#include "brask/effects/inactivation_track.h"

namespace ZExtend::Timeline {

void InactivationBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) {
  if (!_gameObject)
    if (auto* g = dynamic_cast<engine::GameObject*>(playerData)) _gameObject = g;
  engine::GameObject* g = _gameObject.get();
  if (!g) return;
  // One input above 0 is enough: weights 0 and 0.2 hide the object, while no inputs at all show
  // it.
  for (int i = 0; i < playable.GetInputCount(); ++i)
    if (playable.GetInputWeight(i) > 0) {
      g->SetActive(false);
      return;
    }
  g->SetActive(true);
}

std::shared_ptr<engine::PlayableBehaviour> InactivationTrack::CreateTrackMixer(engine::PlayableGraph&, engine::GameObject*, int) {
  return std::make_shared<InactivationBehaviour>();
}

void InactivationTrack::OnCreateClip(engine::TimelineClip& clip) {
  // A name the clip already has is kept.
  if (clip.displayName.empty()) clip.displayName = "Inactive";
}

}  // namespace ZExtend::Timeline
