/*
 * Plays the timeline on its own object and passes the signals of its marker track to one script
 * callback. OnEnable finds the director and receiver and indexes the markers, so it has to run
 * before the other methods have anything to act on. bindSignalReceiver then gives the receiver a
 * reaction for each signal, and a firing reaction calls whichever callback is stored at that
 * moment.
 */
#include "brask/effects/signal_helper.h"

#include "brask/effects/scripted_director.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace {

// Visits emitters in the order the track lists them and skips other marker kinds. A null timeline
// or a missing marker track means no visits.
template <class F>
void ForEachSignalEmitter(engine::TimelineAsset* timeline, F&& f) {
  engine::TrackAsset* markers = timeline ? timeline->markerTrack() : nullptr;
  if (!markers) return;
  for (const auto& m : markers->GetMarkers())
    if (auto* e = dynamic_cast<engine::SignalEmitter*>(m.get())) f(*e);
}

}  // namespace

void SignalHelper::OnEnable() {
  engine::GameObject* g = gameObject();
  _director = g->GetComponent<engine::PlayableDirector>();
  _signalReceiver = g->GetComponent<engine::SignalReceiver>();
  _markers.clear();
  engine::PlayableDirector* d = _director.get();
  engine::TimelineAsset* timeline = d ? d->playableAsset() : nullptr;
  if (!timeline) return;
  if (engine::Application::isPlaying()) ZExtend::Timeline::EnterScriptedMode(*d);
  ForEachSignalEmitter(timeline, [&](engine::SignalEmitter& e) {
    engine::Debug::Log(e.name());
    if (!e.asset) return;
    // emplace keeps the entry already there, so the first listed marker wins, not the earliest.
    // With one signal listed at 3 s and then at 1 s, JumpToMarker goes to 3 s.
    if (!_markers.emplace(e.asset->name(), &e).second)
      engine::Debug::LogWarning("SignalHelper: timeline '" + timeline->name() + "' has more than one marker of signal '" +
                                e.asset->name() + "'; the first is used");
  });
}

void SignalHelper::Play(Wexa::Brask::SignalReceiveCallback callback) {
  // Binding comes before playback so that a signal at the very start already has its reaction. An
  // empty callback leaves the earlier binding in place, and playback still starts.
  bindSignalReceiver(std::move(callback));
  _isPlaying = true;
  if (engine::PlayableDirector* d = _director.get()) d->Play();
}

void SignalHelper::bindSignalReceiver(Wexa::Brask::SignalReceiveCallback callback) {
  engine::PlayableDirector* d = _director.get();
  engine::TimelineAsset* timeline = d ? d->playableAsset() : nullptr;
  if (!callback || !timeline) return;
  engine::SignalReceiver* receiver = _signalReceiver.get();
  if (!receiver) {
    receiver = gameObject()->GetComponent<engine::SignalReceiver>();
    if (!receiver) receiver = gameObject()->AddComponent<engine::SignalReceiver>();
    _signalReceiver = receiver;
    if (!receiver) return;
  }
  _signalReceiveCallback = std::move(callback);
  // The receiver stores the reactions, so they may outlast this helper. They hold a handle and a
  // weak pointer and check both when fired, instead of keeping the signal alive or using a
  // dangling pointer.
  engine::Handle<SignalHelper> self(this);
  ForEachSignalEmitter(timeline, [&](engine::SignalEmitter& e) {
    std::shared_ptr<engine::SignalAsset> signal = e.asset;
    if (!signal) return;
    std::weak_ptr<engine::SignalAsset> weakSignal = signal;
    engine::SignalReaction reaction;
    reaction.Add([self, weakSignal] {
      SignalHelper* h = self.get();
      std::shared_ptr<engine::SignalAsset> fired = weakSignal.lock();
      if (!h || !fired) return;
      // The callback as it is when the signal fires: a later binding redirects every signal.
      if (Wexa::Brask::SignalReceiveCallback cb = h->_signalReceiveCallback)
        engine::SafeInvoke(h, "signal callback", [&] { cb(fired->name(), fired.get()); });
    });
    // Drops whatever reaction the receiver had for this signal, be it from an earlier binding or
    // from another marker with the same signal, before the new one is added.
    receiver->Remove(signal.get());
    receiver->AddReaction(signal, std::move(reaction));
  });
}

void SignalHelper::BindTrackObject(const std::string& trackName, engine::Object* target) {
  engine::PlayableDirector* d = _director.get();
  engine::TimelineAsset* timeline = d ? d->playableAsset() : nullptr;
  if (!timeline) return;
  for (const engine::PlayableBinding& out : timeline->outputs())
    if (out.streamName == trackName) d->SetGenericBinding(out.sourceObject, target);
}

void SignalHelper::JumpToSecond(double seconds) { ZExtend::Timeline::JumpAndEvaluate(_director.get(), seconds); }

void SignalHelper::JumpToMarker(const std::string& signalName) {
  auto it = _markers.find(signalName);
  engine::SignalEmitter* marker = it == _markers.end() ? nullptr : it->second.get();
  // An unknown name or a marker that no longer exists leaves the time unchanged.
  if (marker) JumpToSecond(marker->time);
}

void SignalHelper::Pause() {
  _isPlaying = false;
  ZExtend::Timeline::PauseAndEvaluate(_director.get());
}

void SignalHelper::Stop() {
  if (engine::PlayableDirector* d = _director.get()) d->Stop();
  _isPlaying = false;
}

void SignalHelper::OnDestroy() {
  _director.reset();
  _signalReceiver.reset();
  // Reactions may still sit in the receiver; without a callback they have nothing to call.
  _signalReceiveCallback.reset();
  _markers.clear();
  _isPlaying = false;
}
