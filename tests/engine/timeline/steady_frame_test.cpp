// A frame where no clip enters or leaves and nothing prepares skips the prepare pass. What its
// callbacks see and do (destroy a binding or the director, stop, pause, write a time or a speed,
// throw, evaluate again) must come out as in a graph where something prepares every frame.
#include <gmock/gmock.h>

#include <functional>
#include <sstream>

#include "tests/engine/timeline/timeline_fixture.h"

namespace engine::timeline_test {
namespace {

using ::testing::ElementsAre;

// Runs in every process callback: (who, its playable).
using Hook = std::function<void(const std::string&, Playable&)>;

// Keeps the default prepare; logs the rest with what it was given.
class HookBehaviour : public PlayableBehaviour {
 public:
  // Keeps plain pointers to the log and the hook; both must outlive every graph that holds this
  // behaviour.
  HookBehaviour(std::string name, CallLog* log, const Hook* hook) : name_(std::move(name)), log_(log), hook_(hook) {}
  void OnBehaviourPlay(Playable&, const FrameData&) override { log_->Add("play " + name_); }
  void OnBehaviourPause(Playable&, const FrameData& f) override {
    // The two spellings keep apart a pause that comes while the effective state is still playing
    // and one that comes with a stop; the cases below look for one or the other.
    log_->Add((f.effectivePlayState == PlayState::Playing ? "pause(playing) " : "pause ") + name_);
  }
  void ProcessFrame(Playable& p, const FrameData& f, Object* bound) override {
    std::ostringstream s;
    // Puts everything the callback was given into one line, so that comparing two logs as text
    // also compares bindings, times, weights and speeds. A destroyed binding arrives as null and
    // reads "none".
    s << "process " << name_ << " bound=" << (bound ? bound->name() : "none") << " t=" << p.GetTime()
      << " prev=" << p.GetPreviousTime() << " w=" << f.weight << " speed=" << f.effectiveSpeed << " dt=" << f.deltaTime;
    // Logged before the hook runs, so the line holds the state before the act and is kept even if
    // the hook throws.
    log_->Add(s.str());
    if (*hook_) (*hook_)(name_, p);
  }

 protected:
  std::string name_;
  CallLog* log_;
  const Hook* hook_;
};

// The same, preparing every frame.
class PreparingHookBehaviour : public HookBehaviour {
 public:
  using HookBehaviour::HookBehaviour;
  // Differs from the base class just by this override, which gives the graph something to prepare
  // each frame. Play filters these lines out before the logs are compared.
  void PrepareFrame(Playable&, const FrameData&) override { log_->Add("prepare " + name_); }
};

std::shared_ptr<PlayableBehaviour> MakeHook(bool prepares, std::string name, CallLog* log, const Hook* hook) {
  if (prepares) return std::make_shared<PreparingHookBehaviour>(std::move(name), log, hook);
  return std::make_shared<HookBehaviour>(std::move(name), log, hook);
}

class HookAsset : public PlayableAsset {
  BRASK_TYPE(HookAsset, "Test", PlayableAsset)
 public:
  HookAsset(std::string name, bool prepares, CallLog* log, const Hook* hook)
      : name_(std::move(name)), prepares_(prepares), log_(log), hook_(hook) {}
  std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, GameObject*) override {
    return MakeHook(prepares_, name_, log_, hook_);
  }

 private:
  std::string name_;
  bool prepares_;
  CallLog* log_;
  const Hook* hook_;
};

// A mixer like its clips, or none.
class HookTrack : public TrackAsset {
  BRASK_TYPE(HookTrack, "Test", TrackAsset)
 public:
  bool withMixer = false, prepares = false;
  CallLog* log = nullptr;
  const Hook* hook = nullptr;
  std::shared_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph&, GameObject*, int) override {
    // A null behaviour still leaves a mixer node in the graph: one case reaches b1 through
    // GetOutputMixer(1)->GetInput(0).
    return withMixer ? MakeHook(prepares, "mixer:" + name(), log, hook) : nullptr;
  }
};

class SteadyFrameTest : public TimelineTest {
 protected:
  struct Scene {
    PlayableDirector& director;
    GameObject &owner, &objA, &objB;
  };
  struct Run {
    std::vector<std::string> lines;
    size_t errors = 0;
  };
  // Output A (a mixer, bound to "ObjA"): a1 [0, 2), z at 1 (zero length), a2 [2, 4).
  // Output B (no mixer, bound to "ObjB"): b1 [0.5, 3.5). Fourteen frames of 0.25 s.
  Run Play(bool prepares, const std::function<void(const std::string&, Playable&, Scene&)>& act) {
    // The log and the hook come before the objects because the behaviours point at them.
    CallLog calls;
    // Empty while the assets take its address; it is filled in once the scene exists, and the
    // behaviours see that through the pointer.
    Hook hook;
    auto owner = GameObject::Create("Owner");
    auto objA = GameObject::Create("ObjA");
    auto objB = GameObject::Create("ObjB");
    // A director of its own, apart from the fixture's, so that a case can destroy its object
    // without harming the fixture.
    auto* d = owner->AddComponent<PlayableDirector>();
    d->playOnAwake = false;
    TimelineBuilder b("T");
    auto clip = [&](const std::string& n) { return MakeObject<HookAsset>(n, prepares, &calls, &hook); };
    auto track = [&](bool mixer) {
      // The cast holds because this is called right after Track<HookTrack>, while that track is
      // still the builder's current one.
      auto* t = static_cast<HookTrack*>(b.track());
      t->withMixer = mixer;
      t->prepares = prepares;
      t->log = &calls;
      t->hook = &hook;
    };
    b.Track<HookTrack>("A").Clip(0, 2, "a1", clip("a1")).Clip(1, 0, "z", clip("z")).Clip(2, 2, "a2", clip("a2"));
    track(true);
    b.Track<HookTrack>("B").Clip(0.5, 3, "b1", clip("b1"));
    track(false);
    auto tl = b.Build();
    d->set_playableAsset(tl);
    d->SetGenericBinding(tl->GetOutputTrack(0), objA.get());
    d->SetGenericBinding(tl->GetOutputTrack(1), objB.get());
    Scene scene{*d, *owner, *objA, *objB};
    hook = [&](const std::string& who, Playable& p) { act(who, p, scene); };
    const size_t errorsBefore = errors.size();
    d->Play();
    // Fourteen frames cover 0 to 3.25. Both a2 and b1 are still active then, so the destruction
    // below also tears down running clips.
    Step(0.25f, 14);
    // Ends the graph while `calls` and `hook` are alive, and before the log is taken, so that the
    // callbacks and errors of the tear-down are compared too.
    Object::DestroyImmediate(owner.get());
    Run r;
    for (auto& l : calls.Take())
      if (l.rfind("prepare ", 0) != 0) r.lines.push_back(l);
    r.errors = errors.size() - errorsBefore;
    return r;
  }
};

// Runs each case twice, with behaviours that do not prepare and with ones that do, and expects
// equal logs and error counts. The expected lines also pin the order within a frame: a1, then
// mixer:A, then b1.
TEST_F(SteadyFrameTest, CallbacksInSteadyFramesComeOutAsWhenEveryPassRuns) {
  using Act = std::function<void(Scene&, Playable&)>;
  struct Case {
    const char* what;
    const char* who;  // the callback that acts, once, at `at`
    // The director's time, not the clip's: b1 starts at 0.5, so at 0.75 its own time is 0.25.
    double at;
    Act act;
    const char* shows;  // a line (prefix) the log must hold
  };
  const Case cases[] = {
      {"nothing", "", 0, nullptr, "process a2 bound=ObjA t=1.25"},
      {"a clip destroys its own binding", "a1", 0.75,
       [](Scene& s, Playable&) { Object::DestroyImmediate(&s.objA); },
       "process mixer:A bound=none t=0.75"},
      {"a clip destroys the next output's binding", "a1", 0.75,
       [](Scene& s, Playable&) { Object::DestroyImmediate(&s.objB); },
       "process b1 bound=none t=0.25"},
      {"a clip stops the director", "b1", 1, [](Scene& s, Playable&) { s.director.Stop(); }, "pause a1"},
      {"a mixer stops the director", "mixer:A", 1.5, [](Scene& s, Playable&) { s.director.Stop(); },
       "pause b1"},
      {"a clip destroys the director's object", "a1", 1.25,
       [](Scene& s, Playable&) { Object::DestroyImmediate(&s.owner); }, "pause b1"},
      {"a clip pauses the director", "a1", 1.25, [](Scene& s, Playable&) { s.director.Pause(); },
       "pause(playing) b1"},
      {"a clip writes the director's time", "a1", 0.75,
       [](Scene& s, Playable&) { s.director.set_time(1.875); }, "process a2 bound=ObjA t=0.125"},
      {"a clip writes its own time", "a1", 0.75, [](Scene&, Playable& p) { p.SetTime(5); },
       "process a1 bound=ObjA t=1 prev=5"},
      {"a clip slows the next output's clip", "a1", 0.75,
       [](Scene& s, Playable&) { s.director.playableGraph()->GetOutputMixer(1)->GetInput(0)->SetSpeed(0.5); },
       "process b1 bound=ObjB t=0.25 prev=0 w=1 speed=0.5"},
      {"a clip slows its own mixer", "a1", 0.75,
       [](Scene& s, Playable&) { s.director.playableGraph()->GetOutputMixer(0)->SetSpeed(2); },
       "process a1 bound=ObjA t=1 prev=0.75 w=1 speed=2"},
      {"a clip throws", "b1", 0.75, [](Scene&, Playable&) -> void { throw std::runtime_error("boom"); },
       "process mixer:A bound=ObjA t=2"},
      {"a clip evaluates the director at another time", "b1", 1,
       [](Scene& s, Playable&) {
         // Evaluates from inside a process callback. At 3 the clip a2, which starts at 2, is at
         // its local time 1, the line this case looks for.
         s.director.set_time(3);
         s.director.Evaluate();
       },
       "process a2 bound=ObjA t=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run acts once: in the first callback that matches.
    auto runOnce = [&](bool prepares) {
      bool done = false;
      return Play(prepares, [&](const std::string& who, Playable& p, Scene& s) {
        // `done` is tested first because the director may be destroyed after the act and must not
        // be read then. Comparing times with != works since multiples of 0.25 are exact in binary.
        if (done || !c.act || who != c.who || s.director.time() != c.at) return;
        // Set before acting, because an act may evaluate the director and come back into this
        // hook.
        done = true;
        c.act(s, p);
      });
    };
    Run steady = runOnce(false), full = runOnce(true);
    EXPECT_EQ(steady.lines, full.lines);
    EXPECT_EQ(steady.errors, full.errors);
    EXPECT_EQ(steady.errors, std::string(c.what) == "a clip throws" ? 1u : 0u);
    bool shown = false;
    // Equal logs alone do not pass a case: a line that starts with `shows` must be there as well.
    for (auto& l : steady.lines) shown |= l.rfind(c.shows, 0) == 0;
    EXPECT_TRUE(shown) << c.shows << "\n" << ::testing::PrintToString(steady.lines);
  }
}

// Here r is the one thing that prepares, so the prepare pass has to come back when it enters at 1.
// It is active at 1, 1.25, 1.5 and 1.75, hence four calls of each kind. If its prepare throws, it
// is neither processed nor prepared again, while q goes on through all 13 frames.
TEST_F(SteadyFrameTest, AClipThatPreparesEnteringASteadyGraphIsPreparedWhileActive) {
  struct Case {
    bool throws;
    size_t prepares, processes, errors;
  };
  for (Case c : {Case{false, 4, 4, 0}, Case{true, 1, 0, 1}}) {
    SCOPED_TRACE(c.throws);
    // Drops what the previous round left in the shared log, its stop included.
    log.Take();
    errors.clear();
    Hook none;
    auto rec = Clip("r");
    if (c.throws) rec->throwIn = "prepare";
    TimelineBuilder b("T");
    b.Track<HookTrack>("A").Clip(0, 4, "q", MakeObject<HookAsset>("q", false, &log, &none));
    b.Track<HookTrack>("B").Clip(1, 1, "r", rec);
    director->set_playableAsset(b.Build());
    director->Play();
    Step(0.25f, 13);  // 0 to 3
    EXPECT_EQ(log.With("prepare r").size(), c.prepares);
    EXPECT_EQ(log.With("process r").size(), c.processes);
    EXPECT_EQ(log.With("process q").size(), 13u);
    EXPECT_THAT(log.With("play r"), ElementsAre("play r"));
    EXPECT_EQ(errors.size(), c.errors);
    // Stops while `none` is in scope, because q's behaviour holds its address.
    director->Stop();
  }
}

}  // namespace
}  // namespace engine::timeline_test
