// The helpers scripts drive directors with: playing to a time, a frame or a destination marker
// with arrival told once, signals to the script, bound track outputs, jumps, the camera helper,
// and all of it from Lua.
#include <gmock/gmock.h>

#include "brask/bindings.h"
#include "brask/effects/camera_helper.h"
#include "brask/effects/extend_timeline_kinds.h"
#include "brask/effects/signal_helper.h"
#include "brask/effects/timeline_helper.h"
#include "engine/core/application.h"
#include "engine/script/lua_env.h"
#include "engine/script/lua_stack.h"
#include "tests/engine/timeline/timeline_fixture.h"

namespace {

using engine::GameObject;
using engine::MakeObject;
using engine::Object;
using engine::PlayState;
using engine::TimelineBuilder;
using ZExtend::Timeline::DestinationMarker;

// Shared base: Helper() puts a timeline on the fixture's director and then adds the component
// under test. Arrivals, warnings and log lines collect in the vectors, which a test clears itself
// when it runs several rounds.
struct HelpersTest : engine::timeline_test::TimelineTest {
  void SetUp() override {
    TimelineTest::SetUp();
    ZExtend::Timeline::RegisterExtendTimelineKinds();
    // Set explicitly because the expected numbers rest on it: fixed steps come every 0.02 s, and
    // without a timeline one frame counts as 0.02 s.
    engine.time.fixedDeltaTime = 0.02f;
    logSink = engine::LogHub::Get().AddSink([this](engine::LogType t, const std::string& m, const std::string&) {
      if (t == engine::LogType::Warning) warnings.push_back(m);
      if (t == engine::LogType::Log) lines.push_back(m);
    });
  }
  void TearDown() override {
    // The sink captures `this`, so it is removed before the fixture goes; a later log message
    // would otherwise write into a destroyed object.
    engine::LogHub::Get().RemoveSink(logSink);
    TimelineTest::TearDown();
  }
  // A timeline of `duration` s at `fps` with destination markers {name, time} on its marker
  // track and a recording clip over its length, on the director; then the helper is added.
  TimelineHelper* Helper(double duration, double fps, std::initializer_list<std::pair<const char*, double>> dests) {
    TimelineBuilder b("T");
    b.Duration(duration).FrameRate(fps);
    // The recording clip is what makes an evaluation visible: each one leaves "process rec" in the
    // log.
    RecTrack(b, "Rec", {{0, duration, "rec"}});
    b.MarkerTrack();
    for (auto& [name, time] : dests) b.Marker(MakeObject<DestinationMarker>(), time, name);
    timeline = b.Build();
    director->set_playableAsset(timeline);
    // Added last, so the helper finds the timeline and its markers already on the director when it
    // is enabled.
    return host->AddComponent<TimelineHelper>();
  }
  // Arrivals as "name@time".
  void Arrivals(TimelineHelper* h) {
    h->SetReceiver([this](const std::string& name) { arrived.push_back(name + "@" + std::to_string(director->time())); });
  }

  std::shared_ptr<engine::TimelineAsset> timeline;
  std::vector<std::string> arrived, warnings, lines;
  int logSink = 0;
};

TEST_F(HelpersTest, EnablingPutsTheDirectorInTheScriptedMode) {
  // Autoplay, looping and a running director are the opposite of what is expected below, so each
  // check shows that enabling the helper changed the setting.
  director->playOnAwake = true;
  director->set_extrapolationMode(engine::DirectorWrapMode::Loop);
  director->set_playableAsset(TimelineBuilder("T").Duration(3).Build());
  director->Play();
  host->AddComponent<TimelineHelper>();
  EXPECT_FALSE(director->playOnAwake);
  EXPECT_EQ(director->extrapolationMode(), engine::DirectorWrapMode::Hold);
  EXPECT_EQ(director->timeUpdateMode, engine::DirectorUpdateMode::GameTime);
  EXPECT_EQ(director->state(), PlayState::Paused);
  Step(0.5f, 2);
  EXPECT_EQ(director->time(), 0) << "paused: nothing advances";
}

TEST_F(HelpersTest, PlayingToASecondPausesThereWithinOneTimelineFrame) {
  TimelineHelper* h = Helper(10, 30, {});
  h->PlayToSecond(2.0);
  EXPECT_TRUE(h->IsPlaying());
  bool done = false;
  // The limit of 500 steps, or 10 s, ends the loop if the helper does not arrive; the assertion
  // after it then fails.
  for (int i = 0; i < 500 && !done; ++i) {
    const double before = director->time();  // what this frame's fixed step sees
    Step(0.02f);
    done = before >= 2.0 - 1.0f / 30;
    EXPECT_EQ(h->IsPlaying(), !done) << "at " << before;
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(director->time(), 2.0) << "exactly the target";
  EXPECT_EQ(director->state(), PlayState::Paused);
  Step(0.02f, 10);
  EXPECT_EQ(director->time(), 2.0);
}

// The lengths run from one fixed step to 7 s, which passes both markers in a single frame. Even
// then the time must be 4.0 and "mid", merely passed on the way, must not be told.
TEST_F(HelpersTest, ArrivalAtAMarkerIsToldOnceWhateverTheFrameLength) {
  for (float dt : {0.02f, 0.3f, 2.5f, 7.0f}) {
    SCOPED_TRACE(dt);
    arrived.clear();
    TimelineHelper* h = Helper(9, 30, {{"mid", 2}, {"end", 4}});
    Arrivals(h);
    h->PlayToMarker("end");
    // Enough frames to go well past 4 s, for example 1 + 3 = 4 frames of 7 s. The surplus would
    // show a second report.
    Step(dt, static_cast<int>(10 / dt) + 3);
    EXPECT_EQ(arrived, (std::vector<std::string>{"end@" + std::to_string(4.0)}));
    EXPECT_EQ(director->time(), 4.0);
    EXPECT_FALSE(h->IsPlaying());
    // The host is reused, so the old helper goes at once and cannot act on the director in the
    // next round.
    Object::DestroyImmediate(h);
  }
}

TEST_F(HelpersTest, PlayRunsTheEndCallbackAtTheEndAndKeepsIt) {
  TimelineHelper* h = Helper(5, 30, {});
  int ends = 0;
  // 30 steps of 0.25 s make 7.5 s, more than the 5 s of the timeline.
  h->Play();
  Step(0.25f, 30);
  EXPECT_EQ(director->time(), 5.0);
  EXPECT_EQ(ends, 0) << "a fresh helper has no end callback";
  // The director rests at 5.0 after the first play, so it has to go back before there is anything
  // to play again.
  h->JumpToSecond(0);
  // The checks inside the callback fix the order: the director is already at the end and paused
  // when the script is told.
  h->Play([&] {
    ++ends;
    EXPECT_EQ(director->time(), 5.0);
    EXPECT_EQ(director->state(), PlayState::Paused);
  });
  Step(0.25f, 30);
  EXPECT_EQ(ends, 1);
  h->JumpToSecond(1);
  h->Play();  // the stored callback stays
  Step(0.25f, 30);
  EXPECT_EQ(ends, 2);
  // The director already stands at 5, so this play arrives without moving, and the stored callback
  // still runs.
  h->PlayToSecond(5);
  Step(0.25f, 3);
  EXPECT_EQ(ends, 3) << "any arrival at the end";
  Object::DestroyImmediate(h);
  EXPECT_EQ(ends, 3);
}

TEST_F(HelpersTest, MarkerPlaysRepeatWarnJumpAndKeepAnEarlierTarget) {
  // The markers are added out of time order, so the list checked next shows that the helper sorts
  // them by time.
  TimelineHelper* h = Helper(10, 30, {{"end", 4}, {"mid", 2}});
  EXPECT_EQ(h->GetAllDestinationMarker(), (std::vector<std::string>{"mid", "end"}));
  Arrivals(h);
  h->PlayToMarker("mid");
  Step(0.25f, 20);
  ASSERT_EQ(arrived.size(), 1u);
  // The marker last arrived at: only the warning.
  h->PlayToMarker("mid");
  EXPECT_EQ(warnings, (std::vector<std::string>{"Repeat Play, cur[mid], want[mid]"}));
  EXPECT_FALSE(h->IsPlaying());
  // Besides going back to 0, Stop forgets the marker last arrived at; otherwise the next play to
  // "mid" would only give the warning again.
  h->Stop();
  EXPECT_EQ(director->time(), 0);
  h->PlayToMarker("mid");
  EXPECT_TRUE(h->IsPlaying()) << "after Stop it plays again";
  Step(0.25f, 20);
  EXPECT_EQ(arrived.size(), 2u);
  // A marker target not yet reached is told at the next arrival, wherever that is.
  h->PlayToMarker("end");
  // This replaces the time to stop at but not the waiting name, so "end", whose marker is at 4, is
  // told at 9.
  h->PlayToSecond(9);
  Step(0.25f, 40);
  EXPECT_EQ(arrived.back(), "end@" + std::to_string(9.0));
  // Unknown names do nothing and log nothing; a jump to a marker counts as the last one.
  const size_t told = arrived.size();
  h->PlayToMarker("nowhere");
  h->JumpToMarker("nowhere");
  EXPECT_FALSE(h->IsPlaying());
  EXPECT_EQ(director->time(), 9.0);
  h->JumpToMarker("mid");
  EXPECT_EQ(director->time(), 2.0);
  h->PlayToMarker("mid");
  EXPECT_FALSE(h->IsPlaying());
  // The second warning comes from playing to "mid" after the jump there. The two unknown names
  // added none.
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_EQ(arrived.size(), told);
}

// A frame number is divided by the timeline's rate: 15 / 30 = 0.5 s and 90 / 60 = 1.5 s. Without a
// timeline, 10 frames become 10 * 0.02 = 0.2 s for a jump.
TEST_F(HelpersTest, FramesAreTimelineFramesAndJumpsEvaluateWithoutChangingTheState) {
  struct Case { double fps; bool hasTimeline; int frame; double jumpTo, playTo; };
  const Case cases[] = {
      {30, true, 15, 0.5, 0.5},
      {60, true, 90, 1.5, 1.5},
      {30, false, 10, 0.2, 0},  // without a timeline: 0.02 s per frame, plays to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, frame " << c.frame);
    // A new host and director for each case, so no helper or timeline of the case before remains,
    // which the case without a timeline depends on.
    host = GameObject::Create("Host");
    director = host->AddComponent<engine::PlayableDirector>();
    TimelineHelper* h = c.hasTimeline ? Helper(10, c.fps, {}) : host->AddComponent<TimelineHelper>();
    // Empties the log of what building and enabling wrote, so the count below covers the jump
    // alone.
    log.Take();
    h->JumpToFrame(c.frame);
    EXPECT_NEAR(director->time(), c.jumpTo, 1e-6);
    EXPECT_FALSE(h->IsPlaying());
    if (c.hasTimeline) {
      EXPECT_EQ(log.With("process rec").size(), 1u) << "evaluated once";
    }
    // Twice the frame, so the target differs from where the jump left the director: frame 30 at 30
    // fps is 1.0 s, frame 180 at 60 fps is 3.0 s.
    h->PlayToFrame(c.frame * 2);
    EXPECT_TRUE(h->IsPlaying());
    h->JumpToFrame(0);
    EXPECT_TRUE(h->IsPlaying()) << "a jump leaves the play under way";
    // 200 steps of 0.02 s make 4 s, enough to reach the farthest target, 3.0 s, from 0.
    Step(0.02f, 200);
    EXPECT_NEAR(director->time(), c.playTo * 2, 1e-6);
    EXPECT_FALSE(h->IsPlaying());
  }
}

// ---- the signal helper ----------------------------------------------------------------------

struct SignalHelperTest : HelpersTest {
  // Emitters of "hit" at 1 s and "boom" at 2 s on the marker track (and one without a signal),
  // two outputs named "Shared".
  SignalHelper* Helper() {
    TimelineBuilder b("S");
    b.Duration(4);
    // The order of these tracks gives the output indexes the binding test uses: 0 and 1 are
    // "Shared", 2 is "Own".
    b.Track<engine::ActivationTrack>("Shared").Clip(0, 4);
    b.Track<engine::ActivationTrack>("Shared").Clip(0, 4);
    b.Track<engine::ActivationTrack>("Own").Clip(0, 4);
    b.MarkerTrack().Signal(1, "hit").Signal(2, "boom");
    b.Marker(MakeObject<engine::SignalEmitter>(), 3, "silent");
    timeline = b.Build();
    director->set_playableAsset(timeline);
    return host->AddComponent<SignalHelper>();
  }
  // The tag tells which binding was called. A missing asset, or one whose name differs from the
  // name passed, marks the entry, so the plain comparisons in the tests cover the asset as well.
  Wexa::Brask::SignalReceiveCallback Record(const std::string& tag) {
    return [this, tag](const std::string& name, engine::SignalAsset* s) {
      heard.push_back(tag + ":" + name + (s && s->name() == name ? "" : " (wrong asset)"));
    };
  }
  std::vector<std::string> heard;
};

// A frame of 3 s passes both signals at once and must still give "hit" before "boom". The emitter
// without a signal is logged by name when the helper is added but delivers nothing.
TEST_F(SignalHelperTest, PlayDeliversTheMarkerSignalsInOrderEvenInOneLongFrame) {
  for (float dt : {0.25f, 3.0f}) {
    SCOPED_TRACE(dt);
    heard.clear();
    lines.clear();
    SignalHelper* h = Helper();
    EXPECT_EQ(lines, (std::vector<std::string>{"hit", "boom", "silent"})) << "every emitter's own name is logged";
    h->Play(Record("a"));
    EXPECT_TRUE(h->IsPlaying());
    Step(dt, 12);
    EXPECT_EQ(heard, (std::vector<std::string>{"a:hit", "a:boom"}));
    Object::DestroyImmediate(h);
    // Takes the director back to the start, so the second round meets both signals again.
    director->Stop();
  }
}

TEST_F(SignalHelperTest, ALaterBindingRedirectsEverySignalAndOthersReactionsStay) {
  // The receiver is there before the helper, which has to use it and leave the foreign reaction
  // alone.
  auto* receiver = host->AddComponent<engine::SignalReceiver>();
  auto foreign = engine::SignalAsset::Create("foreign");
  receiver->AddEmptyReaction(foreign);
  SignalHelper* h = Helper();
  h->bindSignalReceiver(Record("old"));
  h->BindSignalReceiver(Record("new"));
  h->bindSignalReceiver(nullptr);  // none: nothing changes
  // Binding twice must replace the helper's reactions; adding them again would give 5.
  EXPECT_EQ(receiver->Count(), 3) << "hit, boom and the foreign one";
  EXPECT_TRUE(receiver->HasReaction(foreign.get()));
  // The director is played directly, so the binding alone is enough for the signals to arrive.
  director->Play();
  Step(0.25f, 12);
  EXPECT_EQ(heard, (std::vector<std::string>{"new:hit", "new:boom"}));
  // Once the helper is gone its reactions call nothing.
  heard.clear();
  // The receiver stays on the host with its reactions, so the next run still triggers them. They
  // must notice that the helper is gone, without calling the old callback or raising an error.
  Object::DestroyImmediate(h);
  director->Stop();
  director->Play();
  Step(0.25f, 12);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(SignalHelperTest, BindingsJumpsPauseAndStop) {
  SignalHelper* h = Helper();
  auto target = GameObject::Create("Target");
  h->BindTrackObject("Shared", target.get());
  EXPECT_EQ(director->GetGenericBinding(timeline->GetOutputTrack(0)), target.get());
  EXPECT_EQ(director->GetGenericBinding(timeline->GetOutputTrack(1)), target.get()) << "every output of the name";
  EXPECT_EQ(director->GetGenericBinding(timeline->GetOutputTrack(2)), nullptr);
  h->JumpToMarker("boom");
  EXPECT_EQ(director->time(), 2.0);
  h->JumpToMarker("silent");  // no signal: not a marker of the helper
  h->JumpToMarker("nowhere");
  EXPECT_EQ(director->time(), 2.0);
  // Starts at 2.0, where the jump left the director; Pause must stop it and leave it able to play
  // again.
  h->Play(Record("a"));
  h->Pause();
  EXPECT_FALSE(h->IsPlaying());
  EXPECT_EQ(director->state(), PlayState::Paused);
  h->Play(Record("a"));
  h->Stop();
  EXPECT_FALSE(h->IsPlaying());
  EXPECT_EQ(director->time(), 0);
  // Without a timeline: no receiver is added and nothing is bound.
  auto bare = GameObject::Create("Bare");
  // A director without an asset: the helper has no signals to bind, so Play and BindTrackObject
  // must pass without effect.
  bare->AddComponent<engine::PlayableDirector>();
  auto* lone = bare->AddComponent<SignalHelper>();
  lone->Play(Record("b"));
  lone->BindTrackObject("Shared", target.get());
  EXPECT_EQ(bare->GetComponent<engine::SignalReceiver>(), nullptr);
}

// ---- the camera helper ------------------------------------------------------------------------

TEST_F(HelpersTest, TheCameraHelperReachesTheLiveVirtualCameraAndClearsTheSoloCamera) {
  auto cam = GameObject::Create("Camera");
  cam->AddComponent<engine::VirtualCameraBrain>();
  auto* helper = cam->AddComponent<CameraHelper>();
  std::vector<GameObject*> recovered;
  auto recover = [&](GameObject* g) { recovered.push_back(g); };
  // No virtual camera exists yet, so this position goes nowhere and is not kept; it is set again
  // once there is one.
  helper->SetCameraPos({1, 2, 3});
  helper->MoveCamera(recover);
  EXPECT_TRUE(recovered.empty()) << "no live virtual camera";
  auto shot = GameObject::Create("Shot");
  // The new virtual camera counts as live at once, as the next call reaches it without a step in
  // between.
  auto* vcam = shot->AddComponent<engine::VirtualCamera>();
  helper->SetCameraPos({1, 2, 3});
  EXPECT_EQ(shot->transform()->position(), (engine::Vector3{1, 2, 3}));
  helper->MoveCamera(recover);
  // A null callback is accepted and adds no entry, which is why one camera is expected in the
  // list.
  helper->MoveCamera(nullptr);
  EXPECT_EQ(recovered, (std::vector<GameObject*>{shot.get()}));
  EXPECT_EQ(shot->transform()->position(), (engine::Vector3{1, 2, 3})) << "the callback moves it, not the helper";
  // The solo camera is static state shared by all brains, so destroying the helper has to clear it
  // or it would stay set after the scene.
  engine::VirtualCameraBrain::set_SoloCamera(vcam);
  Object::DestroyImmediate(helper);
  EXPECT_EQ(engine::VirtualCameraBrain::SoloCamera(), nullptr);
}

// ---- from Lua ---------------------------------------------------------------------------------

TEST_F(HelpersTest, ScriptsDriveBothHelpersThroughTheBindings) {
  RegisterFrameworkBindings();
  // The returned pointer is not needed, because the script fetches the same component from the
  // host.
  Helper(6, 30, {{"mid", 2}, {"end", 4}});
  TimelineBuilder b("S");
  b.Duration(3).MarkerTrack().Signal(1, "hit");
  auto signals = GameObject::Create("Signals");
  signals->AddComponent<engine::PlayableDirector>()->set_playableAsset(b.Build());
  engine::script::LuaEnv env;
  env.Global().Set("host", host.get());
  env.Global().Set("signals", signals.get());
  // The names without `local` are Lua globals and remain for the later DoString calls, which read
  // `helper`, `arrived`, `ended` and `heard` again.
  auto r = env.DoString(R"(
    helper = host:GetComponent("TimelineHelper")
    arrived, ended, heard = {}, 0, {}
    helper:SetReceiver(function(name) arrived[#arrived + 1] = name end)
    helper:PlayToMarker("mid")
    local names = helper:GetAllDestinationMarker()
    local s = signals:AddComponent(CS.SignalHelper)
    s:Play(function(name, asset) heard[#heard + 1] = name .. "/" .. asset.name end)
    return names[1], names[2], helper:IsPlaying(), s:IsPlaying(), CS.TimelineHelper ~= nil)",
                        "test");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].text, "mid");
  EXPECT_EQ(r[1].text, "end");
  EXPECT_TRUE(r[2].boolean);
  EXPECT_TRUE(r[3].boolean);
  EXPECT_TRUE(r[4].boolean);
  // 16 steps of 0.25 s make 4 s, past "mid" at 2 s on one director and "hit" at 1 s on the other.
  Step(0.25f, 16);
  env.DoString("helper:Play(function() ended = ended + 1 end)", "test");
  Step(0.25f, 24);
  auto out = env.DoString("return #arrived, arrived[1], ended, heard[1], helper:IsPlaying()", "test");
  ASSERT_EQ(out.size(), 5u);
  // Still one arrival: playing on from 2 to the end passes the "end" marker at 4 s without telling
  // it, since it was not the target.
  EXPECT_EQ(out[0].integer, 1);
  EXPECT_EQ(out[1].text, "mid");
  EXPECT_EQ(out[2].integer, 1);
  EXPECT_EQ(out[3].text, "hit/hit");
  EXPECT_FALSE(out[4].boolean);
  EXPECT_EQ(director->time(), 6.0);
  // A destroyed helper raises a clear error.
  Object::DestroyImmediate(host->GetComponent<TimelineHelper>());
  // The script's `helper` outlives the component. pcall turns the raised error into false and a
  // message, so both can be returned and checked.
  auto e = env.DoString("local ok, err = pcall(function() helper:Stop() end) return ok, tostring(err)", "test");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_FALSE(e[0].boolean);
  EXPECT_THAT(e[1].text, ::testing::HasSubstr("destroyed"));
}

}  // namespace
