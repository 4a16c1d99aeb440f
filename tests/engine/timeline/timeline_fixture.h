#pragma once
// A host with a director in a running engine, and behaviours that record their callbacks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/signal_receiver.h"
#include "engine/timeline/timeline_builder.h"

namespace engine::timeline_test {

struct CallLog {
  std::vector<std::string> lines;
  void Add(std::string s) { lines.push_back(std::move(s)); }
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  // Lines that start with `prefix`.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

// Records "<call> <name>" for every callback; `throwIn` names a callback that throws.
class RecordingBehaviour : public PlayableBehaviour {
 public:
  RecordingBehaviour(std::string name, CallLog* log) : name_(std::move(name)), log_(log) {}
  std::string throwIn;
  void OnGraphStart(Playable&) override { Rec("graphStart"); }
  void OnGraphStop(Playable&) override { Rec("graphStop"); }
  void OnPlayableCreate(Playable&) override { Rec("create"); }
  void OnPlayableDestroy(Playable&) override { Rec("destroy"); }
  void OnBehaviourPlay(Playable&, const FrameData&) override { Rec("play"); }
  void OnBehaviourPause(Playable&, const FrameData& f) override {
    Rec(f.effectivePlayState == PlayState::Playing ? "pause(playing)" : "pause");
  }
  void PrepareFrame(Playable&, const FrameData&) override { Rec("prepare"); }
  void ProcessFrame(Playable& p, const FrameData& f, Object*) override {
    lastTime = p.GetTime();
    lastPrevious = p.GetPreviousTime();
    lastInfo = f;
    Rec("process");
  }
  double lastTime = -1, lastPrevious = -1;
  FrameData lastInfo;

 private:
  void Rec(const char* what) {
    log_->Add(std::string(what) + " " + name_);
    if (throwIn == what) throw std::runtime_error("boom in " + name_);
  }
  std::string name_;
  CallLog* log_;
};

class RecordingAsset : public PlayableAsset {
  BRASK_TYPE(RecordingAsset, "Test", PlayableAsset)
 public:
  RecordingAsset(std::string name, CallLog* log, uint32_t caps = ClipCapsNone) : name_(std::move(name)), log_(log), caps_(caps) {}
  std::string throwIn;
  std::vector<std::shared_ptr<RecordingBehaviour>> made;
  std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, GameObject*) override {
    auto b = std::make_shared<RecordingBehaviour>(name_, log_);
    b->throwIn = throwIn;
    made.push_back(b);
    return b;
  }
  uint32_t clipCaps() const override { return caps_; }

 private:
  std::string name_;
  CallLog* log_;
  uint32_t caps_;
};

class RecordingTrack : public TrackAsset {
  BRASK_TYPE(RecordingTrack, "Test", TrackAsset)
 public:
  CallLog* log = nullptr;
  std::shared_ptr<RecordingBehaviour> mixer;
  std::shared_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph&, GameObject*, int) override {
    mixer = std::make_shared<RecordingBehaviour>("mixer:" + name(), log);
    return mixer;
  }
};

// A receiver that records what it hears and runs a hook.
class RecordingReceiver : public MonoBehaviour, public INotificationReceiver {
  BRASK_TYPE(RecordingReceiver, "Test", MonoBehaviour)
 public:
  std::vector<std::string> heard;
  std::function<void(const std::string&)> onHeard;
  void OnNotify(Playable&, INotification&, Object* context) override {
    std::string name = context ? context->name() : "?";
    heard.push_back(name);
    if (onHeard) onHeard(name);
  }
};

class TimelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = LogHub::Get().AddSink([this](LogType t, const std::string& m, const std::string&) {
      if (t == LogType::Exception || t == LogType::Error) errors.push_back(m);
    });
    engine.time.maximumDeltaTime = 10;  // frames as long as the tests ask
    host = GameObject::Create("Host");
    director = host->AddComponent<PlayableDirector>();
    director->playOnAwake = false;
  }
  // The test's locals are gone: events raised by the engine's tear-down must not reach them.
  void TearDown() override {
    LogHub::Get().RemoveSink(sink_);
    for (auto* d : engine.FindObjectsOfType<PlayableDirector>(true)) {
      d->played.Clear();
      d->stopped.Clear();
    }
    for (auto* r : engine.FindObjectsOfType<RecordingReceiver>(true)) r->onHeard = nullptr;
  }

  // Steps frames of `dt` seconds (values exact in 32 bits keep the arithmetic exact).
  void Step(float dt = 0.25f, int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Step(dt);
  }
  std::shared_ptr<RecordingAsset> Clip(const std::string& name, uint32_t caps = ClipCapsNone) {
    return MakeObject<RecordingAsset>(name, &log, caps);
  }
  // A track of recording clips, each {start, duration, name}.
  TimelineBuilder& RecTrack(TimelineBuilder& b, const std::string& track,
                            std::initializer_list<std::tuple<double, double, std::string>> clips) {
    b.Track<RecordingTrack>(track, "RecordingTrack");
    static_cast<RecordingTrack*>(b.track())->log = &log;
    for (auto& [s, d, n] : clips) b.Clip(s, d, n, Clip(n));
    return b;
  }

  // Declared before the engine: the engine's tear-down still records into them.
  CallLog log;
  std::vector<std::string> errors;
  Engine engine;
  std::shared_ptr<GameObject> host;
  PlayableDirector* director = nullptr;

 private:
  int sink_ = 0;
};

}  // namespace engine::timeline_test
