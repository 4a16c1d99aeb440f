#include "engine/timeline/playable.h"

#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_asset.h"

namespace engine {

void PlayableBehaviour::PrepareFrame(Playable& playable, const FrameData&) { playable.noPrepare_ = true; }

bool Playable::IsValid() const { return graph_ && graph_->IsValid(); }

double Playable::DirectorTime() const {
  PlayableDirector* d = graph_ ? graph_->GetResolver() : nullptr;
  return d ? d->time() : 0;
}

void Playable::SetTime(double t) {
  if (kind_ == Kind::Clip) {
    time_ = t;
    return;
  }
  if (PlayableDirector* d = graph_ ? graph_->GetResolver() : nullptr) d->set_time(t);
}

double Playable::GetDuration() const {
  if (kind_ == Kind::Clip) return clip_ ? clip_->duration : 0;
  PlayableDirector* d = graph_ ? graph_->GetResolver() : nullptr;
  return d ? d->duration() : 0;
}

PlayState Playable::GetPlayState() const { return graph_ && graph_->IsPlaying() ? PlayState::Playing : PlayState::Paused; }

Playable* Playable::GetInput(int i) const {
  return i >= 0 && i < GetInputCount() ? inputs_[static_cast<size_t>(i)] : nullptr;
}

float Playable::GetInputWeight(int i) const {
  return i >= 0 && i < GetInputCount() ? inputs_[static_cast<size_t>(i)]->weight_ : 0.f;
}

Playable* PlayableGraph::GetRootPlayable(int i) const { return i == 0 && IsValid() ? root_ : nullptr; }

PlayableDirector* PlayableGraph::GetResolver() const { return director_.get(); }

Playable* PlayableGraph::GetOutputMixer(int i) const {
  return i >= 0 && i < GetOutputCount() ? mixers_[static_cast<size_t>(i)] : nullptr;
}

}  // namespace engine
