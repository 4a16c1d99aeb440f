#pragma once
// The timeline director: a component that plays a timeline asset. Play builds a graph (the first
// evaluation runs in the next director step); each director step (engine frame stage 5) advances
// playing directors on game time and evaluates them. Every member is safe on a destroyed director.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/delegate.h"
#include "engine/timeline/playable.h"
#include "engine/timeline/timeline_asset.h"

namespace engine {

struct DirectorStep;

enum class DirectorWrapMode { Hold = 0, Loop = 1, None = 2 };
// Only game time (the scaled frame delta) is used.
enum class DirectorUpdateMode { GameTime = 1 };

class PlayableDirector : public MonoBehaviour {
  BRASK_TYPE(PlayableDirector, "Engine", MonoBehaviour)
 public:
  using DirectorEvent = MulticastDelegate<void(PlayableDirector*)>;

  PlayableDirector();
  ~PlayableDirector() override;

  TimelineAsset* playableAsset() const;
  // Setting another asset tears the current graph down first; the director is then stopped.
  void set_playableAsset(std::shared_ptr<TimelineAsset> asset);

  // Seconds, 64-bit. A write is visible at once and is kept for the next Play when stopped.
  double time() const { return time_; }
  void set_time(double t);
  double duration() const;
  // Playing or paused; a stopped director reads paused.
  PlayState state() const;
  DirectorWrapMode extrapolationMode() const { return wrapMode_; }
  void set_extrapolationMode(DirectorWrapMode m) { wrapMode_ = m; }
  bool playOnAwake = true;
  DirectorUpdateMode timeUpdateMode = DirectorUpdateMode::GameTime;

  // Stopped: builds a new graph at the current time. Paused: goes on. Playing: nothing.
  void Play();
  // Keeps the graph and the time; builds the graph (not playing) when there is none.
  void Pause();
  // Paused: plays on (behaviour play to the active clips). Without a graph: as Play.
  void Resume();
  // Tears the graph down (see the order in docs/timeline.md), sets the time to 0, raises stopped.
  void Stop();
  // One manual evaluation at the current time, in any state; builds the graph when there is none.
  void Evaluate();

  // Raised on every change to playing (Play, Resume) and at the end of a tear-down.
  DirectorEvent played;
  DirectorEvent stopped;

  // Bindings, keyed by the output's source track; kept across Stop and Play and asset changes.
  void SetGenericBinding(const Object* track, Object* value);
  Object* GetGenericBinding(const Object* track) const;
  void ClearGenericBinding(const Object* track);

  // Template references: a per-director name -> object table clip assets resolve at build.
  void SetReferenceValue(const std::string& name, Object* value);
  Object* GetReferenceValue(const std::string& name, bool* idValid = nullptr) const;
  void ClearReferenceValue(const std::string& name);

  // The graph while one exists (playing or paused), else nullptr.
  PlayableGraph* playableGraph() const { return graph_ && graph_->IsValid() ? graph_.get() : nullptr; }

  // Advances every playing director of the current engine by `deltaTime` game seconds; the
  // engine's timeline stage calls it. Public for hosts that step timelines by hand.
  static void StepAll(double deltaTime);

  void Awake() override;

 protected:
  void OnDestroyImmediate() override;

 private:
  friend class TimelineAsset;
  struct Binding {
    std::weak_ptr<const Object> key;
    const Object* raw;
    Handle<Object> value;
  };
  struct Reference {
    std::string name;
    Handle<Object> value;
  };

  bool BuildGraph();
  void TearDown(bool raiseStopped, bool resetTime);
  void AssetDestroyed();
  struct Range;
  void StepOne(double deltaTime);
  void EvaluateGraph(double deltaTime, EvaluationType type, const Range& range);
  void PrefetchGraph() const;
  void CollectNotifications(const Range& range);
  void DeliverNotifications();
  friend struct DirectorStepAccess;
  void RefreshBindings();
  void NoteDriver();
  void MarkPlayed();
  void EnsureRegistered();
  void PauseActiveClips(PlayState cause);
  void PlayActiveClips();
  int StepDepth() const;

  std::shared_ptr<TimelineAsset> asset_;
  std::shared_ptr<PlayableGraph> graph_;
  double time_ = 0;
  DirectorWrapMode wrapMode_ = DirectorWrapMode::Hold;
  bool firstEvaluation_ = false;   // the next step evaluates at the current time, delta 0
  bool timeWritten_ = false;       // the next playback range includes its start
  bool tearingDown_ = false;
  uint64_t playedInStep_ = 0;      // the director step during which it was played
  uint64_t bindingsVersion_ = 0;
  uint64_t graphBindingsVersion_ = 0;
  std::vector<Binding> bindings_;
  std::vector<Reference> references_;
  std::vector<Handle<Object>> outputBindings_;  // per output, refreshed when bindings change
  std::vector<uint32_t> pending_;  // indices into notes_ passed in this evaluation
  std::vector<std::pair<Marker*, INotification*>> notes_;  // per graph: every notification marker
  std::vector<int> noteOutput_;                             // output index of notes_, -1: the marker track
  std::vector<bool> fired_;                                 // trigger-once, per graph
  std::vector<std::shared_ptr<Component>> deliverReceivers_;
  std::vector<uint32_t> delivering_;
  std::weak_ptr<struct DirectorStep> registeredIn_;  // the director step that knows this director
  Handle<PlayableDirector> driver_;  // the director whose graph evaluates this one (nested)
  int64_t order_ = 0;                // creation order in the director step
};

}  // namespace engine
