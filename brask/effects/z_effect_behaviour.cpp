/*
 * Applies the end values of timed clip records once the director's time has reached them, or when
 * the director stops. Update finds the director on the same object when needed, keeps its last
 * positive time in _curTime and walks the records only if the earliest end is due or a stop has
 * forced a pass. ApplyRecord then sets each value on the matching component of the record's
 * object. The director's played and stopped events drive checkDestBool, and the list version keeps
 * the cached earliest end current.
 */
#include "brask/effects/z_effect_behaviour.h"

#include <limits>

#include "brask/effects/change_curve.h"
#include "brask/effects/end_value_clip.h"
#include "brask/effects/z_effect_unit.h"
#include "engine/core/application.h"

namespace ZEffect {

namespace tl = engine;

ZEffectBehaviour::~ZEffectBehaviour() = default;

ZEffectBehaviour* ZEffectBehaviour::AddBehaviour(engine::GameObject* host) {
  if (engine::Object::IsNull(host)) return nullptr;
  ZEffectBehaviour* b = host->GetComponent<ZEffectBehaviour>();
  if (!b) b = host->AddComponent<ZEffectBehaviour>();
  if (!b) return nullptr;
  if (!b->_clipGoDestStructs) b->_clipGoDestStructs = std::make_unique<std::vector<ClipGoDestStruct>>();
  // Clearing comes before the time is reset, because it may still apply due records of the
  // previous effect and needs the old _curTime to judge them.
  b->ClearClipGoStructs();
  b->_curTime = 0;
  return b;
}

void ZEffectBehaviour::addClipGoStruct(const ClipGoDestStruct& record) {
  if (!_clipGoDestStructs) _clipGoDestStructs = std::make_unique<std::vector<ClipGoDestStruct>>();
  _clipGoDestStructs->push_back(record);
  ++listVersion_;
}

void ZEffectBehaviour::ClearClipGoStructs() {
  if (!_playableDirector) return;  // not found yet: the records stay
  // Last chance for due records to take effect before they are dropped.
  if (!skipDestCheck) CheckDest();
  if (_clipGoDestStructs) _clipGoDestStructs->clear();
  ++listVersion_;
}

void ZEffectBehaviour::Awake() {
  _curTime = 0;
  shareMaterialBool = false;
}

void ZEffectBehaviour::FindDirector() {
  // Dropping the old subscription first keeps a repeated search from leaving handlers on an
  // earlier director or adding them twice.
  Unsubscribe();
  _playableDirector = gameObject()->GetComponent<tl::PlayableDirector>();
  tl::PlayableDirector* d = _playableDirector.get();
  if (!d) return;
  subscribed_ = d;
  // The handlers capture a handle, not this, so an event that arrives after the component is gone
  // finds null. Comparing the sender also ignores a director that is no longer the current one.
  engine::Handle<ZEffectBehaviour> self = this;
  onPlayed_ = [self](tl::PlayableDirector* who) {
    if (ZEffectBehaviour* b = self.get(); b && who == b->_playableDirector.get()) b->checkDestBool = false;
  };
  onStopped_ = [self](tl::PlayableDirector* who) {
    if (ZEffectBehaviour* b = self.get(); b && who == b->_playableDirector.get() && enableCheckDestBool)
      b->checkDestBool = true;
  };
  d->played.Add(onPlayed_);
  d->stopped.Add(onStopped_);
}

void ZEffectBehaviour::Unsubscribe() {
  if (tl::PlayableDirector* d = subscribed_.get()) {
    d->played.Remove(onPlayed_);
    d->stopped.Remove(onStopped_);
  }
  subscribed_.reset();
}

void ZEffectBehaviour::CheckDestOn(tl::PlayableDirector* director) {
  const float d = director ? static_cast<float>(director->time()) : 0.0f;
  // A time of 0 leaves _curTime at its last positive value, which is how Due recognises a director
  // that has gone back to 0.
  if (d > 0) _curTime = d;
  // Nothing due (not even the earliest end): no record would be applied, so the walk is skipped.
  if (!checkDestBool && !Due(FirstEnd(), d)) return;
  ApplyDue(d);
}

void ZEffectBehaviour::Update() {
  if (!engine::Application::isPlaying()) return;
  if (!_clipGoDestStructs || _clipGoDestStructs->empty()) return;
  tl::PlayableDirector* director = _playableDirector.get();
  if (!director) {
    FindDirector();
    director = _playableDirector.get();
  }
  if (director && !skipDestCheck) CheckDestOn(director);
}

float ZEffectBehaviour::FirstEnd() {
  const std::vector<ClipGoDestStruct>* list = _clipGoDestStructs.get();
  const size_t size = list ? list->size() : 0;
  // The list's address and size are compared besides the version, so a change of either triggers a
  // recount even without a version bump.
  if (firstEnd_.version != listVersion_ || firstEnd_.list != list || firstEnd_.size != size) CountFirstEnd();
  return firstEnd_.end;
}

void ZEffectBehaviour::CountFirstEnd() {
  const std::vector<ClipGoDestStruct>* list = _clipGoDestStructs.get();
  const size_t size = list ? list->size() : 0;
  float end = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < size; ++i)
    if ((*list)[i].endTime < end) end = (*list)[i].endTime;  // a NaN end is never due
  firstEnd_ = {listVersion_, list, size, end};
}

// With _curTime at 1.2, an end of 1.0 is due and an end of 1.5 isn't. If the director then reads
// 0, _curTime is still 1.2 and both are due.
bool ZEffectBehaviour::Due(float endTime, float d) const {
  return (_curTime > 0 && d == 0) || endTime <= _curTime;
}

void ZEffectBehaviour::CheckDest() { CheckDestOn(_playableDirector.get()); }

// Records stay in the list, so a due one is applied again on each pass until the list is cleared.
// With checkDestBool set, all records are applied whatever their end; clearing it afterwards
// limits that to one pass per stop.
void ZEffectBehaviour::ApplyDue(float d) {
  // By index, each record copied: an end value may run code that changes the list.
  for (size_t i = 0; _clipGoDestStructs && i < _clipGoDestStructs->size(); ++i) {
    const ClipGoDestStruct& r = (*_clipGoDestStructs)[i];
    if (checkDestBool || Due(r.endTime, d)) ApplyRecord(ClipGoDestStruct(r));
  }
  checkDestBool = false;
}

void ZEffectBehaviour::ApplyRecord(const ClipGoDestStruct& r) {
  engine::GameObject* go = r.go.get();
  if (!go) return;
  // The vector's meaning depends on the track type: alpha uses x alone, size, skew and scale use x
  // and y, and colour takes x, y, z as its channels with alpha fixed at 1.
  const engine::Vector3 v = r.dest;
  using T = TimelineTrackType;
  switch (r.timelineTrackType) {
    case T::alpha:
      if (auto* c = go->GetComponent<AlphaChangeCurve>()) c->setDest(v.x);
      break;
    case T::size:
      if (auto* c = go->GetComponent<SizeChangeCurve>()) c->setDest({v.x, v.y});
      break;
    case T::skew:
      if (auto* c = go->GetComponent<SkewChangeCurve>()) c->setDest({v.x, v.y});
      break;
    case T::color:
      if (auto* c = go->GetComponent<ColorChangeCurve>()) c->setDest(engine::Color(v.x, v.y, v.z, 1));
      break;
    case T::position:
      if (auto* c = go->GetComponent<PosChangeCurve>()) c->setDest(v);
      break;
    case T::scale:
      if (auto* c = go->GetComponent<ScaleChangeCurve>()) c->setDest({v.x, v.y});
      break;
    case T::rotation:
      if (auto* c = go->GetComponent<RotationChangeCurve>()) c->setDest(v);
      break;
    case T::playableControl:
      // No dest value is used here: the nested director is moved to the record's end time and
      // paused there.
      if (auto* d = go->GetComponent<tl::PlayableDirector>()) {
        d->set_time(r.endTime);
        d->Pause();
      }
      break;
    default: break;
  }
}

// Works from the timeline asset's own clips and bindings instead of the records, and unlike Update
// it doesn't require the application to be playing. Tracks with no live bound object are skipped,
// as are clips whose asset isn't an EndValueClip.
void ZEffectBehaviour::CheckDestByEdit() {
  tl::PlayableDirector* director = _playableDirector.get();
  if (!director) return;
  const float d = static_cast<float>(director->time());
  if (d > 0) _curTime = d;
  tl::TimelineAsset* asset = director->playableAsset();
  if (!asset) return;
  for (const auto& output : asset->outputs()) {
    tl::TrackAsset* track = output.sourceObject;
    if (!track) continue;
    engine::Object* bound = director->GetGenericBinding(track);
    if (engine::Object::IsNull(bound)) continue;
    for (const auto& clip : track->GetClips()) {
      if (!Due(static_cast<float>(clip->end()), d)) continue;
      if (auto* destClip = dynamic_cast<EndValueClip*>(clip->asset.get())) destClip->ApplyEnd(bound, clip->end());
    }
  }
}

void ZEffectBehaviour::OnDestroy() {
  // Runs while the director subscription and the unit are still in place, so due end values are
  // applied before either is taken down.
  ClearClipGoStructs();
  Unsubscribe();
  // The local copy keeps the unit alive through both calls, even if one of them leads to the
  // member being reset.
  if (std::shared_ptr<ZEffectUnit> unit = _zEffectUnit) {
    unit->RemoveSingleReceiver();
    unit->Dispose();
    _zEffectUnit.reset();
  }
}

}  // namespace ZEffect
