#pragma once
// A track whose clips show a volume profile through a hidden global volume, made when the clip
// starts and destroyed when it stops, with its weight taken from a curve over the clip's length.
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/fx/animation_curve.h"
#include "engine/render/volume.h"
#include "engine/timeline/timeline_asset.h"

namespace ZExtend::Timeline {

class PostProcessBehaviour : public engine::PlayableBehaviour {
 public:
  engine::Handle<engine::render::Volume> volume;
  std::shared_ptr<engine::render::VolumeProfile> profile;
  int32_t layer = 0;
  engine::AnimationCurve weightCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);

  // Makes the clip's volume unless it is alive.
  void QuickVolume();
  void ChangeWeight(float progress);
  void OnBehaviourPlay(engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(engine::Playable& playable, const engine::FrameData& info) override;
  void OnPlayableDestroy(engine::Playable& playable) override;

 private:
  void DestroyVolume();
};

class PostProcessMixerBehaviour : public engine::PlayableBehaviour {
 public:
  void ProcessFrame(engine::Playable& playable, const engine::FrameData& info, engine::Object* playerData) override;
};

class PostProcessClip : public engine::PlayableAsset {
  BRASK_TYPE(PostProcessClip, "ZExtend.Timeline", PlayableAsset)
 public:
  PostProcessClip() : template_(std::make_shared<PostProcessBehaviour>()) {}
  // The authored values; every graph gets a copy.
  std::shared_ptr<PostProcessBehaviour> template_;
  // "profile" in a timeline file: the director's reference name of the profile, used when the
  // template has none.
  std::string profileReference;
  uint32_t clipCaps() const override { return engine::ClipCapsExtrapolation | engine::ClipCapsBlending; }
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
  bool Read(engine::JsonFields& in) override;
};

class PostProcessTrack : public engine::TrackAsset {
  BRASK_TYPE(PostProcessTrack, "ZExtend.Timeline", TrackAsset)
 public:
  PostProcessTrack() { bindingKind = engine::BindingKind::None; }
  std::shared_ptr<engine::PlayableBehaviour> CreateTrackMixer(engine::PlayableGraph& graph, engine::GameObject* owner,
                                                              int inputCount) override;
  std::string defaultClipKind() const override { return "PostProcessClip"; }
};

}  // namespace ZExtend::Timeline
