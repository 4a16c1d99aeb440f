/*
 * Lets a clip start a second director. The asset copies its effect name into a new behaviour,
 * whose callbacks share two handles: the director that runs the graph, looked up on demand, and
 * the director bound to the track, taken from the player data while frames are processed. Play
 * acts on the second handle, so it starts nothing while that is still empty.
 */
#include "brask/effects/effect_control_asset.h"

#include "engine/core/log.h"

namespace ZEffect {

void EffectControlBehaviour::OnGraphStart(engine::Playable&) { engine::Debug::Log("OnGraphStart"); }

void EffectControlBehaviour::FindParent(engine::Playable& playable) {
  if (parentDirector) return;
  engine::PlayableDirector* d = playable.GetGraph().GetResolver();
  if (!d) return;
  parentDirector = d;
  enterTrackTime = d->time();
}

void EffectControlBehaviour::OnBehaviourPlay(engine::Playable& playable, const engine::FrameData&) {
  FindParent(playable);
  engine::PlayableDirector* parent = parentDirector.get();
  // Only a parent that was found and is not playing holds the clip back; without a parent the
  // owner is still played.
  if (parent && parent->state() != engine::PlayState::Playing) return;
  if (engine::PlayableDirector* owner = curOwnerDirector.get()) owner->Play();
}

void EffectControlBehaviour::OnBehaviourPause(engine::Playable&, const engine::FrameData&) {
  engine::Debug::Log("OnBehaviourPause");
}

void EffectControlBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&,
                                          engine::Object* playerData) {
  FindParent(playable);
  if (!(enterTrackTime > 0)) return;
  // Player data of another type casts to null, so the handle stays empty and the next frame tries
  // again.
  if (!curOwnerDirector) curOwnerDirector = dynamic_cast<engine::PlayableDirector*>(playerData);
  engine::PlayableDirector* owner = curOwnerDirector.get();
  if (owner && !owner->playableAsset()) assetHasInit = true;
}

std::shared_ptr<engine::PlayableBehaviour> EffectControlAsset::CreatePlayable(engine::PlayableGraph&, engine::GameObject*) {
  auto b = std::make_shared<EffectControlBehaviour>();
  b->effectName = effectName;
  return b;
}

bool EffectControlAsset::Read(engine::JsonFields& in) {
  in.Text("effectName", effectName);
  return in.ok();
}

}  // namespace ZEffect
