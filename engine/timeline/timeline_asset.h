#pragma once
// Timeline assets: shared, mutable run-time objects. A timeline holds its output tracks in
// order and an optional marker track; a track holds clips (ordered by start, stable for equal
// starts) and markers (ordered by time); a clip places a clip asset on the track. The framework's
// tracks, clip assets and markers derive from the classes here and are made by name through the
// registry (timeline_registry.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/timeline/notification.h"
#include "engine/timeline/playable.h"

namespace engine {

class JsonFields;
class PlayableDirector;
class TimelineAsset;
class TrackAsset;

// What a clip asset supports; never read while playing, used to validate assets.
enum ClipCaps : uint32_t {
  ClipCapsNone = 0,
  ClipCapsLooping = 1,
  ClipCapsExtrapolation = 2,
  ClipCapsClipIn = 4,
  ClipCapsSpeedMultiplier = 8,
  ClipCapsBlending = 16,
  ClipCapsAll = 31,
};
// The capabilities of a clip asset that declares none of its own.
inline constexpr uint32_t kDefaultClipCaps = ClipCapsNone;

// An asset that makes one playable behaviour per graph build: the base of clip assets.
class PlayableAsset : public Object {
  BRASK_TYPE(PlayableAsset, "Engine", Object)
 public:
  // The behaviour of this clip in `graph` (owner: the director's object); nullptr for a playable
  // that does no work. Template behaviours are copied here, once per build.
  virtual std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph& graph, GameObject* owner);
  virtual uint32_t clipCaps() const { return kDefaultClipCaps; }
  // The asset's natural length, used for clips that give no duration; 0 when it has none.
  virtual double duration() const { return 0; }
  // Reads the kind's own fields from its JSON object; false with the reason recorded in `in`.
  virtual bool Read(JsonFields& in);
  // Runs once the whole timeline has loaded (seeds drawn at load time and the like).
  virtual void OnLoaded() {}
};

// One clip on a track: times in seconds, local time = director time - start.
class TimelineClip {
 public:
  double start = 0;
  double duration = 0;
  double blendInDuration = 0;
  double blendOutDuration = 0;
  std::string displayName;
  std::shared_ptr<PlayableAsset> asset;

  double end() const { return start + duration; }
  TrackAsset* GetParentTrack() const { return track_; }
  uint32_t clipCaps() const { return asset ? asset->clipCaps() : kDefaultClipCaps; }
  // The clip's weight at local time `t`: 0 outside [0, duration], linear ramps over the blends,
  // their product where both apply.
  float EvaluateWeight(double t) const {
    if (!(t >= 0) || t > duration) return 0;
    return blendInDuration > 0 || blendOutDuration > 0 ? BlendWeight(t) : 1.f;  // no call without blends
  }

 private:
  float BlendWeight(double t) const;
  friend class TrackAsset;
  TrackAsset* track_ = nullptr;
};

// A point on a track (or on the timeline's marker track): name, time, owning track.
class Marker : public Object {
  BRASK_TYPE(Marker, "Engine", Object)
 public:
  double time = 0;
  TrackAsset* parent() const { return track_; }
  // Reads the kind's own fields from its JSON object; false with the reason recorded in `in`.
  virtual bool Read(JsonFields& in);

 private:
  friend class TrackAsset;
  TrackAsset* track_ = nullptr;
};

// A named asset that signal emitters send; reactions key on its identity.
class SignalAsset : public Object {
  BRASK_TYPE(SignalAsset, "Engine", Object)
 public:
  static std::shared_ptr<SignalAsset> Create(const std::string& name);
  // The live signal asset of that name, or a new one: what timeline files name by text.
  static std::shared_ptr<SignalAsset> Named(const std::string& name);
};

// A marker that sends its signal asset to the receivers of its target.
class SignalEmitter : public Marker, public INotification {
  BRASK_TYPE(SignalEmitter, "Engine", Marker)
 public:
  std::shared_ptr<SignalAsset> asset;
  bool emitOnce = false;
  bool emitInEditor = true;
  uint32_t flags() const override;
  bool Read(JsonFields& in) override;
};

// What a track binds to; the binders of the framework check it.
enum class BindingKind { None, Object, Transform, Component, Director, Receiver };

// A stream of a timeline: its name and its source track.
struct PlayableBinding {
  std::string streamName;
  TrackAsset* sourceObject = nullptr;
};

class TrackAsset : public PlayableAsset {
  BRASK_TYPE(TrackAsset, "Engine", PlayableAsset)
 public:
  // The registered kind name ("Activation", "Signal", ...); set by the registry and the builder.
  const std::string& kind() const { return kind_; }
  void set_kind(std::string k) { kind_ = std::move(k); }
  BindingKind bindingKind = BindingKind::Object;
  std::string bindingType;  // the component kind for BindingKind::Component

  TimelineAsset* timelineAsset() const { return timeline_; }
  // Clips in track order: by start, stable for equal starts.
  const std::vector<std::unique_ptr<TimelineClip>>& GetClips() const { return clips_; }
  TimelineClip& CreateClip(std::shared_ptr<PlayableAsset> asset, double start, double duration,
                           std::string displayName = "");
  // Markers in time order, stable for equal times.
  const std::vector<std::shared_ptr<Marker>>& GetMarkers() const { return markers_; }
  Marker& AddMarker(std::shared_ptr<Marker> m);
  // Where two blending clips overlap and neither gives a blend there, the overlap becomes the
  // later clip's blend-in and the earlier clip's blend-out (weights then sum to 1).
  void BlendOverlaps();

  // The mixer of this track in `graph`, with one input per clip; nullptr for a mixer that does
  // no work.
  virtual std::shared_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph& graph, GameObject* owner, int inputCount);
  // The clip asset kind of a clip that names none in the timeline file ("" when it must name one).
  virtual std::string defaultClipKind() const { return ""; }
  // Runs for every clip made on this track; a track may name its clips here (a name given by the
  // caller or the file is already set; clips left unnamed take their asset kind).
  virtual void OnCreateClip(TimelineClip& /*clip*/) {}

 private:
  friend class TimelineAsset;
  std::string kind_;
  TimelineAsset* timeline_ = nullptr;
  std::vector<std::unique_ptr<TimelineClip>> clips_;
  std::vector<std::shared_ptr<Marker>> markers_;
};

class TimelineAsset : public PlayableAsset {
  BRASK_TYPE(TimelineAsset, "Engine", PlayableAsset)
 public:
  enum class DurationMode { BasedOnClips, FixedLength };
  DurationMode durationMode = DurationMode::BasedOnClips;
  double fixedDuration = 0;
  double frameRate = 60;

  // Fixed, or the latest clip end or marker time.
  double duration() const override;

  // Output tracks in order; each is its own stream, named by the track's name.
  int outputTrackCount() const { return static_cast<int>(tracks_.size()); }
  TrackAsset* GetOutputTrack(int i) const;
  const std::vector<std::shared_ptr<TrackAsset>>& GetOutputTracks() const { return tracks_; }
  std::vector<PlayableBinding> outputs() const;
  TrackAsset& AddTrack(std::shared_ptr<TrackAsset> track, std::string name);
  // The marker track: not an output; its markers notify the receivers on the director's object.
  TrackAsset* markerTrack() const { return markerTrack_.get(); }
  TrackAsset& CreateMarkerTrack();

  // Checks what the load also checks: times, limits and overlaps of clips without blending.
  bool Validate(std::string* error) const;

  // Directors whose graph plays this asset; told when it is destroyed.
  void AddUser(PlayableDirector* d);
  void RemoveUser(PlayableDirector* d);

 protected:
  void OnDestroyImmediate() override;

 private:
  std::vector<std::shared_ptr<TrackAsset>> tracks_;
  std::shared_ptr<TrackAsset> markerTrack_;
  std::vector<Handle<PlayableDirector>> users_;
};

// Limits of a timeline (load and Validate refuse more).
inline constexpr int kMaxTimelineTracks = 1000;
inline constexpr int kMaxTimelineClips = 10000;    // over all tracks
inline constexpr int kMaxTimelineMarkers = 10000;  // over all tracks and the marker track
inline constexpr double kMaxTimelineTime = 1e7;    // seconds; any start, end or marker time
inline constexpr int kMaxNestedTimelines = 8;      // timelines embedded in clip fields

}  // namespace engine
