/*
 * Holds the run-time data of a timeline: clips and markers are inserted in sorted order into
 * tracks, and tracks are appended to the timeline. BlendOverlaps and Validate walk the clips in
 * one pass and rely on that order. Parents own their children through smart pointers, while the
 * links back to track and timeline are raw. Directors register as users, so destroying the asset
 * can notify them.
 */
#include "engine/timeline/timeline_asset.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_registry.h"

namespace engine {

std::shared_ptr<PlayableBehaviour> PlayableAsset::CreatePlayable(PlayableGraph&, GameObject*) { return nullptr; }
bool PlayableAsset::Read(JsonFields&) { return true; }
bool Marker::Read(JsonFields&) { return true; }

// With duration 4, blend-in 3 and blend-out 3, t = 2 lies in both ramps: 2/3 * (4 - 2)/3 gives
// about 0.44. The > 0 tests also keep a missing blend from dividing by zero.
float TimelineClip::BlendWeight(double t) const {
  double w = 1;
  if (blendInDuration > 0 && t < blendInDuration) w *= t / blendInDuration;
  if (blendOutDuration > 0 && t > duration - blendOutDuration) w *= (duration - t) / blendOutDuration;
  return static_cast<float>(std::clamp(w, 0.0, 1.0));
}

// --- signal assets ---------------------------------------------------------------------------

std::shared_ptr<SignalAsset> SignalAsset::Create(const std::string& name) {
  auto s = MakeObject<SignalAsset>();
  s->set_name(name);
  return s;
}

std::shared_ptr<SignalAsset> SignalAsset::Named(const std::string& name) {
  static std::mutex mu;
  // Weak pointers, so the table does not keep an asset alive once its last user is gone. The mutex
  // guards both lookup and insertion.
  static std::unordered_map<std::string, std::weak_ptr<SignalAsset>> live;
  std::lock_guard lk(mu);
  if (live.size() > 256)  // drop the names whose assets are gone
    for (auto it = live.begin(); it != live.end();) it = it->second.expired() ? live.erase(it) : std::next(it);
  auto& slot = live[name];
  // An asset that is destroyed but still referenced is not handed out again; a new one takes over
  // its slot.
  if (auto s = slot.lock(); s && !s->destroyed()) return s;
  auto s = Create(name);
  slot = s;
  return s;
}

uint32_t SignalEmitter::flags() const {
  uint32_t f = 0;
  if (emitOnce) f |= TriggerOnce;
  if (emitInEditor) f |= TriggerInEditMode;
  return f;
}

// {"signal": "final", "emitOnce": false, "emitInEditor": true}
bool SignalEmitter::Read(JsonFields& in) {
  std::string signal;
  if (!in.Text("signal", signal) || !in.Bool("emitOnce", emitOnce) || !in.Bool("emitInEditor", emitInEditor))
    return false;
  // Emitters that name the same signal share one asset, which lets a receiver's reaction match by
  // identity across timelines.
  if (!signal.empty()) asset = SignalAsset::Named(signal);
  return true;
}

// --- tracks ----------------------------------------------------------------------------------

std::shared_ptr<PlayableBehaviour> TrackAsset::CreateTrackMixer(PlayableGraph&, GameObject*, int) { return nullptr; }

TimelineClip& TrackAsset::CreateClip(std::shared_ptr<PlayableAsset> asset, double start, double duration,
                                     std::string displayName) {
  auto c = std::make_unique<TimelineClip>();
  c->start = start;
  c->duration = duration;
  c->displayName = std::move(displayName);
  c->asset = std::move(asset);
  c->track_ = this;
  // The hook runs with the parent track set but before the clip is in the list. The insert
  // position comes from the start argument, so a hook that changed the clip's start would break
  // the order.
  OnCreateClip(*c);
  // upper_bound lands after equal starts: adding 2 to 0, 2, 2, 5 inserts at index 3.
  auto at = std::upper_bound(clips_.begin(), clips_.end(), start, [](double s, const auto& x) { return s < x->start; });
  return **clips_.insert(at, std::move(c));
}

Marker& TrackAsset::AddMarker(std::shared_ptr<Marker> m) {
  m->track_ = this;
  double t = m->time;
  // Sorted once, on insertion; changing a marker's time later does not move it.
  auto at = std::upper_bound(markers_.begin(), markers_.end(), t, [](double s, const auto& x) { return s < x->time; });
  return **markers_.insert(at, std::move(m));
}

void TrackAsset::BlendOverlaps() {
  for (size_t i = 1; i < clips_.size(); ++i) {
    TimelineClip& a = *clips_[i - 1];
    TimelineClip& b = *clips_[i];
    // Clips 0 to 3 and 2 to 5 overlap by min(3, 5) - 2 = 1, so both blends become 1. A later clip
    // that ends before the earlier one is left alone by the end test below.
    double overlap = std::min(a.end(), b.end()) - b.start;
    if (!(overlap > 0) || !(a.clipCaps() & ClipCapsBlending) || !(b.clipCaps() & ClipCapsBlending)) continue;
    if (a.blendOutDuration == 0 && b.blendInDuration == 0 && a.end() <= b.end()) {
      a.blendOutDuration = overlap;
      b.blendInDuration = overlap;
    }
  }
}

// --- timelines -------------------------------------------------------------------------------

double TimelineAsset::duration() const {
  if (durationMode == DurationMode::FixedLength) return fixedDuration;
  // Starting from 0 gives an empty timeline length 0. A marker can extend the length: last clip
  // end 4 and a marker at 6 give 6.
  double d = 0;
  auto cover = [&](const TrackAsset& t) {
    for (auto& c : t.GetClips()) d = std::max(d, c->end());
    for (auto& m : t.GetMarkers()) d = std::max(d, m->time);
  };
  for (auto& t : tracks_) cover(*t);
  if (markerTrack_) cover(*markerTrack_);
  return d;
}

TrackAsset* TimelineAsset::GetOutputTrack(int i) const {
  return i >= 0 && i < outputTrackCount() ? tracks_[static_cast<size_t>(i)].get() : nullptr;
}

std::vector<PlayableBinding> TimelineAsset::outputs() const {
  std::vector<PlayableBinding> out;
  out.reserve(tracks_.size());
  for (auto& t : tracks_) out.push_back({t->name(), t.get()});
  return out;
}

TrackAsset& TimelineAsset::AddTrack(std::shared_ptr<TrackAsset> track, std::string name) {
  track->set_name(std::move(name));
  track->timeline_ = this;
  tracks_.push_back(std::move(track));
  return *tracks_.back();
}

TrackAsset& TimelineAsset::CreateMarkerTrack() {
  // Made once and kept outside tracks_, so it does not show up in outputs or count towards the
  // track limit.
  if (!markerTrack_) {
    markerTrack_ = MakeObject<TrackAsset>();
    markerTrack_->set_kind("Markers");
    markerTrack_->set_name("Markers");
    markerTrack_->bindingKind = BindingKind::None;
    markerTrack_->timeline_ = this;
  }
  return *markerTrack_;
}

namespace {

bool TimeOk(double t) { return std::isfinite(t) && t >= 0 && t <= kMaxTimelineTime; }

bool Refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool TimelineAsset::Validate(std::string* error) const {
  const std::string self = "timeline '" + name() + "'";
  if (durationMode == DurationMode::FixedLength && !TimeOk(fixedDuration))
    return Refuse(error, self + ": the duration must be a finite number from 0 to 1e7");
  if (!(std::isfinite(frameRate) && frameRate > 0 && frameRate <= 1000))
    return Refuse(error, self + ": the frame rate must be above 0 and at most 1000");
  if (outputTrackCount() > kMaxTimelineTracks)
    return Refuse(error, self + ": more than " + std::to_string(kMaxTimelineTracks) + " tracks");
  size_t clips = 0, markers = markerTrack_ ? markerTrack_->GetMarkers().size() : 0;
  auto checkMarkers = [&](const TrackAsset& t) {
    for (auto& m : t.GetMarkers())
      if (!TimeOk(m->time))
        return Refuse(error, self + " track '" + t.name() + "' marker '" + m->name() + "': the time must be a finite number from 0 to 1e7");
    return true;
  };
  if (markerTrack_ && !checkMarkers(*markerTrack_)) return false;
  for (auto& t : tracks_) {
    const std::string where = self + " track '" + t->name() + "'";
    // Clip and marker totals run across all tracks, so a limit can be hit by many small tracks
    // together.
    clips += t->GetClips().size();
    markers += t->GetMarkers().size();
    if (clips > static_cast<size_t>(kMaxTimelineClips))
      return Refuse(error, self + ": more than " + std::to_string(kMaxTimelineClips) + " clips");
    if (markers > static_cast<size_t>(kMaxTimelineMarkers))
      return Refuse(error, self + ": more than " + std::to_string(kMaxTimelineMarkers) + " markers");
    if (!checkMarkers(*t)) return false;
    // Comparing with the previous clip alone is not enough: with clips 0 to 10, 1 to 2 and 5 to 6,
    // the third overlaps the first, not the second.
    const TimelineClip* reach = nullptr;  // the clip that ends last so far
    for (auto& c : t->GetClips()) {
      const std::string clip = where + " clip '" + c->displayName + "'";
      // The end is checked too, since a start and a duration of 6e6 each pass alone but sum to
      // 1.2e7.
      if (!TimeOk(c->start) || !TimeOk(c->duration) || !TimeOk(c->end()))
        return Refuse(error, clip + ": start and duration must be finite numbers from 0 to 1e7");
      if (!(std::isfinite(c->blendInDuration) && std::isfinite(c->blendOutDuration) && c->blendInDuration >= 0 &&
            c->blendOutDuration >= 0 && c->blendInDuration <= c->duration && c->blendOutDuration <= c->duration))
        return Refuse(error, clip + ": blends must be finite, from 0 to the clip's duration");
      if (c->duration == 0) continue;  // takes no time: overlaps nothing
      // Strictly less, so a clip may start exactly where another ends.
      if (reach && c->start < reach->end()) {
        bool blend = (c->clipCaps() & ClipCapsBlending) && (reach->clipCaps() & ClipCapsBlending);
        if (!blend)
          return Refuse(error, clip + " overlaps clip '" + reach->displayName + "' and the clips do not blend");
      }
      if (!reach || c->end() > reach->end()) reach = c.get();
    }
  }
  return true;
}

void TimelineAsset::AddUser(PlayableDirector* d) {
  for (auto& u : users_)
    if (u.get() == d) return;
  // Handles of dead directors are swept here, which keeps the list from growing with them.
  users_.erase(std::remove_if(users_.begin(), users_.end(), [](auto& u) { return !u.alive(); }), users_.end());
  users_.emplace_back(d);
}

void TimelineAsset::RemoveUser(PlayableDirector* d) {
  users_.erase(std::remove_if(users_.begin(), users_.end(), [d](auto& u) { return !u.alive() || u.get() == d; }),
               users_.end());
}

void TimelineAsset::OnDestroyImmediate() {
  MarkDestroyed();
  // The list is moved out first, so a director that calls RemoveUser while being told cannot
  // invalidate this loop. Locking each handle skips directors that are already gone.
  auto users = std::move(users_);
  users_.clear();
  for (auto& u : users)
    if (auto d = u.lock()) d->AssetDestroyed();
}

}  // namespace engine
