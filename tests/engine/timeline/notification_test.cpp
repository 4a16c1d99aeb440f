// Markers and notifications: once each, in time order, across skipped frames and loop wraps,
// trigger-once per graph, routing to receivers, and listeners that stop the director or write
// its time.
#include <gmock/gmock.h>

#include "tests/engine/timeline/timeline_fixture.h"

namespace engine::timeline_test {
namespace {

using ::testing::ElementsAre;

// Each test builds a one-track timeline, hands it to Use, then plays it on the fixture's director
// with Step and compares what the host's receivers heard. The first step after Play evaluates the
// start time itself, so n steps of 0.25 s reach (n - 1) * 0.25.
class NotificationTest : public TimelineTest {
 protected:
  // A signal track bound to the host, with the host's recording receiver.
  void Use(TimelineBuilder& b) {
    auto tl = b.Build();
    director->set_playableAsset(tl);
    // Only signal tracks get a binding; a timeline's marker track stays unbound and reaches the
    // host because the director sits on it.
    for (auto& t : tl->GetOutputTracks())
      if (t->kind() == "SignalTrack") director->SetGenericBinding(t.get(), host.get());
    // Adds one more receiver per call, so a test that calls Use again on the same host must
    // destroy the earlier one first.
    receiver = host->AddComponent<RecordingReceiver>();
  }
  RecordingReceiver* receiver = nullptr;
};

TEST_F(NotificationTest, MarkersFireOnceInTimeOrderAlsoWhenAFrameSkipsSeveral) {
  TimelineBuilder b("T");
  // Added out of time order (0.6 before 0.3), so the expected "hit", "boom" shows that delivery
  // sorts by time. The marker at 2 stays silent: the last step ends at 1.5.
  b.Duration(10).Track<SignalTrack>("S").Signal(0, "start").Signal(0.6, "boom").Signal(0.3, "hit").Signal(2, "later");
  Use(b);
  director->Play();
  Step(0.25f);  // first evaluation at 0: the marker at 0 fires
  EXPECT_THAT(receiver->heard, ElementsAre("start"));
  director->set_time(0.25);  // a time write: its start is included next
  Step(0.75f);  // 0.25 -> 1.0 passes hit and boom
  EXPECT_THAT(receiver->heard, ElementsAre("start", "hit", "boom"));
  Step(0.25f, 2);
  EXPECT_EQ(receiver->heard.size(), 3u);
}

// A marker exactly at the duration counts as passed when the time wraps. The second crossing of
// 0.9, from 0.75 to 1.0, delivers "end" without "once", since the graph is still the one that
// fired it.
TEST_F(NotificationTest, LoopWrapFiresTheEndThenTheStartAndTriggerOnceHoldsAcrossLoops) {
  TimelineBuilder b("T");
  b.Duration(1).Track<SignalTrack>("S").Signal(0.2, "early").Signal(0.9, "once", true).Signal(1.0, "end");
  Use(b);
  director->set_extrapolationMode(DirectorWrapMode::Loop);
  director->Play();
  Step(0.25f);              // 0
  Step(0.5f);               // 0.5: early
  Step(0.75f);              // 1.25 -> 0.25: once, end, then early
  Step(0.25f, 3);           // 0.5, 0.75, 1.0 -> 0: end
  Step(0.25f);              // 0.25: early
  EXPECT_THAT(receiver->heard, ElementsAre("early", "once", "end", "early", "end", "early"));
}

TEST_F(NotificationTest, HoldFiresAMarkerAtTheDurationOnceAndNoneDeliversItBeforeStopping) {
  for (DirectorWrapMode mode : {DirectorWrapMode::Hold, DirectorWrapMode::None}) {
    TimelineBuilder b("T");
    // No duration is set, so it comes from the marker: 1 s, reached by the third of the five
    // steps. The two steps after it would show a repeat in Hold mode.
    b.Track<SignalTrack>("S").Signal(1.0, "final");
    Use(b);
    director->set_extrapolationMode(mode);
    std::vector<std::string> order;
    receiver->onHeard = [&](const std::string& n) { order.push_back(n + (director->state() == PlayState::Playing ? " playing" : " stopped")); };
    // The previous round's listener refers to that round's `order`, which is gone by now.
    director->stopped.Clear();
    director->stopped.Add(PlayableDirector::DirectorEvent::D([&](PlayableDirector*) { order.push_back("stopped"); }));
    director->Play();
    Step(0.5f, 5);
    if (mode == DirectorWrapMode::Hold) EXPECT_THAT(order, ElementsAre("final playing"));
    else EXPECT_THAT(order, ElementsAre("final playing", "stopped"));
    // Stops while `order` is still in scope, because the stopped listener writes to it.
    director->Stop();
    Object::DestroyImmediate(receiver);
  }
}

TEST_F(NotificationTest, ManualEvaluationAndPausedDirectorsFireNothing) {
  TimelineBuilder b("T");
  b.Duration(5).Track<SignalTrack>("S").Signal(0, "zero").Signal(1, "one");
  Use(b);
  director->Evaluate();
  // Puts the time right on the marker "one", so that a manual evaluation would hit it if it
  // delivered at all.
  director->set_time(1);
  director->Evaluate();
  EXPECT_TRUE(receiver->heard.empty());
  director->set_time(0.5);
  director->Play();
  // No frame runs between Play and Pause. The three 1 s steps would carry a playing director from
  // 0.5 past the marker at 1.
  director->Pause();
  Step(1, 3);
  EXPECT_TRUE(receiver->heard.empty());
}

TEST_F(NotificationTest, MarkerTrackMarkersReachTheReceiversOnTheDirectorsObjectInComponentOrder) {
  TimelineBuilder b("T");
  b.Duration(2).MarkerTrack().Signal(0.5, "m");
  Use(b);
  auto* second = host->AddComponent<RecordingReceiver>();
  auto* signals = host->AddComponent<SignalReceiver>();
  int reactions = 0;
  SignalReaction r;
  r.Add(SignalReaction::D([&] { ++reactions; }));
  // The reaction is found because Named gives back the same asset that the builder put in the
  // marker.
  signals->AddReaction(SignalAsset::Named("m"), r);
  director->Play();
  Step(0.25f, 3);
  EXPECT_THAT(receiver->heard, ElementsAre("m"));
  EXPECT_THAT(second->heard, ElementsAre("m"));
  EXPECT_EQ(reactions, 1);
}

TEST_F(NotificationTest, SignalReactionsKeyOnTheSignalAssetsIdentity) {
  TimelineBuilder b("T");
  b.Duration(2).Track<SignalTrack>("S").Signal(0.5, "hit").Signal(0.75, "miss");
  Use(b);
  auto* signals = host->AddComponent<SignalReceiver>();
  std::vector<std::string> got;
  auto hit = SignalAsset::Named("hit");
  SignalReaction r;
  r.Add(SignalReaction::D([&] { got.push_back("hit"); }));
  EXPECT_TRUE(signals->AddReaction(hit, r));
  // A signal holds one reaction: the second add is refused and the first stays, as the single
  // "hit" below shows.
  EXPECT_FALSE(signals->AddReaction(hit, SignalReaction()));
  EXPECT_TRUE(signals->HasReaction(hit.get()));
  EXPECT_FALSE(signals->HasReaction(SignalAsset::Create("hit").get()));  // same name, another asset
  director->Play();
  Step(0.25f, 4);
  EXPECT_THAT(got, ElementsAre("hit"));
  signals->Remove(hit.get());
  EXPECT_EQ(signals->Count(), 0);
}

TEST_F(NotificationTest, AListenerThatStopsTheDirectorDropsWhatIsStillPending) {
  TimelineBuilder b("T");
  b.Duration(5).Track<SignalTrack>("S").Signal(0.5, "a").Signal(0.6, "stop").Signal(0.7, "c");
  Use(b);
  receiver->onHeard = [&](const std::string& n) {
    if (n == "stop") director->Stop();
  };
  director->Play();
  Step(0.25f);
  // One frame from 0 to 1.0 collects all three markers, so "c" is already due when "stop" ends the
  // director.
  Step(1.0f);
  EXPECT_THAT(receiver->heard, ElementsAre("a", "stop"));
  EXPECT_EQ(director->state(), PlayState::Paused);
}

TEST_F(NotificationTest, AListenerMayDestroyReceiversOrWriteTheTime) {
  TimelineBuilder b("T");
  b.Duration(5).Track<SignalTrack>("S").Signal(0.5, "a").Signal(0.6, "b").Signal(0.7, "c");
  Use(b);
  auto* second = host->AddComponent<RecordingReceiver>();
  // Tells whether the receiver is gone without touching the raw pointer, which must not be used
  // after the destruction.
  Handle<RecordingReceiver> secondHandle(second);
  receiver->onHeard = [&](const std::string& n) {
    if (n == "a") Object::DestroyImmediate(second);
    if (n == "b") {
      director->set_time(3);
      // Destroys the receiver whose own hook is running, so nothing after this line may use it.
      Object::DestroyImmediate(receiver);
    }
  };
  director->Play();
  Step(0.25f);
  Step(1.0f);
  EXPECT_FALSE(secondHandle.alive());
  EXPECT_EQ(director->time(), 3);
  // A fresh listener, since both earlier ones are destroyed. It would hear "c" if the marker at
  // 0.7 were still pending after the jump to 3.
  auto* third = host->AddComponent<RecordingReceiver>();
  Step(0.25f);
  EXPECT_TRUE(third->heard.empty());  // the jump skipped nothing to fire: from 3 on
  EXPECT_EQ(director->state(), PlayState::Playing);
}

TEST_F(NotificationTest, InEditModeOnlyEditModeNotificationsAreDelivered) {
  auto quiet = MakeObject<SignalEmitter>();
  quiet->asset = SignalAsset::Named("quiet");
  quiet->emitInEditor = false;
  TimelineBuilder b("T");
  // Both markers sit at 0.5, so the emitter's editor setting is what separates them, not the time.
  b.Duration(5).Track<SignalTrack>("S").Signal(0.5, "loud").Marker(quiet, 0.5, "quiet");
  Use(b);
  engine.app.isPlaying = false;
  director->Play();
  Step(0.25f, 4);
  engine.app.isPlaying = true;
  EXPECT_THAT(receiver->heard, ElementsAre("loud"));
}

}  // namespace
}  // namespace engine::timeline_test
