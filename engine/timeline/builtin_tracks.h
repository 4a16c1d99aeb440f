#pragma once
// The tracks that come with the timeline model: activation, animation and audio, the generic
// playable track (any clip asset, a mixer that does no work) and the signal track.
#include <memory>
#include <string>

#include "engine/timeline/timeline_asset.h"

namespace engine {

// Shows its bound object while one of its clips has weight, hides it in every other evaluated
// frame; leaves the last state in place after the tear-down.
class ActivationTrack : public TrackAsset {
  BRASK_TYPE(ActivationTrack, "Engine", TrackAsset)
 public:
  ActivationTrack();
  std::shared_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph& graph, GameObject* owner, int inputCount) override;
  std::string defaultClipKind() const override { return "ActivationPlayableAsset"; }
};
class ActivationPlayableAsset : public PlayableAsset {
  BRASK_TYPE(ActivationPlayableAsset, "Engine", PlayableAsset)
};

// Starts its clip's animation on the bound object's animator when the clip becomes active.
class AnimationTrack : public TrackAsset {
  BRASK_TYPE(AnimationTrack, "Engine", TrackAsset)
 public:
  AnimationTrack();
  std::string defaultClipKind() const override { return "AnimationPlayableAsset"; }
};
class AnimationPlayableAsset : public PlayableAsset {
  BRASK_TYPE(AnimationPlayableAsset, "Engine", PlayableAsset)
 public:
  std::string clip;  // the animator controller's clip name
  std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph& graph, GameObject* owner) override;
  bool Read(JsonFields& in) override;
};

// Sound clips: headless, nothing plays and nothing is bound.
class AudioTrack : public TrackAsset {
  BRASK_TYPE(AudioTrack, "Engine", TrackAsset)
 public:
  AudioTrack();
  std::string defaultClipKind() const override { return "AudioPlayableAsset"; }
};
class AudioPlayableAsset : public PlayableAsset {
  BRASK_TYPE(AudioPlayableAsset, "Engine", PlayableAsset)
 public:
  std::string clip;  // the sound's address
  bool Read(JsonFields& in) override;
};

// Any clip asset; its mixer does no work. Bound to nothing by default.
class PlayableTrack : public TrackAsset {
  BRASK_TYPE(PlayableTrack, "Engine", TrackAsset)
 public:
  PlayableTrack();
};

// Signal emitters only; bound to a signal receiver (or an object whose receivers hear them).
class SignalTrack : public TrackAsset {
  BRASK_TYPE(SignalTrack, "Engine", TrackAsset)
 public:
  SignalTrack();
};

// Registers the kinds above (and the signal emitter) by their class names; run once by the
// registry.
void RegisterBuiltinTimelineKinds();

}  // namespace engine
