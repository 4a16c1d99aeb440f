#pragma once
// The nested-effect track: its clip ("SubEffect") holds the nested effect's description text
// and, optionally, its own timeline; the clip's behaviour keeps the nested director on the
// track's target in step with the outer clip (speed, play state and time).
#include <limits>
#include <memory>

#include "brask/effects/end_value_clip.h"
#include "engine/assets/text_asset.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_registry.h"

namespace ZEffect {

class PlayableControlBehaviour : public engine::PlayableBehaviour {
 public:
  engine::Handle<engine::PlayableDirector> director;
  bool _syncTime = false;
  double _assetDuration = std::numeric_limits<double>::max();
  std::shared_ptr<engine::TextAsset> _effectAsset;
  std::shared_ptr<engine::TimelineAsset> _playableAsset;
  engine::Handle<engine::PlayableDirector> _parentDirector;
  bool _isForbidden = false;
  static constexpr double _kTick = 1e-12;
  // Nested timelines shorter than this are timed as if they lasted this long.
  static constexpr double kMinDuration = 0.1;

  void Init(std::shared_ptr<engine::TextAsset> effectAsset, bool isForbidden, engine::PlayableDirector* parentDirector,
            std::shared_ptr<engine::TimelineAsset> playableAsset);

  void OnBehaviourPlay(engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(engine::Playable& playable, const engine::FrameData& info) override;
  void PrepareFrame(engine::Playable& playable, const engine::FrameData& info) override;
  void ProcessFrame(engine::Playable& playable, const engine::FrameData& info, engine::Object* playerData) override;
  void OnPlayableDestroy(engine::Playable& playable) override;

  bool DetectDiscontinuity(const engine::Playable& playable, const engine::FrameData& info) const;
  void SyncSpeed(double speed);
  void SyncPlayState(const engine::PlayableGraph& graph, double clipTime);
  bool DetectOutOfSync(double clipTime) const;
  void UpdateTime(double clipTime);
  // The duration every check and every time write uses: at least kMinDuration, so that the
  // finished and out-of-step checks agree with the times UpdateTime writes.
  double EffectiveDuration() const { return std::max(kMinDuration, _assetDuration); }

 private:
  // The nested director while it and its timeline asset exist.
  engine::PlayableDirector* Nested() const;
};

class PlayableControlAsset : public engine::PlayableAsset, public EndValueClip {
  BRASK_TYPE(PlayableControlAsset, "ZEffect", PlayableAsset)
 public:
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
  // The bound object's director goes to the clip's end and pauses there.
  void ApplyEnd(engine::Object* bound, double endTime) override;
  std::shared_ptr<engine::TextAsset> effectAsset;
  bool isForbidden = false;
  std::shared_ptr<engine::TimelineAsset> playableAsset;
  bool Read(engine::JsonFields& in) override;
};

class PlayableControlTrack : public engine::TrackAsset {
  BRASK_TYPE(PlayableControlTrack, "ZEffect", TrackAsset)
 public:
  std::string defaultClipKind() const override { return "PlayableControlAsset"; }
};

}  // namespace ZEffect
