#pragma once
// Plays the director on the same object to a time, a frame or a named destination marker and
// pauses it there, telling the script once on arrival. Arrival is checked in the fixed step, with
// a tolerance of one timeline frame.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brask/core/delegates.h"
#include "brask/effects/jump_marker.h"
#include "engine/timeline/playable_director.h"

class TimelineHelper : public engine::MonoBehaviour {
  BRASK_TYPE(TimelineHelper, "", engine::MonoBehaviour)
 public:
  // To the director's duration; the second form also stores the end callback.
  void Play();
  void Play(Wexa::Brask::Action endCallback);
  void PlayToSecond(double seconds);
  void PlayToFrame(int32_t frame);
  void PlayToMarker(const std::string& markerName);
  void JumpToSecond(double seconds);
  void JumpToFrame(int32_t frame);
  void JumpToMarker(const std::string& markerName);
  void Pause();
  void Stop();
  // The helper's own flag: a play to a target is under way.
  bool IsPlaying() const { return _isPlaying; }
  void SetReceiver(Wexa::Brask::ActionString receiver) { _receiverCallback = std::move(receiver); }
  // The destination markers' names by marker time.
  std::vector<std::string> GetAllDestinationMarker() const;

  void OnEnable() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  engine::Handle<engine::PlayableDirector> _director;
  std::map<std::string, engine::Handle<ZExtend::Timeline::DestinationMarker>> _destMarkers;
  double _duration = 0;
  float _frameTime = 0.02f;
  double _targetTime = 0;
  bool _isPlaying = false;
  std::optional<std::string> _targetMarkerName;
  std::optional<std::string> _lastTargetMarkerName;
  Wexa::Brask::ActionString _receiverCallback;
  Wexa::Brask::Action _endCallback;
};
