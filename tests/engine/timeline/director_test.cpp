// The director: play, pause, resume, stop, evaluate, wrap modes, events, evaluation and tear-down
// orders, destruction mid-play and throwing callbacks.
#include <gmock/gmock.h>

#include <cmath>

#include "tests/engine/timeline/timeline_fixture.h"

namespace engine::timeline_test {
namespace {

using ::testing::ElementsAre;

// Play only creates the behaviours, a track's clips before its mixer. The graphStart calls and the
// first callbacks wait for the next step, which evaluates at time 0 without advancing; the step
// after it is the first to add 0.25.
TEST_F(TimelineTest, PlayBuildsTheGraphAndTheFirstEvaluationComesInTheNextStepWithDeltaZero) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 2, "a"}});
  director->set_playableAsset(b.Build());
  director->Play();
  EXPECT_EQ(director->state(), PlayState::Playing);
  EXPECT_THAT(log.Take(), ElementsAre("create a", "create mixer:A"));
  Step();
  // Prepare goes from the mixer down to the clip and process from the clip up to the mixer, so a
  // mixer processes after its inputs have done so.
  EXPECT_THAT(log.Take(), ElementsAre("graphStart a", "graphStart mixer:A", "play a", "prepare mixer:A", "prepare a",
                                      "process a", "process mixer:A"));
  EXPECT_EQ(director->time(), 0);
  Step();
  EXPECT_EQ(director->time(), 0.25);
}

TEST_F(TimelineTest, ContinuousPlayAdvancesByExactlyDeltaTimesSpeed) {
  auto clip = Clip("a");
  auto tl = TimelineBuilder("T").Track<RecordingTrack>("A", "RecordingTrack").Clip(0.1, 100, "a", clip).Build();
  // This track is made without RecTrack, because the test keeps the clip asset to look at its
  // behaviours, so the log has to be attached by hand.
  static_cast<RecordingTrack*>(tl->GetOutputTrack(0))->log = &log;
  director->set_playableAsset(tl);
  director->Play();
  Step(0.1f);  // first evaluation
  // The speed is set on the graph's root playable, which exists only once Play has built the
  // graph.
  director->playableGraph()->GetRootPlayable(0)->SetSpeed(1.7);
  double expected = 0;
  for (int i = 0; i < 50; ++i) {
    Step(0.1f);
    // The sum repeats the director's own arithmetic, with 0.1f widened to double, because the
    // times are compared for exact equality. Using the double 0.1 would give slightly different
    // values.
    expected += static_cast<double>(0.1f) * 1.7;
    auto& beh = *clip->made.back();
    ASSERT_EQ(director->time(), expected);
    // In the first pass the director goes from 0 to about 0.17 and the clip, which starts at 0.1,
    // only then becomes active. The check against its previous time therefore begins one frame
    // later.
    if (i > 0) {
      // Local times come from subtracting the start 0.1, which rounds, so this check has a
      // tolerance while the director's time has none.
      EXPECT_LE(std::fabs(beh.lastTime - beh.lastPrevious - beh.lastInfo.deltaTime * beh.lastInfo.effectiveSpeed), 1e-12);
    }
    EXPECT_EQ(beh.lastInfo.effectiveSpeed, 1.7);
    EXPECT_EQ(beh.lastInfo.deltaTime, static_cast<double>(0.1f));
  }
}

// The clip covers 1 to 3, with the start included and the end not: at 1 it is active with local
// time 0, at 2.5 with local time 1.5, and at 3 it is already inactive.
TEST_F(TimelineTest, ClipLocalTimeIsDirectorTimeMinusStart) {
  auto clip = Clip("a");
  auto tl = TimelineBuilder("T").Track<RecordingTrack>("A", "RecordingTrack").Clip(1, 2, "a", clip).Build();
  static_cast<RecordingTrack*>(tl->GetOutputTrack(0))->log = &log;
  director->set_playableAsset(tl);
  struct Case { double t; bool active; };
  for (Case c : {Case{0.5, false}, Case{1, true}, Case{2.5, true}, Case{3, false}}) {
    SCOPED_TRACE(c.t);
    // Emptying the log here makes the check below count only this case's evaluation.
    log.Take();
    director->set_time(c.t);
    director->Evaluate();
    EXPECT_EQ(!log.With("process a").empty(), c.active);
    if (c.active) {
      EXPECT_EQ(clip->made.back()->lastTime, c.t - 1);
      EXPECT_EQ(clip->made.back()->lastInfo.evaluationType, EvaluationType::Evaluate);
    }
  }
  // Evaluate changes neither the time nor the state.
  EXPECT_EQ(director->time(), 3);
  EXPECT_EQ(director->state(), PlayState::Paused);
}

// The first half asks a lone clip for its weight and needs no director; the second reads the
// weights that an evaluation has written into the mixer's inputs.
TEST_F(TimelineTest, WeightsRampLinearlyOverBlendsAndCrossFadesSumToOne) {
  TimelineClip c;
  c.duration = 4;
  c.blendInDuration = 1;
  c.blendOutDuration = 2;
  struct Case { double t; float w; };
  // The clip starts at 0 and ends at 4. At 0.5 it is halfway through the blend-in of 1, giving
  // 0.5; at 3 one of the two blend-out seconds is left, giving 1/2 again. Outside the clip the
  // weight is 0.
  for (Case k : {Case{-0.1, 0}, Case{0, 0}, Case{0.5, 0.5f}, Case{1, 1}, Case{2, 1}, Case{3, 0.5f}, Case{4, 0}, Case{4.1, 0}})
    EXPECT_FLOAT_EQ(c.EvaluateWeight(k.t), k.w) << k.t;

  // Two blending clips that overlap cross-fade over the overlap.
  auto a = Clip("a", ClipCapsBlending), bb = Clip("b", ClipCapsBlending);
  auto tl = TimelineBuilder("T").Track<RecordingTrack>("A", "RecordingTrack").Clip(0, 2, "a", a).Clip(1, 2, "b", bb).Build();
  static_cast<RecordingTrack*>(tl->GetOutputTrack(0))->log = &log;
  director->set_playableAsset(tl);
  struct Fade { double t; float wa, wb; };
  // Clip a covers 0 to 2 and b covers 1 to 3, so they share 1 to 2. At 1.25 a quarter of the
  // overlap has passed: b has 0.25 and a has 0.75. Outside the overlap the lone clip has full
  // weight.
  for (Fade f : {Fade{0.5, 1, 0}, Fade{1.25, 0.75f, 0.25f}, Fade{1.5, 0.5f, 0.5f}, Fade{1.75, 0.25f, 0.75f}, Fade{2.5, 0, 1}}) {
    director->set_time(f.t);
    director->Evaluate();
    // The mixer is fetched after Evaluate because the first Evaluate is what builds the graph. Its
    // inputs follow the order in which the clips were added.
    Playable* m = director->playableGraph()->GetOutputMixer(0);
    EXPECT_FLOAT_EQ(m->GetInputWeight(0), f.wa) << f.t;
    EXPECT_FLOAT_EQ(m->GetInputWeight(1), f.wb) << f.t;
  }
}

TEST_F(TimelineTest, WrapModesAtTheEnd) {
  struct Case {
    DirectorWrapMode mode;
    double timeAfter;
    PlayState state;
    int stoppedEvents;
  };
  // Duration 1, frames of 0.25: the fifth advance is at 1.25.
  for (Case c : {Case{DirectorWrapMode::Hold, 1.0, PlayState::Playing, 0}, Case{DirectorWrapMode::Loop, 0.25, PlayState::Playing, 0},
                 Case{DirectorWrapMode::None, 0.0, PlayState::Paused, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TimelineBuilder b("T");
    RecTrack(b, "A", {{0, 1, "a"}});
    director->set_playableAsset(b.Build());
    director->set_extrapolationMode(c.mode);
    int stopped = 0;
    // The delegate is kept in a variable so that the same one can be removed below. It refers to
    // this pass's counter, which is gone in the next pass, so it must not stay subscribed.
    PlayableDirector::DirectorEvent::D onStop([&](PlayableDirector*) { ++stopped; });
    director->stopped.Add(onStop);
    director->Play();
    Step(0.25f, 6);  // first evaluation + 5 advances
    EXPECT_EQ(director->time(), c.timeAfter);
    EXPECT_EQ(director->state(), c.state);
    EXPECT_EQ(stopped, c.stoppedEvents);
    director->stopped.Remove(onStop);
    director->Stop();
    director->set_playableAsset(nullptr);
  }
}

// The clip is longer than the timeline, so it is still active at the held time of 1 and its
// behaviour goes on recording what it receives.
TEST_F(TimelineTest, AHoldingDirectorKeepsEvaluatingWithDeltaZero) {
  auto clip = Clip("a");
  auto tl = TimelineBuilder("T").Duration(1).Track<RecordingTrack>("A", "RecordingTrack").Clip(0, 5, "a", clip).Build();
  static_cast<RecordingTrack*>(tl->GetOutputTrack(0))->log = &log;
  director->set_playableAsset(tl);
  director->Play();
  Step(0.25f, 4);  // 0, 0.25, 0.5, 0.75
  Step(0.5f);      // 1.25 held at 1: the real advance is 0.25
  EXPECT_EQ(clip->made.back()->lastInfo.deltaTime, 0.25);
  Step(0.5f);
  // The step before left 0.25 here, so reading 0 shows that the held frame was really evaluated
  // and not skipped.
  EXPECT_EQ(clip->made.back()->lastInfo.deltaTime, 0);
  EXPECT_EQ(clip->made.back()->lastTime, 1);
}

TEST_F(TimelineTest, PlayedAndStoppedEventsInCallOrder) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 1, "a"}});
  director->set_playableAsset(b.Build());
  std::vector<std::string> events;
  director->played.Add(PlayableDirector::DirectorEvent::D([&](PlayableDirector* d) { events.push_back(d == director ? "played" : "?"); }));
  director->stopped.Add(PlayableDirector::DirectorEvent::D([&](PlayableDirector*) { events.push_back("stopped"); }));
  director->Stop();  // stopped: nothing
  director->Play();
  director->Play();  // playing: nothing
  Step();
  director->Stop();
  director->Play();
  director->Pause();
  director->Resume();
  // The last entry comes from Resume, which raises played just as Play does. Pause adds neither
  // event, and the repeated Stop and Play calls add nothing.
  EXPECT_THAT(events, ElementsAre("played", "stopped", "played", "played"));
}

// Tear-down runs in passes over the whole graph, not track by track: the active clips are paused,
// then every playable gets graphStop, then every one is destroyed, and the stopped event comes
// last.
TEST_F(TimelineTest, TearDownOrder) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 2, "a1"}, {3, 1, "a2"}});
  RecTrack(b, "B", {{0, 2, "b1"}});
  director->set_playableAsset(b.Build());
  director->stopped.Add(PlayableDirector::DirectorEvent::D([&](PlayableDirector* d) { log.Add("stopped t=" + std::to_string(d->time())); }));
  director->Play();
  Step(0.25f, 3);
  log.Take();
  director->Stop();
  // Clip a2 starts at 3 and was never active, so it gets no pause, yet it is stopped and destroyed
  // like the others. The last step was at 0.5, so the 0 in the event shows that the time is reset
  // before the handlers run.
  EXPECT_THAT(log.Take(), ElementsAre("pause a1", "pause b1",                                                   // 1
                                      "graphStop a1", "graphStop a2", "graphStop mixer:A", "graphStop b1", "graphStop mixer:B",  // 2
                                      "destroy a1", "destroy a2", "destroy mixer:A", "destroy b1", "destroy mixer:B",  // 3
                                      "stopped t=0.000000"));                                              // 4, 5
  EXPECT_EQ(director->playableGraph(), nullptr);
  // Stop then Play makes new behaviours.
  director->Play();
  Step();
  // The log was emptied by the check above, so the one creation counted here belongs to the new
  // graph.
  EXPECT_EQ(log.With("create a1").size(), 1u);
}

TEST_F(TimelineTest, EvaluationOrderPausesClipsLeavingBeforePlayingClipsEntering) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 1, "a1"}, {1, 1, "a2"}});
  director->set_playableAsset(b.Build());
  director->Play();
  Step(0.5f, 2);
  log.Take();
  // The end of a clip is exclusive and the start inclusive, so at exactly 1.0 just one of the two
  // is active and a1 gets no further process call.
  Step(0.5f);  // 1.0: a1 leaves, a2 enters
  EXPECT_THAT(log.Take(), ElementsAre("pause a1", "play a2", "prepare mixer:A", "prepare a2", "process a2", "process mixer:A"));
}

TEST_F(TimelineTest, PauseKeepsTheGraphAndTimeAndResumePlaysTheActiveClipsAgain) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 5, "a"}});
  director->set_playableAsset(b.Build());
  director->Play();
  Step(0.25f, 3);
  log.Take();
  director->Pause();
  EXPECT_THAT(log.Take(), ElementsAre("pause(playing) a"));
  // Steps taken while paused neither move the time nor reach any callback.
  Step(0.25f, 3);
  EXPECT_EQ(director->time(), 0.5);
  EXPECT_TRUE(log.Take().empty());
  director->Resume();
  // The clip is played inside Resume itself, before any step. The next step then advances at once,
  // from 0.5 to 0.75, with no extra evaluation at the old time.
  EXPECT_THAT(log.Take(), ElementsAre("play a"));
  Step();
  EXPECT_EQ(director->time(), 0.75);
}

TEST_F(TimelineTest, PauseOrEvaluateWithoutAGraphBuildsOneWithoutPlaying) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 5, "a"}});
  director->set_playableAsset(b.Build());
  director->set_time(2);
  director->Pause();
  ASSERT_NE(director->playableGraph(), nullptr);
  EXPECT_EQ(director->state(), PlayState::Paused);
  director->Evaluate();
  // This log covers both Pause and Evaluate. A single creation shows that Evaluate used the graph
  // Pause had already built.
  EXPECT_THAT(log.Take(), ElementsAre("create a", "create mixer:A", "graphStart a", "graphStart mixer:A", "play a",
                                      "prepare mixer:A", "prepare a", "process a", "process mixer:A"));
  director->Play();  // from paused: goes on at 2
  Step();
  EXPECT_EQ(director->time(), 2);  // the first step evaluates where it stands
  Step();
  EXPECT_EQ(director->time(), 2.25);
}

// With no asset there is nothing to build, so even Play leaves the director paused and without a
// graph.
TEST_F(TimelineTest, WithoutAnAssetEverythingIsQuiet) {
  director->Play();
  director->Pause();
  director->Evaluate();
  Step();
  EXPECT_EQ(director->state(), PlayState::Paused);
  EXPECT_EQ(director->playableGraph(), nullptr);
  EXPECT_EQ(director->duration(), 0);
}

// The first step after Play evaluates at the written 3 without adding to it. A write during play
// gets no such frame: the next step adds 0.25 to the written 1.
TEST_F(TimelineTest, ATimeWriteWhileStoppedIsKeptForTheNextPlay) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 5, "a"}});
  director->set_playableAsset(b.Build());
  director->set_time(3);
  director->Play();
  Step();
  EXPECT_EQ(director->time(), 3);
  director->set_time(1);  // visible at once while playing
  EXPECT_EQ(director->time(), 1);
  Step();
  EXPECT_EQ(director->time(), 1.25);
}

// With start and end both at 0.5, a plain range test with an exclusive end would never find this
// clip active. The long clip keeps the timeline going past it, so that its pause can be seen at
// 0.75.
TEST_F(TimelineTest, ZeroLengthClipIsActiveForOneEvaluation) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0.5, 0, "z"}, {0, 3, "long"}});
  director->set_playableAsset(b.Build());
  director->Play();
  Step(0.25f, 3);  // 0, 0.25, 0.5
  EXPECT_EQ(log.With("play z").size(), 1u);
  EXPECT_EQ(log.With("process z").size(), 1u);
  Step();
  EXPECT_EQ(log.With("pause z").size(), 1u);
  EXPECT_EQ(log.With("process z").size(), 1u);
}

TEST_F(TimelineTest, ADirectorPlayedDuringTheDirectorStepStartsNextFrame) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 5, "a"}});
  auto tl = b.Build();
  auto other = GameObject::Create("Other");
  auto* second = other->AddComponent<PlayableDirector>();
  second->set_playableAsset(tl);
  // The second director shares the recording timeline, so any process line in the log further down
  // comes from it, as the starter clip logs nothing.
  director->set_playableAsset(tl);
  // A clip of the first director plays the second from inside the step.
  struct Starter : PlayableBehaviour {
    PlayableDirector* d;
    void OnBehaviourPlay(Playable&, const FrameData&) override { d->Play(); }
  };
  struct StarterAsset : PlayableAsset {
    PlayableDirector* d;
    std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, GameObject*) override {
      auto s = std::make_shared<Starter>();
      s->d = d;
      return s;
    }
  };
  auto starter = MakeObject<StarterAsset>();
  starter->d = second;
  auto tl2 = TimelineBuilder("S").Track<PlayableTrack>("P").Clip(0, 5, "s", starter).Build();
  director->set_playableAsset(tl2);
  director->Play();
  Step();
  EXPECT_EQ(second->state(), PlayState::Playing);
  // The second director is already playing but was not evaluated in the step that started it. Its
  // first evaluation comes in the next step and stands at 0.
  EXPECT_TRUE(log.With("process a").empty());
  Step();
  EXPECT_EQ(log.With("process a").size(), 1u);
  EXPECT_EQ(second->time(), 0);
}

TEST_F(TimelineTest, ACallbackThatThrowsIsReportedOnceAndItsClipIsSkipped) {
  auto bad = Clip("bad");
  bad->throwIn = "process";
  auto tl = TimelineBuilder("T").Track<RecordingTrack>("A", "RecordingTrack").Clip(0, 5, "Bad Clip", bad).Build();
  static_cast<RecordingTrack*>(tl->GetOutputTrack(0))->log = &log;
  director->set_playableAsset(tl);
  director->Play();
  Step(0.25f, 4);
  ASSERT_EQ(errors.size(), 1u);
  // The report names the clip by its display name in the timeline, not by the behaviour's name in
  // the log.
  EXPECT_NE(errors[0].find("clip 'Bad Clip'"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
  // Four steps ran but the line appears once: after the throw the behaviour is not processed
  // again, while its mixer still is in each of the four.
  EXPECT_EQ(log.With("process bad").size(), 1u);
  EXPECT_EQ(log.With("process mixer:A").size(), 4u);  // the rest goes on
  director->Stop();
  // The behaviour that threw gets no destroy callback at tear-down either, unlike the mixer beside
  // it.
  EXPECT_TRUE(log.With("destroy bad").empty());
  EXPECT_EQ(log.With("destroy mixer:A").size(), 1u);
}

TEST_F(TimelineTest, ADirectorDestroyedMidPlayTearsDownAndIsSafeToUseAfter) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 5, "a"}});
  director->set_playableAsset(b.Build());
  director->Play();
  Step(0.25f, 2);
  Handle<PlayableDirector> weak(director);
  // This reference keeps the C++ object in memory after the engine has destroyed it, so the calls
  // below reach a destroyed director and not freed memory. The weak handle already reads as dead
  // although the memory is still there.
  auto keep = std::static_pointer_cast<PlayableDirector>(director->shared_from_this());
  log.Take();
  Object::DestroyImmediate(host.get());
  EXPECT_THAT(log.Take(), ElementsAre("pause a", "graphStop a", "graphStop mixer:A", "destroy a", "destroy mixer:A"));
  EXPECT_FALSE(weak.alive());
  // Each of these calls must do nothing on a destroyed director: no graph is built, the state
  // stays paused and the log stays empty.
  keep->Play();
  keep->Evaluate();
  keep->Stop();
  keep->SetGenericBinding(keep.get(), nullptr);
  EXPECT_EQ(keep->state(), PlayState::Paused);
  Step();
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(TimelineTest, ADirectorDestroyedByItsOwnClipStopsTheEvaluation) {
  struct Killer : PlayableBehaviour {
    GameObject* host;
    // This destroys the director's host from inside the director's own process pass, so tear-down
    // begins while the evaluation is still on the call stack.
    void ProcessFrame(Playable&, const FrameData&, Object*) override { Object::DestroyImmediate(host); }
  };
  struct KillerAsset : PlayableAsset {
    GameObject* host;
    std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, GameObject*) override {
      auto k = std::make_shared<Killer>();
      k->host = host;
      return k;
    }
  };
  auto killer = MakeObject<KillerAsset>();
  killer->host = host.get();
  TimelineBuilder b("T");
  // The killer's track must come first: clip a would otherwise have been processed before the
  // director is destroyed.
  b.Track<PlayableTrack>("K").Clip(0, 5, "k", killer);
  RecTrack(b, "A", {{0, 5, "a"}});
  director->set_playableAsset(b.Build());
  director->Play();
  Step();
  EXPECT_TRUE(host->destroyed());
  EXPECT_TRUE(log.With("process a").empty());
  // The rest of the evaluation is dropped, but a is still torn down, and exactly once.
  EXPECT_EQ(log.With("destroy a").size(), 1u);
}

TEST_F(TimelineTest, TheAssetDestroyedUnderAPlayingDirector) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 5, "a"}});
  auto tl = b.Build();
  director->set_playableAsset(tl);
  int stopped = 0;
  director->stopped.Add(PlayableDirector::DirectorEvent::D([&](PlayableDirector*) { ++stopped; }));
  director->Play();
  Step(0.25f, 2);
  log.Take();
  // Destroying the asset acts like a Stop: the same tear-down order, one stopped event, and the
  // director no longer reports an asset.
  Object::DestroyImmediate(tl.get());
  EXPECT_THAT(log.Take(), ElementsAre("pause a", "graphStop a", "graphStop mixer:A", "destroy a", "destroy mixer:A"));
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(director->playableAsset(), nullptr);
  // This gives up the test's own reference, so the Play below runs against a director whose
  // timeline is gone.
  tl.reset();
  director->Play();
  Step();
  EXPECT_EQ(director->state(), PlayState::Paused);
}

TEST_F(TimelineTest, NestedTearDownIsReEntrant) {
  // A clip of the outer director stops the inner director when destroyed.
  TimelineBuilder ib("Inner");
  RecTrack(ib, "I", {{0, 5, "i"}});
  auto innerHost = GameObject::Create("Inner");
  auto* inner = innerHost->AddComponent<PlayableDirector>();
  inner->set_playableAsset(ib.Build());
  struct StopOnDestroy : PlayableBehaviour {
    PlayableDirector* d;
    void OnPlayableDestroy(Playable&) override { d->Stop(); }
  };
  struct StopAsset : PlayableAsset {
    PlayableDirector* d;
    std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, GameObject*) override {
      auto s = std::make_shared<StopOnDestroy>();
      s->d = d;
      return s;
    }
  };
  auto stopper = MakeObject<StopAsset>();
  stopper->d = inner;
  TimelineBuilder ob("Outer");
  ob.Track<PlayableTrack>("S").Clip(0, 5, "s", stopper);
  RecTrack(ob, "O", {{0, 5, "o"}});
  director->set_playableAsset(ob.Build());
  director->Play();
  // The inner director has to play and be stepped once as well, or its clip would not be active
  // and there would be no tear-down to nest.
  inner->Play();
  Step();
  log.Take();
  director->Stop();
  // The stopper is the first playable the outer director destroys, so the whole inner tear-down,
  // from pause to destroy, sits between the outer graphStop calls and the destruction of o. The
  // outer pass then carries on where it was. The stopper's own track writes nothing to the log.
  EXPECT_THAT(log.Take(), ElementsAre("pause o", "graphStop o", "graphStop mixer:O", "pause i", "graphStop i", "graphStop mixer:I",
                                      "destroy i", "destroy mixer:I", "destroy o", "destroy mixer:O"));
  EXPECT_EQ(inner->state(), PlayState::Paused);
}

TEST_F(TimelineTest, BindingsAreKeyedByTrackKeptAcrossStopAndReadAnewEveryFrame) {
  struct Seen : PlayableBehaviour {
    std::vector<std::string>* out;
    void ProcessFrame(Playable&, const FrameData&, Object* bound) override { out->push_back(bound ? bound->name() : "none"); }
  };
  struct SeenTrack : TrackAsset {
    // The names are collected in the track and not in the behaviour, because Stop destroys the
    // behaviour and the list has to span two graphs.
    std::vector<std::string> seen;
    std::shared_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph&, GameObject*, int) override {
      auto s = std::make_shared<Seen>();
      s->out = &seen;
      return s;
    }
  };
  // The track has no clips; its mixer is processed all the same and receives the track's binding.
  auto tl = TimelineBuilder("T").Track<SeenTrack>("S", "SeenTrack").Build();
  auto* track = static_cast<SeenTrack*>(tl->GetOutputTrack(0));
  director->set_playableAsset(tl);
  auto a = GameObject::Create("A");
  auto b = GameObject::Create("B");
  director->SetGenericBinding(track, a.get());
  director->Play();
  Step();
  director->SetGenericBinding(track, b.get());
  Step();
  Object::DestroyImmediate(b.get());
  Step();
  director->SetGenericBinding(track, a.get());
  director->Stop();
  director->Play();
  Step();
  // One entry per step: the first binding, the rebinding made between two frames, the destroyed
  // object read as null, and the binding that was set before Stop and used by the next graph.
  EXPECT_THAT(track->seen, ElementsAre("A", "B", "none", "A"));
  EXPECT_EQ(director->GetGenericBinding(track), a.get());
}

// The outer director is played first, so plain play order would step it first. Being evaluated by
// the outer clip is what moves the inner one ahead.
TEST_F(TimelineTest, NestedDirectorsAdvanceBeforeTheDirectorThatDrivesThem) {
  // The outer clip evaluates the inner director every frame; after that the inner one steps first.
  std::vector<std::string> order;
  struct Note : PlayableBehaviour {
    std::vector<std::string>* order;
    std::string name;
    PlayableDirector* drive = nullptr;
    void ProcessFrame(Playable&, const FrameData&, Object*) override {
      order->push_back(name);
      if (drive) drive->Evaluate();
    }
  };
  struct NoteAsset : PlayableAsset {
    std::vector<std::string>* order;
    std::string name;
    PlayableDirector* drive = nullptr;
    std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, GameObject*) override {
      auto n = std::make_shared<Note>();
      n->order = order;
      n->name = name;
      n->drive = drive;
      return n;
    }
  };
  auto innerHost = GameObject::Create("Inner");
  auto* inner = innerHost->AddComponent<PlayableDirector>();
  auto in = MakeObject<NoteAsset>();
  in->order = &order;
  in->name = "inner";
  inner->set_playableAsset(TimelineBuilder("I").Track<PlayableTrack>("P").Clip(0, 9, "i", in).Build());
  auto out = MakeObject<NoteAsset>();
  out->order = &order;
  out->name = "outer";
  out->drive = inner;
  director->set_playableAsset(TimelineBuilder("O").Track<PlayableTrack>("P").Clip(0, 9, "o", out).Build());
  director->Play();  // created first
  inner->Play();
  Step();
  // The first step is where the outer clip evaluates the inner director for the first time, so its
  // order is thrown away and only the next step is checked.
  order.clear();
  Step();
  // Inner steps on its own first, then the outer clip evaluates it.
  EXPECT_THAT(order, ElementsAre("inner", "outer", "inner"));
}

}  // namespace
}  // namespace engine::timeline_test
