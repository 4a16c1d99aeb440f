#pragma once
// The nested-effect track and its clip asset: the nested effect's description text and,
// optionally, its own timeline. The clip's behaviour, which drives the nested director, builds
// on this.
#include <memory>

#include "brask/effects/end_value_clip.h"
#include "engine/assets/text_asset.h"
#include "engine/timeline/timeline_registry.h"

namespace ZEffect {

class PlayableControlAsset : public engine::PlayableAsset, public EndValueClip {
  BRASK_TYPE(PlayableControlAsset, "ZEffect", PlayableAsset)
 public:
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
