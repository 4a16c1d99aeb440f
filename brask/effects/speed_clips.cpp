/*
 * Turns a curve over a clip's length into the root playable's speed or the global time scale.
 * PrepareFrame adds up frame time, evaluates the curve and hands the value to the subclass's
 * Apply. Pausing the clip or stopping the graph calls Reset, which puts 1 back.
 */
#include "brask/effects/speed_clips.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/timeline/timeline_registry.h"

namespace ZExtend::Timeline {

void CurveDriveBehaviour::OnGraphStart(engine::Playable&) { _curTime = 0; }

void CurveDriveBehaviour::OnBehaviourPlay(engine::Playable& playable, const engine::FrameData&) {
  _maxTime = static_cast<float>(playable.GetDuration());
}

void CurveDriveBehaviour::PrepareFrame(engine::Playable&, const engine::FrameData& info) {
  _curTime += static_cast<float>(info.deltaTime);
  if (Curve.length() == 0) return;  // a clip without a curve drives nothing
  // A zero-length clip counts as finished.
  float u = _maxTime > 0 ? _curTime / _maxTime : 1;
  // Half a second into a two-second clip reads the curve at 0.25.
  const float v = Curve.Evaluate(u);
  // A NaN or infinite value is dropped, so the speed or time scale keeps its last value.
  if (std::isfinite(v)) Apply(v);
}

void PlaySpeedBehaviour::OnGraphStart(engine::Playable& playable) {
  CurveDriveBehaviour::OnGraphStart(playable);
  engine::PlayableGraph& graph = playable.GetGraph();
  _rootPlayable = graph.GetRootPlayableCount() > 0 ? graph.GetRootPlayable(0) : nullptr;
}

void PlaySpeedBehaviour::Apply(float value) {
  // The pointer was cached at graph start, hence the validity check before each use.
  if (_rootPlayable && _rootPlayable->IsValid()) _rootPlayable->SetSpeed(value);
}

void PlaySpeedBehaviour::ResetSpeed() {
  if (_rootPlayable && _rootPlayable->IsValid()) _rootPlayable->SetSpeed(1);
}

void TimeScaleBehaviour::Apply(float value) { engine::Time::set_timeScale(value); }

void TimeScaleBehaviour::ResetTimeScale() { engine::Time::set_timeScale(1); }

bool ReadCurve(engine::JsonFields& in, engine::AnimationCurve& curve) { return in.Curve("curve", curve, true); }

}  // namespace ZExtend::Timeline
