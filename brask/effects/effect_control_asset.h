/*
 * Ties three timeline types together: the track names the asset as its default clip, the asset
 * reads an effect name and makes the behaviour, and the behaviour holds the state of the run. Its
 * handles start empty and fill while the graph runs.
 */
#pragma once
// The control track (no binder binds it): its clip plays the director the timeline binds to the
// track, once the parent director plays.
#include <memory>
#include <string>

#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_registry.h"

namespace ZEffect {

class EffectControlBehaviour : public engine::PlayableBehaviour {
 public:
  std::string effectName;
  // The parent's time when it was first found, 0 until then; ProcessFrame goes on only when it is
  // above 0.
  double enterTrackTime = 0;
  engine::Handle<engine::PlayableDirector> parentDirector;
  engine::Handle<engine::PlayableDirector> curOwnerDirector;
  bool assetHasInit = false;

  void OnGraphStart(engine::Playable& playable) override;
  void OnBehaviourPlay(engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(engine::Playable& playable, const engine::FrameData& info) override;
  void ProcessFrame(engine::Playable& playable, const engine::FrameData& info, engine::Object* playerData) override;

 private:
  void FindParent(engine::Playable& playable);
};

class EffectControlAsset : public engine::PlayableAsset {
  BRASK_TYPE(EffectControlAsset, "ZEffect", PlayableAsset)
 public:
  std::string effectName;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
  bool Read(engine::JsonFields& in) override;
};

class EffectControlTrack : public engine::TrackAsset {
  BRASK_TYPE(EffectControlTrack, "ZEffect", TrackAsset)
 public:
  // Fits the cast in ProcessFrame, which drops player data that is not a director.
  EffectControlTrack() { bindingKind = engine::BindingKind::Director; }
  std::string defaultClipKind() const override { return "EffectControlAsset"; }
};

}  // namespace ZEffect
