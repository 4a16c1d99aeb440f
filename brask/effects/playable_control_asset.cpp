/*
 * Keeps a nested director in step with the clip that drives it. PrepareFrame passes on speed and
 * play state, while ProcessFrame finds the director through the track's binding and writes its
 * time only when a jump was flagged or the two clocks differ. The two share _syncTime, which
 * OnBehaviourPlay and PrepareFrame raise and ProcessFrame clears once it has handled it. Until the
 * director handle is set PrepareFrame does nothing, so the lookup in ProcessFrame has to come
 * first.
 */
#include "brask/effects/playable_control_asset.h"

#include <cmath>

#include "engine/core/game_object.h"

namespace ZEffect {

namespace {

// The track may be bound to the director itself or to the object carrying it. A null binding fails
// both casts and gives nullptr.
engine::PlayableDirector* DirectorOf(engine::Object* bound) {
  if (auto* d = dynamic_cast<engine::PlayableDirector*>(bound)) return d;
  auto* go = dynamic_cast<engine::GameObject*>(bound);
  return go ? go->GetComponent<engine::PlayableDirector>() : nullptr;
}

}  // namespace

void PlayableControlBehaviour::Init(std::shared_ptr<engine::TextAsset> effectAsset, bool isForbidden,
                                    engine::PlayableDirector* parentDirector,
                                    std::shared_ptr<engine::TimelineAsset> playableAsset) {
  _effectAsset = std::move(effectAsset);
  _isForbidden = isForbidden;
  _parentDirector = parentDirector;
  _playableAsset = std::move(playableAsset);
}

engine::PlayableDirector* PlayableControlBehaviour::Nested() const {
  engine::PlayableDirector* d = director.get();
  return d && d->playableAsset() ? d : nullptr;
}

void PlayableControlBehaviour::OnBehaviourPlay(engine::Playable&, const engine::FrameData&) {
  _syncTime = true;
  // Until an asset has been seen the duration stays at the largest double, so no clip time counts
  // as past the end.
  if (engine::PlayableDirector* d = Nested()) _assetDuration = d->playableAsset()->duration();
}

void PlayableControlBehaviour::PrepareFrame(engine::Playable& playable, const engine::FrameData& info) {
  if (!director || _isForbidden) return;
  // The flag is only raised here, so a request made by OnBehaviourPlay survives until ProcessFrame
  // acts on it.
  if (info.evaluationType == engine::EvaluationType::Evaluate || DetectDiscontinuity(playable, info)) _syncTime = true;
  SyncSpeed(info.effectiveSpeed);
  SyncPlayState(playable.GetGraph(), playable.GetTime());
}

bool PlayableControlBehaviour::DetectDiscontinuity(const engine::Playable& playable, const engine::FrameData& info) const {
  // Compares the step the clip made with the step the frame should have made. Going from 1.0 to
  // 1.5 with a delta of 0.5 at speed 1 leaves 0; a seek from 1.0 to 3.0 in that frame leaves 1.5
  // and counts as a jump.
  return std::fabs(playable.GetTime() - playable.GetPreviousTime() - info.deltaTime * info.effectiveSpeed) > _kTick;
}

void PlayableControlBehaviour::SyncSpeed(double speed) {
  engine::PlayableDirector* d = director.get();
  engine::PlayableGraph* graph = d ? d->playableGraph() : nullptr;
  if (!graph) return;
  for (int i = 0; i < graph->GetRootPlayableCount(); ++i)
    if (engine::Playable* root = graph->GetRootPlayable(i); root && root->IsValid()) root->SetSpeed(speed);
}

void PlayableControlBehaviour::SyncPlayState(const engine::PlayableGraph& graph, double clipTime) {
  engine::PlayableDirector* d = director.get();
  if (!d) return;
  // Only wrap mode None ends early; the other modes keep the director playing for the whole clip.
  // An asset of 0.04 s is treated as 0.1 s, so with None it pauses once the clip reaches 0.1.
  const bool finished = clipTime >= EffectiveDuration() && d->extrapolationMode() == engine::DirectorWrapMode::None;
  if (graph.IsPlaying() && !finished) d->Play();
  else d->Pause();
}

void PlayableControlBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&,
                                            engine::Object* playerData) {
  if (_isForbidden) return;
  // Looked up only while the handle is empty, so a director found earlier is kept.
  if (!director) director = DirectorOf(playerData);
  engine::PlayableDirector* d = Nested();
  // Returning here leaves _syncTime set, so the time is still written once a director with an
  // asset turns up.
  if (!d) return;
  // OnBehaviourPlay may have run before the director was found, so the duration is read again
  // before the checks below use it.
  _assetDuration = d->playableAsset()->duration();
  const double t = playable.GetTime();
  if (_syncTime || DetectOutOfSync(t)) {
    // The time goes first so that Evaluate samples the new position.
    UpdateTime(t);
    d->Evaluate();
  }
  _syncTime = false;
}

bool PlayableControlBehaviour::DetectOutOfSync(double clipTime) const {
  engine::PlayableDirector* d = director.get();
  if (!d) return false;
  const double duration = EffectiveDuration();
  double expected = clipTime;
  if (clipTime >= duration) {
    switch (d->extrapolationMode()) {
      case engine::DirectorWrapMode::None:
        // Past its end such a director is paused by SyncPlayState, so its time is not expected to
        // follow the clip.
        return false;
      case engine::DirectorWrapMode::Hold:
        expected = duration;
        break;
      default:
        // The expected time wraps: 2.5 s into the clip over a 1 s timeline should read 0.5.
        expected = std::fmod(clipTime, duration);
        break;
    }
  }
  const float e = static_cast<float>(expected), t = static_cast<float>(d->time());
  // The tolerance grows with the times compared, about 0.0001 at 100 s. The tiny floor keeps it
  // above zero, so two times of exactly 0 still pass the strict comparison.
  const float tolerance =
      std::max(1e-6f * std::max(std::fabs(e), std::fabs(t)), 8 * std::numeric_limits<float>::denorm_min());
  return !(std::fabs(t - e) < tolerance);
}

void PlayableControlBehaviour::UpdateTime(double clipTime) {
  engine::PlayableDirector* d = director.get();
  if (!d) return;
  const double duration = EffectiveDuration();
  switch (d->extrapolationMode()) {
    case engine::DirectorWrapMode::Hold:
      d->set_time(std::min(duration, std::max(0.0, clipTime)));
      break;
    case engine::DirectorWrapMode::Loop:
      // fmod keeps the sign of the clip time, so a negative time would give a negative remainder;
      // max turns that into 0. A clip time of 5 over a duration of 2 gives 1.
      d->set_time(std::max(0.0, std::fmod(clipTime, duration)));
      break;
    case engine::DirectorWrapMode::None:
      d->set_time(clipTime);
      break;
  }
}

void PlayableControlBehaviour::OnBehaviourPause(engine::Playable&, const engine::FrameData& info) {
  engine::PlayableDirector* d = Nested();
  if (!d) return;
  if (info.effectivePlayState == engine::PlayState::Playing) d->Pause();
  else d->Stop();
}

void PlayableControlBehaviour::OnPlayableDestroy(engine::Playable&) {
  if (engine::PlayableDirector* d = Nested()) d->Stop();
}

std::shared_ptr<engine::PlayableBehaviour> PlayableControlAsset::CreatePlayable(engine::PlayableGraph& graph,
                                                                               engine::GameObject*) {
  // The nested director is not known yet: the track's binding reaches the behaviour as playerData
  // in ProcessFrame.
  auto b = std::make_shared<PlayableControlBehaviour>();
  b->Init(effectAsset, isForbidden, graph.GetResolver(), nullptr);
  return b;
}

bool PlayableControlAsset::Read(engine::JsonFields& in) {
  in.InlineTextAsset("effectAsset", effectAsset);
  in.Bool("isForbidden", isForbidden);
  in.InlineTimeline("playableAsset", playableAsset);
  return in.ok();
}

void PlayableControlAsset::ApplyEnd(engine::Object* bound, double endTime) {
  engine::PlayableDirector* d = DirectorOf(bound);
  if (!d) return;
  d->set_time(endTime);
  d->Pause();
}

}  // namespace ZEffect
