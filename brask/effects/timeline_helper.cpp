/*
 * Plays a timeline up to a chosen second, frame or named marker, then pauses there and reports the
 * arrival. The Play methods only set the target and start the director; FixedUpdate watches the
 * time, moves it onto the target, pauses and runs the callbacks. OnEnable must come first, since
 * it caches the director, duration, frame time and markers the others use.
 */
#include "brask/effects/timeline_helper.h"

#include <algorithm>

#include "brask/effects/scripted_director.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

using ZExtend::Timeline::DestinationMarker;

void TimelineHelper::OnEnable() {
  _director = gameObject()->GetComponent<engine::PlayableDirector>();
  // Markers of a timeline seen before must not answer for this one.
  _destMarkers.clear();
  engine::PlayableDirector* d = _director.get();
  engine::TimelineAsset* timeline = d ? d->playableAsset() : nullptr;
  if (!timeline) return;
  _duration = d->duration();
  // The length of one frame in seconds: JumpToFrame multiplies by it, and FixedUpdate uses it as
  // the margin for arriving.
  _frameTime = static_cast<float>(1 / timeline->frameRate);
  if (engine::Application::isPlaying()) ZExtend::Timeline::EnterScriptedMode(*d);
  engine::TrackAsset* markers = timeline->markerTrack();
  if (!markers) return;
  for (const auto& m : markers->GetMarkers()) {
    auto* dest = dynamic_cast<DestinationMarker*>(m.get());
    if (!dest) continue;
    // One marker per name: the earliest stays.
    if (!_destMarkers.emplace(dest->name(), dest).second)
      engine::Debug::LogWarning("TimelineHelper: timeline '" + timeline->name() + "' has more than one destination marker named '" +
                                dest->name() + "'; the first is used");
  }
}

void TimelineHelper::Play() {
  engine::PlayableDirector* d = _director.get();
  PlayToSecond(d ? d->duration() : 0);
}

// The callback is kept after it runs, so later plays that reach the end call it again until
// another replaces it.
void TimelineHelper::Play(Wexa::Brask::Action endCallback) {
  Play();
  _endCallback = std::move(endCallback);
}

void TimelineHelper::PlayToSecond(double seconds) {
  _isPlaying = true;
  _targetTime = seconds;
  if (engine::PlayableDirector* d = _director.get()) d->Play();
}

void TimelineHelper::PlayToFrame(int32_t frame) {
  engine::PlayableDirector* d = _director.get();
  engine::TimelineAsset* timeline = d ? d->playableAsset() : nullptr;
  // Frame 45 at 30 frames a second becomes 1.5 s.
  PlayToSecond(timeline ? static_cast<float>(frame) / static_cast<float>(timeline->frameRate) : 0.0f);
}

void TimelineHelper::PlayToMarker(const std::string& markerName) {
  // This compares with the marker last reached or jumped to, not the one being played to. The same
  // name is refused until another marker takes its place or Stop clears it.
  if (_lastTargetMarkerName && *_lastTargetMarkerName == markerName) {
    engine::Debug::LogWarning("Repeat Play, cur[" + *_lastTargetMarkerName + "], want[" + markerName + "]");
    return;
  }
  auto it = _destMarkers.find(markerName);
  DestinationMarker* marker = it == _destMarkers.end() ? nullptr : it->second.get();
  if (!marker) return;
  _targetMarkerName = markerName;
  PlayToSecond(marker->time);
}

void TimelineHelper::JumpToSecond(double seconds) { ZExtend::Timeline::JumpAndEvaluate(_director.get(), seconds); }

void TimelineHelper::JumpToFrame(int32_t frame) { JumpToSecond(_frameTime * static_cast<float>(frame)); }

void TimelineHelper::JumpToMarker(const std::string& markerName) {
  auto it = _destMarkers.find(markerName);
  DestinationMarker* marker = it == _destMarkers.end() ? nullptr : it->second.get();
  if (!marker) return;
  JumpToSecond(marker->time);
  // A jump counts as an arrival, so PlayToMarker with this name is refused right afterwards.
  // Unknown markers return earlier and leave the record alone.
  _lastTargetMarkerName = markerName;
}

void TimelineHelper::Pause() {
  _isPlaying = false;
  ZExtend::Timeline::PauseAndEvaluate(_director.get());
}

void TimelineHelper::Stop() {
  if (engine::PlayableDirector* d = _director.get()) d->Stop();
  _targetTime = 0;
  _isPlaying = false;
  _targetMarkerName.reset();
  _lastTargetMarkerName.reset();
}

std::vector<std::string> TimelineHelper::GetAllDestinationMarker() const {
  std::vector<std::pair<double, std::string>> byTime;
  for (const auto& [name, marker] : _destMarkers)
    if (DestinationMarker* m = marker.get()) byTime.emplace_back(m->time, name);
  // The map yields names in alphabetical order, and the stable sort keeps that order for equal
  // times: a at 2 s, b at 1 s and c at 1 s come out as b, c, a.
  std::stable_sort(byTime.begin(), byTime.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [time, name] : byTime) out.push_back(name);
  return out;
}

void TimelineHelper::FixedUpdate() {
  engine::PlayableDirector* d = _director.get();
  // Arrival counts from one frame before the target: with a frame time of 0.04 and a target of
  // 2.0, from about 1.96 on.
  if (!d || !_isPlaying || d->time() < _targetTime - _frameTime) return;
  // Puts the director exactly on the target, before Pause evaluates at that time.
  d->set_time(_targetTime);
  Pause();
  // As they are now: the callbacks may start another play.
  const double target = _targetTime, duration = _duration;
  if (_targetMarkerName) {
    // The name is copied and the target cleared before the callback runs. The callback may call
    // PlayToMarker, and clearing afterwards would wipe the new target.
    const std::string name = *_targetMarkerName;
    _lastTargetMarkerName = name;
    _targetMarkerName.reset();
    if (Wexa::Brask::ActionString cb = _receiverCallback) engine::SafeInvoke(this, "marker callback", [&] { cb(name); });
  }
  // A marker at or past the end triggers both callbacks, the marker's first.
  if (target >= duration)
    if (Wexa::Brask::Action cb = _endCallback) engine::SafeInvoke(this, "end callback", [&] { cb(); });
}

void TimelineHelper::OnDestroy() {
  _director.reset();
  _receiverCallback.reset();
  _endCallback.reset();
  _destMarkers.clear();
  _isPlaying = false;
  _targetTime = 0;
  _targetMarkerName.reset();
  _lastTargetMarkerName.reset();
}
