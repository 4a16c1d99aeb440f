#pragma once
// Clips that drive the timeline's own play speed (the root playable's speed) or the engine's
// global time scale along a curve over the clip's length, and give 1 back when the clip or the
// graph stops: the graph stops in every tear-down, so also when the director, its object or its
// asset is destroyed (the soft restart destroys all three).
#include <memory>

#include "engine/fx/animation_curve.h"
#include "engine/timeline/timeline_asset.h"

namespace ZExtend::Timeline {

// The shared steps: the seconds this clip played since the graph started, over its length.
class CurveDriveBehaviour : public engine::PlayableBehaviour {
 public:
  float _curTime = 0;
  float _maxTime = 0;
  engine::AnimationCurve Curve;

  void OnGraphStart(engine::Playable& playable) override;
  void OnGraphStop(engine::Playable&) override { Reset(); }
  void OnBehaviourPlay(engine::Playable& playable, const engine::FrameData& info) override;
  void OnBehaviourPause(engine::Playable&, const engine::FrameData&) override { Reset(); }
  void PrepareFrame(engine::Playable& playable, const engine::FrameData& info) override;

 protected:
  virtual void Apply(float value) = 0;
  virtual void Reset() = 0;
};

class PlaySpeedBehaviour : public CurveDriveBehaviour {
 public:
  engine::Playable* _rootPlayable = nullptr;  // the graph's first root playable; lives with the graph
  void OnGraphStart(engine::Playable& playable) override;
  void ResetSpeed();

 protected:
  void Apply(float value) override;
  void Reset() override { ResetSpeed(); }
};

class TimeScaleBehaviour : public CurveDriveBehaviour {
 public:
  static void ResetTimeScale();

 protected:
  void Apply(float value) override;
  void Reset() override { ResetTimeScale(); }
};

// Reads the required "curve".
bool ReadCurve(engine::JsonFields& in, engine::AnimationCurve& curve);

// A clip asset holding the curve; every graph gets a behaviour B with a copy of it.
template <class B>
class CurveClipOf : public engine::PlayableAsset {
 public:
  engine::AnimationCurve curve;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph&, engine::GameObject*) override {
    auto b = std::make_shared<B>();
    b->Curve = curve;
    return b;
  }
  bool Read(engine::JsonFields& in) override { return ReadCurve(in, curve); }
};
class PlaySpeedClip : public CurveClipOf<PlaySpeedBehaviour> {
  BRASK_TYPE(PlaySpeedClip, "ZExtend.Timeline", PlayableAsset)
};

class TimeScaleClip : public CurveClipOf<TimeScaleBehaviour> {
  BRASK_TYPE(TimeScaleClip, "ZExtend.Timeline", PlayableAsset)
};

}  // namespace ZExtend::Timeline
