#pragma once
// Two tracks that act on a bound transform directly: one spins it at the weighted sum of its
// clips' speeds, the other sets its local scale to the weighted sum of its clips' scales and puts
// the scale it found back when the graph goes away. Each is a track, a clip asset, the clip's
// behaviour holding the values, and the mixer that does the work every frame.
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/timeline/timeline_asset.h"

// What both families share: a blending clip whose build gets a copy of its authored behaviour
// ("template" in the asset's terms, a keyword here), and a track bound to a transform whose
// mixer has one input per clip.
template <class B>
class TransformClipBase : public engine::PlayableAsset {
 public:
  B template_;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph&, engine::GameObject*) override {
    return std::make_shared<B>(template_);
  }
  uint32_t clipCaps() const override { return engine::ClipCapsBlending; }
};

template <class M>
class TransformTrackBase : public engine::TrackAsset {
 public:
  TransformTrackBase() { bindingKind = engine::BindingKind::Transform; }
  std::shared_ptr<engine::PlayableBehaviour> CreateTrackMixer(engine::PlayableGraph&, engine::GameObject*, int) override {
    return std::make_shared<M>();
  }
};

// Degrees per second about the world axes.
class spinSpeedBehaviour : public engine::PlayableBehaviour {
 public:
  float spinSpeedX = 0;
  float spinSpeedY = 0;
  float spinSpeedZ = 0;
};

class spinSpeedClip : public TransformClipBase<spinSpeedBehaviour> {
  BRASK_TYPE(spinSpeedClip, "", engine::PlayableAsset)
 public:
  bool Read(engine::JsonFields& in) override;
};

class spinSpeedMixerBehaviour : public engine::PlayableBehaviour {
 public:
  bool _firstFrame = false;  // stays false: the spin records nothing
  engine::Handle<engine::Transform> _trackBinding;
  // Adds the weighted speed times the engine's frame delta to the world angles; nothing is put
  // back when the graph goes away.
  void ProcessFrame(engine::Playable& playable, const engine::FrameData& info, engine::Object* playerData) override;
};

class spinSpeedTrack : public TransformTrackBase<spinSpeedMixerBehaviour> {
  BRASK_TYPE(spinSpeedTrack, "", engine::TrackAsset)
 public:
  std::string defaultClipKind() const override { return "spinSpeedClip"; }
};

// Local scale factors.
class TransformScaleBehaviour : public engine::PlayableBehaviour {
 public:
  float scaleX = 0;
  float scaleY = 0;
  float scaleZ = 0;
};

class TransformScaleClip : public TransformClipBase<TransformScaleBehaviour> {
  BRASK_TYPE(TransformScaleClip, "", engine::PlayableAsset)
 public:
  bool Read(engine::JsonFields& in) override;
};

class TransformScaleMixerBehaviour : public engine::PlayableBehaviour {
 public:
  bool _firstFrame = false;
  engine::Vector3 _originalScale = engine::Vector3::one();
  engine::Handle<engine::Transform> _trackBinding;
  // The plain weighted sum: (0, 0, 0) where no clip has weight.
  void ProcessFrame(engine::Playable& playable, const engine::FrameData& info, engine::Object* playerData) override;
  // Puts back the scale found on the first frame.
  void OnPlayableDestroy(engine::Playable& playable) override;
};

class TransformScaleTrack : public TransformTrackBase<TransformScaleMixerBehaviour> {
  BRASK_TYPE(TransformScaleTrack, "", engine::TrackAsset)
 public:
  std::string defaultClipKind() const override { return "TransformScaleClip"; }
};

// Registers the four kinds with the timeline registry by their class names (once).
void RegisterTransformTracks();
