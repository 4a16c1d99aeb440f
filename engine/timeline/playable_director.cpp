/*
 * Builds a graph of playables from a director's timeline asset, advances it once per engine step
 * and tears it down again. The step takes a snapshot of the playing directors, orders nested ones
 * first and calls StepOne on them; that moves time_ and hands the covered range to EvaluateGraph,
 * which settles clip activity, runs the behaviour callbacks and ends with the notifications. User
 * code runs inside most phases and may stop or rebuild the graph, so the code holds its own
 * shared_ptr to the graph and compares it with graph_ after callbacks. g_evaluating names the
 * director whose callbacks run, which is how a director played from one of them learns its driver.
 */
#include "engine/timeline/playable_director.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

// --- the director step ------------------------------------------------------------------------

// The directors of one engine, advanced at its timeline stage. The stage hook owns it, so it goes
// with its engine.
struct DirectorStep {
  // CurrentStep compares this with the running engine, so a step made for another engine is not
  // reused. It is null for the detached step.
  Engine* engine = nullptr;
  std::vector<Handle<PlayableDirector>> directors;  // registration order
  // Owning pointers, each with its director's StepDepth: a callback that drops the last other
  // reference to a director can't free it while the step still walks the list.
  std::vector<std::pair<std::shared_ptr<PlayableDirector>, int>> snapshot;  // reused every step
  // The number of the current run. MarkPlayed copies it into a director, and Run passes over a
  // director that carries it.
  uint64_t serial = 1;
  bool running = false;
};

struct DirectorStepAccess {
  static void Run(DirectorStep& s, double dt);
};

namespace {

// Weak on purpose: the hook in the engine is the lasting owner, and a strong global would keep the
// step alive after its engine.
std::weak_ptr<DirectorStep> g_step;
PlayableDirector* g_evaluating = nullptr;  // the director whose graph runs callbacks now
// Gives each director a rising creation number, which breaks ties between directors of equal depth
// in the step order.
std::atomic<int64_t> g_order{0};

// Finds the current engine's step, or makes it and hooks it in on first use. Without an engine a
// static step serves; no hook advances that one, so it moves only through StepAll.
std::shared_ptr<DirectorStep> CurrentStep() {
  Engine* e = Engine::Current();
  if (!e) {
    static auto detached = std::make_shared<DirectorStep>();
    return detached;
  }
  if (auto s = g_step.lock(); s && s->engine == e) return s;
  auto s = std::make_shared<DirectorStep>();
  s->engine = e;
  e->AddStageHook(Stage::Timeline, [s, e] { DirectorStepAccess::Run(*s, e->time.deltaTime); });
  g_step = s;
  return s;
}

// Restores a value on every path (a callback may throw through).
template <class T>
struct Restore {
  T& ref;
  T saved;
  // The old value is saved before the body overwrites it, so nested Restores of one variable
  // unwind to the outer value. For g_evaluating this puts the driving director back after a nested
  // one has run.
  Restore(T& r, T v) : ref(r), saved(r) { ref = v; }
  ~Restore() { ref = saved; }
};

// Builds the log text from whatever the playable has, for example: timeline 'Intro' track 'Fade'
// clip 'Out'. A mixer ends in "mixer" instead of a clip name.
std::string ClipLabel(const Playable& p) {
  std::string s;
  if (TrackAsset* t = p.track()) {
    if (TimelineAsset* a = t->timelineAsset()) s += "timeline '" + a->name() + "' ";
    s += "track '" + t->name() + "'";
  }
  if (TimelineClip* c = p.clip()) s += " clip '" + c->displayName + "'";
  else if (p.kind() == Playable::Kind::Mixer) s += " mixer";
  return s;
}

}  // namespace

// Runs one callback of a playable; a throw is reported once and the playable is skipped after.
struct PlayableCalls {
  static void Skip(Playable& p) { p.skipped_ = true; }
  template <class F>
  static void Call(Playable& p, const char* what, F&& f) {
    PlayableBehaviour* b = p.GetBehaviour();
    // Having no behaviour is a normal state, for instance for a clip without an asset; such a
    // playable just gets no callbacks.
    if (!b || p.skipped_) return;
    Invoke(p, what, [&] { f(*b); });
  }
  // The same, for a caller that has checked the behaviour and the skip.
  template <class F>
  static void Invoke(Playable& p, const char* what, F&& f) {
    try {
      f();
    } catch (...) {
      Failed(p, what);
    }
  }
  // Inside a handler: reports the exception being handled and skips the playable from now on.
  [[gnu::noinline, gnu::cold]] static void Failed(Playable& p, const char* what) {
    // Set before the report is put together, so the playable is already out of further callbacks
    // whatever happens while logging.
    p.skipped_ = true;
    std::string why = "unknown error";
    try {
      // A bare throw raises the exception the caller's handler is holding, so its type can be
      // sorted out here. Outside a handler it would end the program, hence the rule that this is
      // called from a catch block only.
      throw;
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    Debug::LogException("Timeline " + ClipLabel(p) + ": " + what + " failed, the clip is skipped: " + why);
  }
};

namespace {

template <class F>
void Call(Playable& p, const char* what, F&& f) { PlayableCalls::Call(p, what, std::forward<F>(f)); }

// A track may be bound to a game object or to one of its components; both lead to the game object.
// Null and other kinds of object give nullptr.
GameObject* TargetOf(Object* o) {
  if (auto* g = dynamic_cast<GameObject*>(o)) return g;
  if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject();
  return nullptr;
}

}  // namespace

// The director time range one evaluation covers, for markers and zero-length clips:
// (from, to], or [from, to] when `inclusive`; a loop wrap covers (from, end] then [0, to].
struct PlayableDirector::Range {
  // The field end is read only when wrapped is set.
  double from = 0, to = 0, end = 0;
  // True by default so that a range of a single instant, from == to, still contains that instant.
  // StepOne clears it for an ordinary advance, because the step before has already covered from.
  bool inclusive = true;
  bool wrapped = false;
  // 0 when outside; else 1 for the first part, 2 for the part after a wrap.
  int Part(double t) const {
    // With from 9.5, end 10 and to 0.3, not inclusive: 9.8 and 10 give 1, 0 and 0.2 give 2, 5
    // gives 0. A time that lies in both parts counts for the first.
    if (wrapped) {
      if ((inclusive ? t >= from : t > from) && t <= end) return 1;
      return t >= 0 && t <= to ? 2 : 0;
    }
    return (inclusive ? t >= from : t > from) && t <= to ? 1 : 0;
  }
};

void DirectorStepAccess::Run(DirectorStep& s, double dt) {
  if (s.running) return;  // a listener stepping timelines by hand inside the step
  Restore<bool> running(s.running, true);
  ++s.serial;
  // Handles don't keep directors alive, so entries of directors that are gone are dropped here
  // rather than when a director dies.
  s.directors.erase(std::remove_if(s.directors.begin(), s.directors.end(), [](auto& h) { return !h.alive(); }),
                    s.directors.end());
  s.snapshot.clear();
  // Only directors playing now are taken. One that starts for the first time during the loop is
  // not in the snapshot and waits for the next step.
  for (auto& h : s.directors)
    if (auto d = h.lock(); d && d->state() == PlayState::Playing) {
      int depth = d->StepDepth();
      s.snapshot.emplace_back(std::move(d), depth);
    }
  // Nested directors (driven by another graph) first, deepest first; otherwise creation order
  // (which the list mostly has already).
  auto stepOrder = [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first->order_ < b.first->order_;
  };
  if (!std::is_sorted(s.snapshot.begin(), s.snapshot.end(), stepOrder))
    std::sort(s.snapshot.begin(), s.snapshot.end(), stepOrder);
  for (size_t k = 0; k < s.snapshot.size(); ++k) {
    PlayableDirector* d = s.snapshot[k].first.get();
    // The next graph's nodes arrive while this one plays.
    if (k + 1 < s.snapshot.size()) s.snapshot[k + 1].first->PrefetchGraph();
    if (d->destroyed() || d->playedInStep_ == s.serial) continue;  // played during this step: next frame
    // A director without a game object is stepped whatever its enabled state says.
    if (!d->isActiveAndEnabled() && d->gameObject()) continue;
    d->StepOne(dt);
  }
  // Lets go of the directors at once instead of holding them until the next step; the vector keeps
  // its capacity.
  s.snapshot.clear();
}

void PlayableDirector::StepAll(double deltaTime) { DirectorStepAccess::Run(*CurrentStep(), deltaTime); }

// Counts the drivers above this director: if C drives B and B drives A, A gets 2, B 1 and C 0. The
// limit of 16 also ends the walk when directors drive each other in a circle.
int PlayableDirector::StepDepth() const {
  int depth = 0;
  for (PlayableDirector* d = driver_.get(); d && depth < 16; d = d->driver_.get()) ++depth;
  return depth;
}

// --- the director ------------------------------------------------------------------------------

PlayableDirector::PlayableDirector() : order_(++g_order) {}

PlayableDirector::~PlayableDirector() = default;

// Adds the director to the current step's list once. When the step it was registered in has gone
// with its engine, lock() gives null, the comparison fails and it registers with the new one.
void PlayableDirector::EnsureRegistered() {
  auto step = CurrentStep();
  if (registeredIn_.lock() == step) return;
  step->directors.emplace_back(this);
  registeredIn_ = step;
}

// Remembers the director whose callback is making this call, for StepDepth. A call from outside
// any callback leaves driver_ as it was.
void PlayableDirector::NoteDriver() {
  if (g_evaluating && g_evaluating != this) driver_ = Handle<PlayableDirector>(g_evaluating);
}

// Matters for a director that is in the running snapshot and is stopped or paused, then played
// again by a callback: without the mark it would still be advanced in the same step. Outside a
// step nothing is marked.
void PlayableDirector::MarkPlayed() {
  auto step = registeredIn_.lock();
  if (step && step->running) playedInStep_ = step->serial;
}

TimelineAsset* PlayableDirector::playableAsset() const { return asset_ && !asset_->destroyed() ? asset_.get() : nullptr; }

void PlayableDirector::set_playableAsset(std::shared_ptr<TimelineAsset> asset) {
  if (destroyed() || asset.get() == asset_.get()) return;
  // The tear-down must come before the assignment: the old graph's nodes point into the old
  // asset's tracks and clips, and RemoveUser has to reach the old asset.
  TearDown(true, true);
  asset_ = std::move(asset);
}

// NaN and infinities are ignored. The flag makes the next advance include the written time itself:
// after writing 2.0, a step of 0.1 at speed 1 covers [2.0, 2.1] instead of (2.0, 2.1].
void PlayableDirector::set_time(double t) {
  if (!std::isfinite(t)) return;
  time_ = t;
  timeWritten_ = true;
}

double PlayableDirector::duration() const {
  TimelineAsset* a = playableAsset();
  return a ? a->duration() : 0;
}

PlayState PlayableDirector::state() const {
  return graph_ && graph_->IsPlaying() ? PlayState::Playing : PlayState::Paused;
}

void PlayableDirector::Awake() {
  if (playOnAwake && playableAsset()) Play();
}

// Starts or resumes playback but evaluates nothing itself; the first evaluation comes with a later
// step, at the present time. On a director that already has a graph this is Resume.
void PlayableDirector::Play() {
  if (destroyed() || tearingDown_) return;
  if (asset_ && asset_->destroyed()) AssetDestroyed();
  if (!asset_) return;
  NoteDriver();
  if (graph_) {
    Resume();
    return;
  }
  if (!BuildGraph()) return;
  graph_->playing_ = true;
  firstEvaluation_ = true;
  MarkPlayed();
  // A listener of the event may drop the last other reference to this director, so one is held
  // until the call returns.
  auto keep = shared_from_this();
  played(this);
}

void PlayableDirector::Pause() {
  if (destroyed() || tearingDown_) return;
  if (asset_ && asset_->destroyed()) AssetDestroyed();
  if (!asset_) return;
  NoteDriver();
  // Pausing a stopped director builds its graph without playing it, so that a later Resume or
  // Evaluate finds it ready.
  if (!graph_) {
    BuildGraph();
    return;
  }
  if (!graph_->playing_) return;
  graph_->playing_ = false;
  PauseActiveClips(PlayState::Playing);
}

void PlayableDirector::Resume() {
  if (destroyed() || tearingDown_) return;
  if (!graph_) {
    Play();
    return;
  }
  if (graph_->playing_) return;
  NoteDriver();
  graph_->playing_ = true;
  MarkPlayed();
  auto keep = shared_from_this();
  PlayActiveClips();
  // A behaviour's OnBehaviourPlay may have paused or stopped the director again, in which case no
  // played event is raised.
  if (graph_ && graph_->playing_) played(this);
}

void PlayableDirector::Stop() {
  if (destroyed()) return;
  TearDown(true, true);
}

// Evaluates at the current time without advancing it or changing whether the graph plays.
// firstEvaluation_ and timeWritten_ are left alone, so the next step still treats its range as it
// would have without this call. Notifications are not delivered.
void PlayableDirector::Evaluate() {
  if (destroyed() || tearingDown_) return;
  if (asset_ && asset_->destroyed()) AssetDestroyed();
  if (!asset_) return;
  NoteDriver();
  if (!graph_ && !BuildGraph()) return;
  auto keep = shared_from_this();
  Range r;
  r.from = r.to = time_;
  EvaluateGraph(0, EvaluationType::Evaluate, r);
}

// --- bindings and references -----------------------------------------------------------------------

void PlayableDirector::SetGenericBinding(const Object* track, Object* value) {
  if (destroyed() || !track) return;
  // Keys are matched by raw address, which a new track could share with one already freed. Expired
  // entries are dropped first so that a new track can't take over a dead one's entry.
  bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(), [](auto& b) { return b.key.expired(); }),
                  bindings_.end());
  ++bindingsVersion_;
  for (auto& b : bindings_)
    if (b.raw == track) {
      b.value = Handle<Object>(value);
      return;
    }
  bindings_.push_back({track->weak_from_this(), track, Handle<Object>(value)});
}

Object* PlayableDirector::GetGenericBinding(const Object* track) const {
  for (auto& b : bindings_)
    if (b.raw == track && !b.key.expired()) return b.value.get();
  return nullptr;
}

void PlayableDirector::ClearGenericBinding(const Object* track) {
  ++bindingsVersion_;
  bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                 [track](auto& b) { return b.raw == track || b.key.expired(); }),
                  bindings_.end());
}

void PlayableDirector::SetReferenceValue(const std::string& name, Object* value) {
  if (destroyed()) return;
  for (auto& r : references_)
    if (r.name == name) {
      r.value = Handle<Object>(value);
      return;
    }
  references_.push_back({name, Handle<Object>(value)});
}

// Through idValid a caller can tell an unknown name (false) from a known one whose value is null
// or gone (true, with nullptr returned).
Object* PlayableDirector::GetReferenceValue(const std::string& name, bool* idValid) const {
  for (auto& r : references_)
    if (r.name == name) {
      if (idValid) *idValid = true;
      return r.value.get();
    }
  if (idValid) *idValid = false;
  return nullptr;
}

void PlayableDirector::ClearReferenceValue(const std::string& name) {
  references_.erase(std::remove_if(references_.begin(), references_.end(), [&](auto& r) { return r.name == name; }),
                    references_.end());
}

void PlayableDirector::RefreshBindings() {
  // Looks the bindings up again only after one was set or cleared. In between, the process pass
  // reads handles by output index, and a destroyed object shows up through its handle without a
  // new version.
  if (!graph_ || graphBindingsVersion_ == bindingsVersion_) return;
  graphBindingsVersion_ = bindingsVersion_;
  for (size_t o = 0; o < graph_->mixers_.size(); ++o) {
    Object* v = GetGenericBinding(graph_->mixers_[o]->track_);
    outputBindings_[o] = Handle<Object>(v);
  }
}

// --- the graph ---------------------------------------------------------------------------------------

bool PlayableDirector::BuildGraph() {
  // Returns true only if the graph made here is still the director's at the end. A callback during
  // the build may stop the director or replace the graph, and each check against g then gives up
  // with false.
  TimelineAsset* asset = playableAsset();
  if (!asset) return false;
  EnsureRegistered();
  // Callbacks below may make the director drop its asset; this copy keeps the tracks and clips
  // alive until the build returns.
  auto keepAsset = asset_;
  auto g = std::make_shared<PlayableGraph>();
  g->director_ = Handle<PlayableDirector>(this);
  g->rawDirector_ = this;
  const auto& tracks = asset->GetOutputTracks();
  // One root, plus a mixer and the clips for each track. Tracks with 3 and 2 clips need 1 + 4 + 3
  // = 8 nodes: the root at 0, the mixers at 1 and 2, the clips from 3 to 7. The count must be
  // exact or higher, since growing the vector would move nodes that others point to.
  size_t nodeCount = 1;
  for (auto& t : tracks) nodeCount += 1 + t->GetClips().size();
  g->nodes_.reserve(nodeCount);
  auto node = [&](Playable::Kind kind) {
    Playable* p = &g->nodes_.emplace_back();
    p->graph_ = g.get();
    p->kind_ = kind;
    return p;
  };
  g->root_ = node(Playable::Kind::Root);
  for (auto& t : tracks) {
    Playable* m = node(Playable::Kind::Mixer);
    m->track_ = t.get();
    m->output_ = g->root_;
    g->root_->inputs_.push_back(m);
    g->mixers_.push_back(m);
  }
  g->firstClip_ = g->nodes_.size();
  for (size_t o = 0; o < tracks.size(); ++o) {
    Playable* m = g->mixers_[o];
    for (auto& c : tracks[o]->GetClips()) {
      Playable* p = node(Playable::Kind::Clip);
      p->track_ = m->track_;
      p->clip_ = c.get();
      p->output_ = m;
      p->weight_ = 0;
      m->inputs_.push_back(p);
    }
    m->clipCount_ = static_cast<uint32_t>(m->inputs_.size());
  }
  // Published before any behaviour is created, so creation code that asks the director finds the
  // graph, and a Stop from there has something to tear down.
  graph_ = g;
  asset->AddUser(this);
  outputBindings_.assign(g->mixers_.size(), Handle<Object>());
  // One version behind, so the first RefreshBindings fills outputBindings_ even if no binding has
  // changed since the last graph.
  graphBindingsVersion_ = bindingsVersion_ - 1;
  firstEvaluation_ = true;
  notes_.clear();
  noteOutput_.clear();
  // Gathers the markers that are notifications, with both pointers kept so the cast is done once.
  // noteOutput_ runs parallel to notes_: an output index, or -1 for the asset's marker track,
  // whose notifications go to the director's own object.
  for (size_t o = 0; o < tracks.size(); ++o)
    for (auto& m : tracks[o]->GetMarkers())
      if (auto* n = dynamic_cast<INotification*>(m.get())) {
        notes_.emplace_back(m.get(), n);
        noteOutput_.push_back(static_cast<int>(o));
      }
  if (TrackAsset* mt = asset->markerTrack())
    for (auto& m : mt->GetMarkers())
      if (auto* n = dynamic_cast<INotification*>(m.get())) {
        notes_.emplace_back(m.get(), n);
        noteOutput_.push_back(-1);
      }
  // Starting afresh with each graph means a TriggerOnce marker fires once per graph, loops
  // included, and can fire again after Stop and Play.
  fired_.assign(notes_.size(), false);
  pending_.reserve(notes_.size());
  delivering_.reserve(notes_.size());

  auto keep = shared_from_this();
  Restore<PlayableDirector*> evaluating(g_evaluating, this);
  GameObject* owner = gameObject();
  // Behaviours: each output's clips in track order, then its mixer.
  for (Playable* m : g->mixers_) {
    for (Playable* p : m->inputs_) {
      try {
        p->behaviour_ = p->clip_->asset ? p->clip_->asset->CreatePlayable(*g, owner) : nullptr;
      } catch (const std::exception& e) {
        PlayableCalls::Skip(*p);
        Debug::LogException("Timeline " + ClipLabel(*p) + ": create failed, the clip is skipped: " + e.what());
      }
      if (graph_ != g) return false;
    }
    try {
      m->behaviour_ = m->track_->CreateTrackMixer(*g, owner, m->GetInputCount());
    } catch (const std::exception& e) {
      PlayableCalls::Skip(*m);
      Debug::LogException("Timeline " + ClipLabel(*m) + ": create failed, the mixer is skipped: " + e.what());
    }
    if (graph_ != g) return false;
  }
  // A second pass, so that all behaviours have been created before the first OnPlayableCreate
  // runs.
  for (Playable* m : g->mixers_) {
    for (Playable* p : m->inputs_) {
      // Set before the call: if OnPlayableCreate stops the director, the tear-down sends
      // OnPlayableDestroy to this playable and to none of those not yet reached.
      p->created_ = true;
      Call(*p, "OnPlayableCreate", [&](PlayableBehaviour& b) { b.OnPlayableCreate(*p); });
      if (graph_ != g) return false;
    }
    m->created_ = true;
    Call(*m, "OnPlayableCreate", [&](PlayableBehaviour& b) { b.OnPlayableCreate(*m); });
    if (graph_ != g) return false;
  }
  return true;
}

void PlayableDirector::PauseActiveClips(PlayState cause) {
  auto g = graph_;
  if (!g) return;
  FrameData info;
  info.effectiveSpeed = g->root_->speed_;
  info.effectivePlayState = cause;
  info.frameId = g->frameId_;
  Restore<PlayableDirector*> evaluating(g_evaluating, this);
  for (Playable* m : g->mixers_)
    for (Playable* p : m->inputs_) {
      if (!p->active_ || !p->played_) continue;
      // Cleared before the call so that a nested pause doesn't report the clip twice. active_
      // stays set, which is how PlayActiveClips later finds the clips to resume.
      p->played_ = false;
      info.weight = p->weight_;
      Call(*p, "OnBehaviourPause", [&](PlayableBehaviour& b) { b.OnBehaviourPause(*p, info); });
      if (graph_ != g) return;
    }
}

void PlayableDirector::PlayActiveClips() {
  auto g = graph_;
  if (!g) return;
  FrameData info;
  info.effectiveSpeed = g->root_->speed_;
  info.effectivePlayState = PlayState::Playing;
  info.frameId = g->frameId_;
  Restore<PlayableDirector*> evaluating(g_evaluating, this);
  for (Playable* m : g->mixers_)
    for (Playable* p : m->inputs_) {
      if (!p->active_ || p->played_) continue;
      p->played_ = true;
      Call(*p, "OnBehaviourPlay", [&](PlayableBehaviour& b) { b.OnBehaviourPlay(*p, info); });
      if (graph_ != g) return;
    }
}

void PlayableDirector::TearDown(bool raiseStopped, bool resetTime) {
  if (!graph_ || tearingDown_) return;
  // shared_from_this would throw when no shared owner is left, as can be the case during
  // destruction; locking the weak pointer just gives null.
  auto keep = weak_from_this().lock();
  auto g = graph_;
  {
    // While this is set, Play, Pause, Resume, Evaluate and a nested tear-down do nothing. The
    // scope closes before stopped is raised, so a listener of that event can play the director
    // again.
    Restore<bool> tearing(tearingDown_, true);
    Restore<PlayableDirector*> evaluating(g_evaluating, this);
    g->playing_ = false;
    FrameData info;
    info.effectiveSpeed = g->root_->speed_;
    info.effectivePlayState = PlayState::Paused;
    info.frameId = g->frameId_;
    // 1. behaviour pause to every active clip
    for (Playable* m : g->mixers_)
      for (Playable* p : m->inputs_) {
        if (!p->active_) continue;
        p->active_ = p->played_ = false;
        Call(*p, "OnBehaviourPause", [&](PlayableBehaviour& b) { b.OnBehaviourPause(*p, info); });
      }
    // 2. graph stop, 3. playable destroy: each output's clips in track order, then its mixer
    if (g->started_)
      for (Playable* m : g->mixers_) {
        for (Playable* p : m->inputs_) Call(*p, "OnGraphStop", [&](PlayableBehaviour& b) { b.OnGraphStop(*p); });
        Call(*m, "OnGraphStop", [&](PlayableBehaviour& b) { b.OnGraphStop(*m); });
      }
    for (Playable* m : g->mixers_) {
      for (Playable* p : m->inputs_)
        if (p->created_) Call(*p, "OnPlayableDestroy", [&](PlayableBehaviour& b) { b.OnPlayableDestroy(*p); });
      if (m->created_) Call(*m, "OnPlayableDestroy", [&](PlayableBehaviour& b) { b.OnPlayableDestroy(*m); });
    }
    // Only after the last callback, so the playables still report themselves valid during
    // OnGraphStop and OnPlayableDestroy.
    g->tornDown_ = true;
    graph_.reset();
    if (asset_) asset_->RemoveUser(this);
    pending_.clear();
    firstEvaluation_ = false;
    // 4. time back to 0
    if (resetTime) time_ = 0;
  }
  // 5. stopped
  if (raiseStopped) stopped(this);
}

void PlayableDirector::AssetDestroyed() {
  TearDown(true, true);
  asset_.reset();
}

void PlayableDirector::OnDestroyImmediate() {
  TearDown(true, false);
  if (asset_) asset_->RemoveUser(this);
  asset_.reset();
  bindings_.clear();
  references_.clear();
  MonoBehaviour::OnDestroyImmediate();
}

// --- evaluation --------------------------------------------------------------------------------------

// Called from the director step only, whose snapshot keeps the director alive meanwhile.
void PlayableDirector::StepOne(double dt) {
  if (!graph_ || !graph_->playing_) return;
  if (asset_ && asset_->destroyed()) {
    AssetDestroyed();
    return;
  }
  Range r;
  if (firstEvaluation_) {
    firstEvaluation_ = false;
    timeWritten_ = false;
    // The first evaluation doesn't move the time: its range is the single instant time_,
    // inclusive, so a marker placed exactly at the start is reached.
    r.from = r.to = time_;
    EvaluateGraph(0, EvaluationType::Playback, r);
    return;
  }
  const double speed = graph_->root_->speed_;
  const double dur = duration();
  double delta = dt;
  r.from = time_;
  r.inclusive = timeWritten_;
  timeWritten_ = false;
  double to = std::max(0.0, time_ + dt * speed);
  bool end = false;
  if (to >= dur) {
    switch (wrapMode_) {
      case DirectorWrapMode::Loop:
        if (dur > 0) {
          r.wrapped = true;
          r.end = dur;
          // With a duration of 10, time 9.5 and an advance of 0.8, to becomes 10.3 and wraps to
          // 0.3; the range is then (9.5, 10] followed by [0, 0.3].
          to = std::fmod(to, dur);
        } else {
          // An empty timeline stays at 0; fmod by zero would give NaN.
          to = 0;
        }
        break;
      case DirectorWrapMode::None:
        end = true;
        [[fallthrough]];
      case DirectorWrapMode::Hold:
        // The real advance: at the end the time stays and the delta shrinks with it.
        if (to > dur) {
          // With a duration of 10, time 9.5, speed 2 and dt 1, to is 11.5 and is cut to 10, so the
          // delta becomes 0.5 / 2 = 0.25. A time already written past the end, say 12, stays there
          // with a delta of 0.
          to = std::max(dur, r.from);
          delta = speed != 0 ? (to - r.from) / speed : dt;
        }
        break;
    }
  }
  // Stored before the evaluation, because EvaluateGraph takes its time from time_ and callbacks
  // read it through the root and the mixers.
  time_ = to;
  r.to = to;
  EvaluateGraph(delta, EvaluationType::Playback, r);
  // The last frame is evaluated before stopping. If a callback in it paused or stopped the
  // director, the automatic stop is left out.
  if (end && graph_ && graph_->playing_) TearDown(true, true);
}

// The director step asks for the next director's nodes while the current one plays: an
// evaluation walks every node, and asking for the whole block at once saves missing node by node.
void PlayableDirector::PrefetchGraph() const {
  if (!graph_) return;
  const char* at = reinterpret_cast<const char*>(graph_->nodes_.data());
  const char* const end = at + graph_->nodes_.size() * sizeof(Playable);
  // Asks for four 64-byte lines per turn, then for the rest singly: 700 bytes take two turns and
  // three more requests. A prefetch is only a hint and can't fault.
  for (; at + 256 <= end; at += 256) {
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
    __builtin_prefetch(at + 128);
    __builtin_prefetch(at + 192);
  }
  for (; at < end; at += 64) __builtin_prefetch(at);
}

// Runs one whole evaluation at time_. The local g keeps the nodes alive even if a callback tears
// the graph down, and alive() after callbacks ends the pass as soon as the director has let go of
// this graph.
void PlayableDirector::EvaluateGraph(double delta, EvaluationType type, const Range& range) {
  auto g = graph_;
  if (!g) return;
  Restore<PlayableDirector*> evaluating(g_evaluating, this);
  ++g->frameId_;
  const double t = time_;
  const PlayState state = g->playing_ ? PlayState::Playing : PlayState::Paused;
  FrameData info;
  info.deltaTime = delta;
  info.evaluationType = type;
  info.effectivePlayState = state;
  info.frameId = g->frameId_;
  const double rootSpeed = g->root_->speed_;
  auto alive = [&] { return graph_ == g; };

  // 1. graph start, once per graph
  if (!g->started_) {
    // Set first, so that an Evaluate called from inside OnGraphStart doesn't start the graph a
    // second time.
    g->started_ = true;
    for (Playable* m : g->mixers_) {
      for (Playable* p : m->inputs_) {
        Call(*p, "OnGraphStart", [&](PlayableBehaviour& b) { b.OnGraphStart(*p); });
        if (!alive()) return;
      }
      Call(*m, "OnGraphStart", [&](PlayableBehaviour& b) { b.OnGraphStart(*m); });
      if (!alive()) return;
    }
  }
  // Activity and weights at this time, before any callback (the block holds every clip once).
  bool entering = false;  // some clip enters or leaves
  Playable* const clips = g->nodes_.data() + g->firstClip_;
  Playable* const clipsEnd = g->nodes_.data() + g->nodes_.size();
  for (Playable* q = clips; q != clipsEnd; ++q) {
    Playable& p = *q;
    const TimelineClip& c = *p.clip_;
    p.time_ = t - c.start;
    // The start belongs to the clip and the end doesn't: a clip from 2 to 5 is active at 2 but not
    // at 5, where a clip starting at 5 takes over without both being active.
    if (c.duration > 0) p.want_ = t >= c.start && t < c.end();
    else p.want_ = range.Part(c.start) != 0;  // zero length: one evaluation, when reached
    p.weight_ = p.want_ ? (c.duration > 0 ? c.EvaluateWeight(p.time_) : 1.f) : 0.f;
    entering |= p.want_ != p.active_;
  }
  // A steady frame (no clip enters or leaves, nothing to prepare) goes straight to process.
  if (entering || !g->quietPrepare_) {
    // 2. pause for clips that left, 3. play for clips that entered
    if (entering) {
      // All leaving clips are paused before the first entering clip plays, so a behaviour that
      // gives something back on pause does so before a successor on any track asks for it.
      for (Playable* m : g->mixers_)
        for (Playable* p : m->inputs_) {
          if (!p->active_ || p->want_) continue;
          p->active_ = p->played_ = false;
          FrameData pi = info;
          pi.effectiveSpeed = rootSpeed * m->speed_ * p->speed_;
          pi.effectivePlayState = PlayState::Paused;
          pi.weight = 0;
          Call(*p, "OnBehaviourPause", [&](PlayableBehaviour& b) { b.OnBehaviourPause(*p, pi); });
          if (!alive()) return;
        }
      for (Playable* m : g->mixers_)
        for (Playable* p : m->inputs_) {
          if (p->active_ || !p->want_) continue;
          p->active_ = true;
          // Set even when a paused director is evaluated by hand; a later Resume then doesn't send
          // OnBehaviourPlay to this clip again.
          p->played_ = true;
          FrameData pi = info;
          pi.effectiveSpeed = rootSpeed * m->speed_ * p->speed_;
          pi.weight = p->weight_;
          Call(*p, "OnBehaviourPlay", [&](PlayableBehaviour& b) { b.OnBehaviourPlay(*p, pi); });
          if (!alive()) return;
        }
    }
    // 4. prepare, top-down (not to behaviours whose prepare is the default)
    for (Playable* m : g->mixers_) {
      FrameData mi = info;
      mi.effectiveSpeed = rootSpeed * m->speed_;
      if (!m->noPrepare_) {
        Call(*m, "PrepareFrame", [&](PlayableBehaviour& b) { b.PrepareFrame(*m, mi); });
        if (!alive()) return;
      }
      for (Playable* p : m->inputs_) {
        if (!p->active_ || p->noPrepare_) continue;
        FrameData pi = info;
        pi.effectiveSpeed = mi.effectiveSpeed * p->speed_;
        pi.weight = p->weight_;
        Call(*p, "PrepareFrame", [&](PlayableBehaviour& b) { b.PrepareFrame(*p, pi); });
        if (!alive()) return;
      }
    }
    // Read from the state as it is now: a callback above may have evaluated this graph again.
    g->quietPrepare_ = std::none_of(g->nodes_.begin(), g->nodes_.end(), [](const Playable& p) {
      return (p.kind_ != Playable::Kind::Clip || p.active_) && p.behaviour_ && !p.skipped_ && !p.noPrepare_;
    });
  }
  // 5. process: outputs in asset order, active clips in track order, then the mixer; each with the
  // track's binding as it is now
  RefreshBindings();
  FrameData& f = info;  // the last use of it: only the speed and the weight change from call to call
  Playable* clip = clips;  // each output's clips follow the previous output's
  const Handle<Object>* binding = outputBindings_.data();
  // The mixers sit between the root and the first clip, in the same order as outputBindings_, so
  // node, binding and clip cursor move on together without a lookup.
  for (Playable* m = g->nodes_.data() + 1; m != clips; ++m, ++binding) {
    Playable* const outputEnd = clip + m->clipCount_;
    const double mixerSpeed = rootSpeed * m->speed_;
    // Read through the handle before every call: the call before may have destroyed the bound
    // object (once read destroyed, it stays nothing for this output).
    Object* bound = nullptr;
    bool gone = false;
    auto boundNow = [&] {
      if (!gone) gone = !(bound = binding->get());
      return bound;
    };
    for (; clip != outputEnd; ++clip) {
      PlayableBehaviour* b = clip->behaviour_.get();
      if (!b || !clip->active_ || clip->skipped_) continue;
      f.effectiveSpeed = mixerSpeed * clip->speed_;
      f.weight = clip->weight_;
      Object* target = boundNow();
      PlayableCalls::Invoke(*clip, "ProcessFrame", [&] { b->ProcessFrame(*clip, f, target); });
      if (!alive()) return;
    }
    if (PlayableBehaviour* b = m->behaviour_.get(); b && !m->skipped_) {
      f.effectiveSpeed = mixerSpeed;
      f.weight = 1;
      Object* target = boundNow();
      PlayableCalls::Invoke(*m, "ProcessFrame", [&] { b->ProcessFrame(*m, f, target); });
      if (!alive()) return;
    }
  }
  // Updated after the process pass, so during callbacks GetPreviousTime still gives the local time
  // of the evaluation before. Inactive clips are updated too.
  for (Playable* p = clips; p != clipsEnd; ++p) p->previousTime_ = p->time_;
  // 6. notifications passed during playback
  if (type == EvaluationType::Playback && !notes_.empty()) {
    CollectNotifications(range);
    DeliverNotifications();
  }
}

void PlayableDirector::CollectNotifications(const Range& range) {
  pending_.clear();
  const bool editMode = !Application::isPlaying();
  for (uint32_t k = 0; k < notes_.size(); ++k) {
    auto [marker, note] = notes_[k];
    const uint32_t flags = note->flags();
    if ((flags & TriggerOnce) && fired_[k]) continue;
    if (editMode && !(flags & TriggerInEditMode)) continue;
    if (!range.Part(marker->time)) continue;
    // Marked when collected, not when delivered: a TriggerOnce marker is used up even if its
    // target turns out to be missing.
    fired_[k] = true;
    pending_.push_back(k);
  }
  // Time order, the part after a loop wrap last; equal times keep output order.
  std::sort(pending_.begin(), pending_.end(), [&](uint32_t a, uint32_t b) {
    const double ta = notes_[a].first->time, tb = notes_[b].first->time;
    const int pa = range.Part(ta), pb = range.Part(tb);
    // After a wrap from 9.5 to 0.3, a marker at 9.9 is in part 1 and comes before one at 0.1 in
    // part 2, although its time is greater.
    if (pa != pb) return pa < pb;
    if (ta != tb) return ta < tb;
    // std::sort doesn't keep equal elements in order, so the index decides. Markers of the marker
    // track were added last and follow the outputs' at the same time.
    return a < b;
  });
}

// Over a snapshot: a listener may stop the director (what is left is dropped), destroy receivers
// (they are skipped) or write the time (the rest is delivered).
void PlayableDirector::DeliverNotifications() {
  auto g = graph_;
  if (!g || pending_.empty()) return;
  auto keep = shared_from_this();
  delivering_.swap(pending_);
  for (uint32_t k : delivering_) {
    // k is an index into notes_, which a rebuild refills, so this check has to come before the
    // lookups below.
    if (graph_ != g) break;
    Marker* marker = notes_[k].first;
    INotification* note = notes_[k].second;
    const int o = noteOutput_[k];
    GameObject* target = o < 0 ? gameObject() : TargetOf(outputBindings_[static_cast<size_t>(o)].get());
    if (!target || target->destroyed()) continue;
    // The receivers are copied out first, since a listener may change the object's component list
    // while the loop runs.
    deliverReceivers_.clear();
    for (auto& c : target->components())
      if (!c->destroyed() && dynamic_cast<INotificationReceiver*>(c.get())) deliverReceivers_.push_back(c);
    for (size_t r = 0; r < deliverReceivers_.size() && graph_ == g; ++r) {
      Component* c = deliverReceivers_[r].get();
      if (c->destroyed()) continue;
      auto* receiver = dynamic_cast<INotificationReceiver*>(c);
      SafeInvoke(c, "OnNotify", [&] { receiver->OnNotify(*g->root_, *note, marker); });
    }
    deliverReceivers_.clear();
  }
  delivering_.clear();
  if (pending_.empty()) pending_.swap(delivering_);  // keep the capacity
}

}  // namespace engine
