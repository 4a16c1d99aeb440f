/*
 * Blends clip values into a bound transform once per frame. Both mixers resolve the transform from
 * the frame's player data, combine their inputs through WeightedSum and write the result. The spin
 * adds to the current angles, so it accumulates, while the scale overwrites and therefore keeps
 * the found value to restore when the playable is destroyed.
 */
#include "brask/effects/transform_tracks.h"

#include <mutex>

#include "engine/core/time.h"
#include "engine/timeline/timeline_registry.h"

namespace {

// The bound object when it is a live transform; taken anew every frame.
engine::Transform* BoundTransform(engine::Object* playerData) {
  auto* t = dynamic_cast<engine::Transform*>(playerData);
  return engine::Object::IsNull(t) ? nullptr : t;
}

// Σ weight × value(behaviour) over the mixer's inputs in order, in 32-bit floats.
template <class B, class F>
engine::Vector3 WeightedSum(engine::Playable& mixer, F value) {
  // Weights aren't normalised: values 2 and 4 at weights 0.25 and 0.75 give 0.5 + 3 = 3.5, but a
  // lone 2 at weight 0.5 gives 1. Inputs that are null or carry another behaviour type add
  // nothing.
  engine::Vector3 sum{};
  for (int i = 0; i < mixer.GetInputCount(); ++i) {
    engine::Playable* input = mixer.GetInput(i);
    const B* b = input ? input->GetBehaviour<B>() : nullptr;
    if (!b) continue;
    const float w = mixer.GetInputWeight(i);
    sum = sum + value(*b) * w;
  }
  return sum;
}

}  // namespace

bool spinSpeedClip::Read(engine::JsonFields& in) {
  in.Float("spinSpeedX", template_.spinSpeedX);
  in.Float("spinSpeedY", template_.spinSpeedY);
  in.Float("spinSpeedZ", template_.spinSpeedZ);
  return in.ok();
}

void spinSpeedMixerBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) {
  engine::Transform* t = BoundTransform(playerData);
  _trackBinding = engine::Handle<engine::Transform>(t);
  if (!t) return;
  const engine::Vector3 speed = WeightedSum<spinSpeedBehaviour>(
      playable, [](const spinSpeedBehaviour& b) { return engine::Vector3{b.spinSpeedX, b.spinSpeedY, b.spinSpeedZ}; });
  // Scaling by the frame delta makes the speed independent of frame rate: 90 degrees per second
  // over a 0.02 second frame adds 1.8 degrees.
  t->set_eulerAngles(t->eulerAngles() + speed * engine::Time::deltaTime());
}

bool TransformScaleClip::Read(engine::JsonFields& in) {
  in.Float("scaleX", template_.scaleX);
  in.Float("scaleY", template_.scaleY);
  in.Float("scaleZ", template_.scaleZ);
  return in.ok();
}

void TransformScaleMixerBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&,
                                                engine::Object* playerData) {
  engine::Transform* t = BoundTransform(playerData);
  _trackBinding = engine::Handle<engine::Transform>(t);
  if (!t) return;
  // The flag means the original scale has been captured. This must happen before the first write
  // below, or the restore would put back a blended value.
  if (!_firstFrame) {
    _originalScale = t->localScale();
    _firstFrame = true;
  }
  t->set_localScale(WeightedSum<TransformScaleBehaviour>(
      playable, [](const TransformScaleBehaviour& b) { return engine::Vector3{b.scaleX, b.scaleY, b.scaleZ}; }));
}

void TransformScaleMixerBehaviour::OnPlayableDestroy(engine::Playable&) {
  engine::Transform* t = _trackBinding.get();
  if (!t || !_firstFrame) return;
  // Clearing the flag makes a second destroy call do nothing and lets a later frame capture
  // afresh.
  _firstFrame = false;
  t->set_localScale(_originalScale);
}

void RegisterTransformTracks() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::TimelineRegistry::RegisterTrack<spinSpeedTrack>("spinSpeedTrack");
    engine::TimelineRegistry::RegisterClip<spinSpeedClip>("spinSpeedClip");
    engine::TimelineRegistry::RegisterTrack<TransformScaleTrack>("TransformScaleTrack");
    engine::TimelineRegistry::RegisterClip<TransformScaleClip>("TransformScaleClip");
  });
}
