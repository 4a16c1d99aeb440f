// The bindings are read once per evaluation, just before the process pass: a rebinding made by an
// earlier callback of the same evaluation (a clip starting, a prepare) reaches that evaluation's
// process calls; one made during the process pass reaches the next evaluation (or a nested one).
// The same whether the frame runs its prepare pass or skips it as a steady frame.
#include <gmock/gmock.h>

#include <functional>

#include "tests/engine/timeline/timeline_fixture.h"

namespace engine::timeline_test {
namespace {

// (callback, clip, its playable); runs in every callback below.
using Hook = std::function<void(const std::string&, const std::string&)>;

class BoundBehaviour : public PlayableBehaviour {
 public:
  BoundBehaviour(std::string name, bool prepares, CallLog* log, const Hook* hook)
      : name_(std::move(name)), prepares_(prepares), log_(log), hook_(hook) {}
  void OnBehaviourPlay(Playable&, const FrameData&) override { (*hook_)("play", name_); }
  void PrepareFrame(Playable& p, const FrameData& f) override {
    if (!prepares_) return PlayableBehaviour::PrepareFrame(p, f);
    (*hook_)("prepare", name_);
  }
  void ProcessFrame(Playable& p, const FrameData&, Object* bound) override {
    log_->Add(name_ + "@" + std::to_string(p.GetGraph().GetResolver()->time()).substr(0, 4) + "=" +
              (bound ? bound->name() : "none"));
    (*hook_)("process", name_);
  }

 private:
  std::string name_;
  bool prepares_;
  CallLog* log_;
  const Hook* hook_;
};

class BoundAsset : public PlayableAsset {
  BRASK_TYPE(BoundAsset, "Test", PlayableAsset)
 public:
  BoundAsset(std::string name, bool prepares, CallLog* log, const Hook* hook)
      : name_(std::move(name)), prepares_(prepares), log_(log), hook_(hook) {}
  std::shared_ptr<PlayableBehaviour> CreatePlayable(PlayableGraph&, GameObject*) override {
    return std::make_shared<BoundBehaviour>(name_, prepares_, log_, hook_);
  }

 private:
  std::string name_;
  bool prepares_;
  CallLog* log_;
  const Hook* hook_;
};

TEST_F(TimelineTest, ARebindingReachesTheProcessCallsOfTheEvaluationItWasMadeBeforeOrIn) {
  struct Scene {
    PlayableDirector& d;
    TimelineAsset& tl;
    GameObject& c;
  };
  struct Case {
    const char* what;
    const char* when;  // the callback that acts, once, at `at`
    const char* who;
    double at;
    std::function<void(Scene&)> act;
    std::vector<std::string> shows;  // process lines of output B ("b1@time=bound"), in order, from 0.5 to 1.25
  };
  const Case cases[] = {
      {"a clip rebinds its output as it starts", "play", "b1", 0.5,
       [](Scene& s) { s.d.SetGenericBinding(s.tl.GetOutputTrack(1), &s.c); },
       {"b1@0.50=ObjC", "b1@0.75=ObjC", "b1@1.00=ObjC", "b1@1.25=ObjC"}},
      {"a clip clears its output's binding as it starts", "play", "b1", 0.5,
       [](Scene& s) { s.d.ClearGenericBinding(s.tl.GetOutputTrack(1)); },
       {"b1@0.50=none", "b1@0.75=none", "b1@1.00=none", "b1@1.25=none"}},
      {"a clip of the first output rebinds the second in its prepare", "prepare", "a1", 0.75,
       [](Scene& s) { s.d.SetGenericBinding(s.tl.GetOutputTrack(1), &s.c); },
       {"b1@0.50=ObjB", "b1@0.75=ObjC", "b1@1.00=ObjC", "b1@1.25=ObjC"}},
      {"a clip of the first output rebinds the second in its process", "process", "a1", 0.75,
       [](Scene& s) { s.d.SetGenericBinding(s.tl.GetOutputTrack(1), &s.c); },
       {"b1@0.50=ObjB", "b1@0.75=ObjB", "b1@1.00=ObjC", "b1@1.25=ObjC"}},
      {"the same, then evaluates the director", "process", "a1", 0.75,
       [](Scene& s) {
         s.d.SetGenericBinding(s.tl.GetOutputTrack(1), &s.c);
         s.d.Evaluate();
       },
       {"b1@0.50=ObjB", "b1@0.75=ObjC", "b1@0.75=ObjC", "b1@1.00=ObjC", "b1@1.25=ObjC"}},
  };
  for (const Case& c : cases)
    for (bool prepares : {false, true}) {
      if (std::string(c.when) == "prepare" && !prepares) continue;
      SCOPED_TRACE(std::string(c.what) + (prepares ? ", clips preparing" : ", a steady graph"));
      CallLog calls;
      bool done = false;
      Hook hook = [](const std::string&, const std::string&) {};
      auto objA = GameObject::Create("ObjA"), objB = GameObject::Create("ObjB"), objC = GameObject::Create("ObjC");
      // Output A: a1 [0, 2); output B: b1 [0.5, 2).
      TimelineBuilder b("T");
      b.Track<PlayableTrack>("A").Clip(0, 2, "a1", MakeObject<BoundAsset>("a1", prepares, &calls, &hook));
      b.Track<PlayableTrack>("B").Clip(0.5, 1.5, "b1", MakeObject<BoundAsset>("b1", prepares, &calls, &hook));
      auto tl = b.Build();
      director->set_playableAsset(tl);
      director->SetGenericBinding(tl->GetOutputTrack(0), objA.get());
      director->SetGenericBinding(tl->GetOutputTrack(1), objB.get());
      Scene scene{*director, *tl, *objC};
      hook = [&](const std::string& when, const std::string& who) {
        if (done || when != c.when || who != c.who || director->time() != c.at) return;
        done = true;
        c.act(scene);
      };
      director->Play();
      Step(0.25f, 6);  // 0 to 1.25
      director->Stop();
      EXPECT_TRUE(done);
      EXPECT_THAT(calls.With("b1@"), ::testing::ElementsAreArray(c.shows));
      EXPECT_THAT(calls.With("a1@"), ::testing::Contains("a1@1.25=ObjA"));
      director->set_playableAsset(nullptr);
    }
}

}  // namespace
}  // namespace engine::timeline_test
