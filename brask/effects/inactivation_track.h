#pragma once
// A track that hides its bound object while one of its "Inactive" clips has weight and shows it
// in every other evaluated frame.
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/timeline/timeline_asset.h"

namespace ZExtend::Timeline {

class InactivationBehaviour : public engine::PlayableBehaviour {
 public:
  engine::Handle<engine::GameObject> _gameObject;  // taken from the binding once, kept for the graph
  void ProcessFrame(engine::Playable& playable, const engine::FrameData& info, engine::Object* playerData) override;
};

// An empty clip: its weight is all the track reads.
class InactivationClip : public engine::PlayableAsset {
  BRASK_TYPE(InactivationClip, "ZExtend.Timeline", PlayableAsset)
 public:
  uint32_t clipCaps() const override { return engine::ClipCapsNone; }
};

class InactivationTrack : public engine::TrackAsset {
  BRASK_TYPE(InactivationTrack, "ZExtend.Timeline", TrackAsset)
 public:
  InactivationTrack() { bindingKind = engine::BindingKind::Object; }
  std::shared_ptr<engine::PlayableBehaviour> CreateTrackMixer(engine::PlayableGraph& graph, engine::GameObject* owner,
                                                              int inputCount) override;
  std::string defaultClipKind() const override { return "InactivationClip"; }
  void OnCreateClip(engine::TimelineClip& clip) override;
};

}  // namespace ZExtend::Timeline
