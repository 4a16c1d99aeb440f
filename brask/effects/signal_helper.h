#pragma once
// Plays the director on the same object with the script receiving the signals of its timeline's
// marker track, binds track outputs to objects and jumps to signal markers.
#include <map>
#include <string>

#include "brask/effects/z_effect_unit.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/signal_receiver.h"

class SignalHelper : public engine::MonoBehaviour {
  BRASK_TYPE(SignalHelper, "", engine::MonoBehaviour)
 public:
  void Play(Wexa::Brask::SignalReceiveCallback callback);
  // Every signal of the marker track goes to `callback` (read when the signal fires).
  void bindSignalReceiver(Wexa::Brask::SignalReceiveCallback callback);
  void BindSignalReceiver(Wexa::Brask::SignalReceiveCallback callback) { bindSignalReceiver(std::move(callback)); }
  // Binds every output named `trackName` to `target`.
  void BindTrackObject(const std::string& trackName, engine::Object* target);
  void JumpToSecond(double seconds);
  void JumpToMarker(const std::string& signalName);
  void Pause();
  void Stop();
  bool IsPlaying() const { return _isPlaying; }

  void OnEnable() override;
  void OnDestroy() override;

 private:
  bool _isPlaying = false;
  engine::Handle<engine::PlayableDirector> _director;
  engine::Handle<engine::SignalReceiver> _signalReceiver;
  Wexa::Brask::SignalReceiveCallback _signalReceiveCallback;
  // The signal emitters of the marker track by their signal asset's name.
  std::map<std::string, engine::Handle<engine::SignalEmitter>> _markers;
};
