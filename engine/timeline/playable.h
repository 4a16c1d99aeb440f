#pragma once
// The run-time side of a timeline: a graph of playables built by a director from its timeline
// asset. One root playable (the timeline), one mixer per output track, one input per clip.
// Behaviours are what tracks and clip assets create; the graph calls them.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class PlayableDirector;
class PlayableGraph;
class Playable;
class TimelineClip;
class TrackAsset;

enum class PlayState { Paused = 0, Playing = 1 };
// Playback: the director's own advance. Evaluate: a manual evaluation (PlayableDirector::Evaluate).
enum class EvaluationType { Evaluate = 0, Playback = 1 };

// What a behaviour callback learns about the evaluation it runs in.
struct FrameData {
  double deltaTime = 0;       // the game delta of this advance, before speed (0 at the first evaluation)
  double effectiveSpeed = 1;  // the product of the speeds from the root down to the playable
  float weight = 1;           // the playable's input weight in its mixer (1 for mixers)
  EvaluationType evaluationType = EvaluationType::Playback;
  // In OnBehaviourPause: Playing when the director was paused (the graph goes on later),
  // Paused when the clip was left or the graph is being torn down. Elsewhere: the graph's state.
  PlayState effectivePlayState = PlayState::Playing;
  uint64_t frameId = 0;       // counts the graph's evaluations
};

// The callbacks of one playable. The framework's clip behaviours and mixers derive from this.
// A callback that throws is reported once and its playable gets no further callbacks.
class PlayableBehaviour {
 public:
  virtual ~PlayableBehaviour() = default;
  // Once per graph, before the first PrepareFrame / during the tear-down.
  virtual void OnGraphStart(Playable& /*playable*/) {}
  virtual void OnGraphStop(Playable& /*playable*/) {}
  // When the graph is built / torn down.
  virtual void OnPlayableCreate(Playable& /*playable*/) {}
  virtual void OnPlayableDestroy(Playable& /*playable*/) {}
  // A clip becomes active (or the director resumes with it active) / becomes inactive, the
  // director pauses, or the graph is torn down.
  virtual void OnBehaviourPlay(Playable& /*playable*/, const FrameData& /*info*/) {}
  virtual void OnBehaviourPause(Playable& /*playable*/, const FrameData& /*info*/) {}
  // Every evaluation while active: prepare top-down, then process.
  // The default body marks the playable as preparing nothing, and the director stops calling it
  // (so an override must not call it).
  virtual void PrepareFrame(Playable& playable, const FrameData& info);
  // `playerData` is the track's binding read just before the call (nullptr when unbound or
  // destroyed); nothing holds it for the call, so a behaviour that may destroy it (or run code
  // that does) reads it again through a Handle afterwards. Never keep the pointer across frames.
  virtual void ProcessFrame(Playable& /*playable*/, const FrameData& /*info*/, Object* /*playerData*/) {}
};

// A node of a graph. Valid for the life of its graph; IsValid() turns false at the tear-down.
class Playable {
 public:
  enum class Kind : uint8_t { Root, Mixer, Clip };

  bool IsValid() const;
  Kind kind() const { return kind_; }
  PlayableGraph& GetGraph() const { return *graph_; }

  // Root: the director's time (writing it writes the director's time). Clip: the local time,
  // director time - clip start. Mixer: the director's time.
  double GetTime() const { return kind_ == Kind::Clip ? time_ : DirectorTime(); }
  void SetTime(double t);
  // The local time of the previous evaluation of this playable (a time write leaves it alone).
  double GetPreviousTime() const { return previousTime_; }
  double GetDuration() const;
  double GetSpeed() const { return speed_; }
  void SetSpeed(double s) { speed_ = s; }
  PlayState GetPlayState() const;

  int GetInputCount() const { return static_cast<int>(inputs_.size()); }
  Playable* GetInput(int i) const;
  float GetInputWeight(int i) const;
  Playable* GetOutput() const { return output_; }

  PlayableBehaviour* GetBehaviour() const { return behaviour_.get(); }
  template <class T>
  T* GetBehaviour() const { return dynamic_cast<T*>(behaviour_.get()); }
  // True once a callback of this playable threw: it gets no further callbacks.
  bool skipped() const { return skipped_; }
  // The clip of a clip playable and the track of a mixer or clip playable (nullptr otherwise).
  TimelineClip* clip() const { return clip_; }
  TrackAsset* track() const { return track_; }

 private:
  friend class PlayableGraph;
  friend class PlayableDirector;
  friend class PlayableBehaviour;
  friend struct PlayableCalls;
  double DirectorTime() const;
  // What every evaluation reads first, then the structure.
  std::shared_ptr<PlayableBehaviour> behaviour_;
  TimelineClip* clip_ = nullptr;
  double time_ = 0;          // local time of clips; unused (0) by root and mixers
  double previousTime_ = 0;
  double speed_ = 1;
  float weight_ = 1;         // its input weight in its output (clips: set by each evaluation)
  Kind kind_ = Kind::Root;
  bool active_ = false;      // clips: inside their range at the last evaluation
  bool want_ = false;        // clips: inside their range at this evaluation
  bool played_ = false;      // clips: OnBehaviourPlay came after the last OnBehaviourPause
  bool skipped_ = false;     // a callback threw: no more callbacks
  bool created_ = false;     // OnPlayableCreate ran
  bool noPrepare_ = false;   // its behaviour's PrepareFrame is the default
  uint32_t clipCount_ = 0;   // mixers: how many clips (its inputs) its output holds
  PlayableGraph* graph_ = nullptr;
  TrackAsset* track_ = nullptr;
  Playable* output_ = nullptr;
  std::vector<Playable*> inputs_;
};

// A director's graph. Built by Play (or Pause/Evaluate on a stopped director), torn down by
// Stop, by the director's or its object's destruction and by the asset's destruction.
class PlayableGraph {
 public:
  bool IsValid() const { return !tornDown_; }
  bool IsPlaying() const { return !tornDown_ && playing_; }
  int GetRootPlayableCount() const { return IsValid() ? 1 : 0; }
  Playable* GetRootPlayable(int i) const;
  // The director playing this graph, which also resolves template references; nullptr once gone.
  PlayableDirector* GetResolver() const;
  // The mixer playable of output `i` (asset order).
  int GetOutputCount() const { return static_cast<int>(mixers_.size()); }
  Playable* GetOutputMixer(int i) const;
  uint64_t frameCount() const { return frameId_; }

 private:
  friend class PlayableDirector;
  friend class Playable;
  Handle<PlayableDirector> director_;
  PlayableDirector* rawDirector_ = nullptr;  // for the root's time while the director lives
  // The root, the mixers (asset order), then the clips (each output's together, in track order).
  // One block, reserved whole at build (the nodes are addressed by pointer and never added after),
  // so an evaluation walks adjacent nodes, and the clips without the others.
  std::vector<Playable> nodes_;
  size_t firstClip_ = 0;
  Playable* root_ = nullptr;
  std::vector<Playable*> mixers_;
  bool tornDown_ = false;
  bool playing_ = false;
  bool started_ = false;  // OnGraphStart ran
  // No mixer and no active clip has a PrepareFrame to call, as of the last prepare pass. Behaviours
  // are fixed at build, a default prepare or a skipped playable stays so, and clips become active
  // only in an evaluation that runs the pass after: a frame where no clip enters or leaves may
  // skip it while this holds.
  bool quietPrepare_ = false;
  uint64_t frameId_ = 0;
};

}  // namespace engine
