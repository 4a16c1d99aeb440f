// The built-in tracks and the smaller decisions of the director.
#include <gmock/gmock.h>

#include <cmath>

#include "engine/fx/animator.h"
#include "tests/engine/timeline/timeline_fixture.h"

namespace engine::timeline_test {
namespace {

// The clip covers 1 to 2 on a timeline of length 4, so 0.5 and 2.5 fall on either side of it.
// Before each case the object is put in the opposite state, so a track that wrote nothing would
// fail.
TEST_F(TimelineTest, TheActivationTrackShowsItsObjectWhileAClipHasWeightAndLeavesTheLastState) {
  auto tl = TimelineBuilder("T").Duration(4).Track<ActivationTrack>("Show").Clip(1, 1).Build();
  auto target = GameObject::Create("Target");
  director->SetGenericBinding(tl->GetOutputTrack(0), target.get());
  director->set_playableAsset(tl);
  struct Case { double t; bool active; };
  for (Case c : {Case{0.5, false}, Case{1.5, true}, Case{2.5, false}}) {
    target->SetActive(!c.active);  // set by hand: undone by the next evaluated frame
    director->set_time(c.t);
    director->Evaluate();
    EXPECT_EQ(target->activeSelf(), c.active) << c.t;
  }
  // The loop ended with the object inactive at 2.5, so it is made active again first; Stop must
  // then leave it as it is.
  director->set_time(1.5);
  director->Evaluate();
  director->Stop();
  EXPECT_TRUE(target->activeSelf());
}

TEST_F(TimelineTest, TheAnimationTrackPlaysItsClipOnTheBoundAnimator) {
  auto clip = MakeObject<AnimationPlayableAsset>();
  clip->clip = "wave";
  auto tl = TimelineBuilder("T").Track<AnimationTrack>("Anim").Clip(0.5, 1, "w", clip).Build();
  auto target = GameObject::Create("Target");
  auto* animator = target->AddComponent<Animator>();
  animator->set_runtimeAnimatorController(MakeObject<RuntimeAnimatorController>(
      std::vector<std::shared_ptr<AnimationClip>>{MakeObject<AnimationClip>("wave", 1.f)}));
  // The binding is the GameObject, not the component: the track finds the Animator on it.
  director->SetGenericBinding(tl->GetOutputTrack(0), target.get());
  director->set_playableAsset(tl);
  director->Play();
  // The first step evaluates at 0 and the second at 0.25, both before the clip's start at 0.5,
  // which the third step reaches.
  Step(0.25f, 2);
  EXPECT_EQ(animator->playing(), nullptr);
  Step(0.25f);
  ASSERT_NE(animator->playing(), nullptr);
  EXPECT_EQ(animator->playing()->name(), "wave");
}

// One director runs through all the blocks, so their order counts: the asset change further down
// needs the play begun by Resume.
TEST_F(TimelineTest, SmallDecisions) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 5, "a"}});
  auto tl = b.Build();
  int stopped = 0;
  director->stopped.Add(PlayableDirector::DirectorEvent::D([&](PlayableDirector*) { ++stopped; }));
  // Resume without a graph plays.
  director->set_playableAsset(tl);
  director->Resume();
  EXPECT_EQ(director->state(), PlayState::Playing);
  Step();
  // Non-finite time writes are ignored.
  director->set_time(std::nan(""));
  director->set_time(INFINITY);
  EXPECT_EQ(director->time(), 0);
  // A new asset on a playing director tears the old graph down; bindings stay.
  auto target = GameObject::Create("Target");
  director->SetGenericBinding(tl->GetOutputTrack(0), target.get());
  director->set_playableAsset(TimelineBuilder("U").Build());
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(director->state(), PlayState::Paused);
  EXPECT_EQ(log.With("destroy a").size(), 1u);
  // The binding is keyed by the old timeline's track, which tl still keeps alive here.
  EXPECT_EQ(director->GetGenericBinding(tl->GetOutputTrack(0)), target.get());
  // Template references resolve through the director, weakly.
  director->SetReferenceValue("go", target.get());
  bool valid = false;
  EXPECT_EQ(director->GetReferenceValue("go", &valid), target.get());
  EXPECT_TRUE(valid);
  Object::DestroyImmediate(target.get());
  // The name is still registered though its object is gone, so the value is null and valid stays
  // true; a name that was never set gives false.
  EXPECT_EQ(director->GetReferenceValue("go", &valid), nullptr);
  EXPECT_TRUE(valid);
  EXPECT_EQ(director->GetReferenceValue("other", &valid), nullptr);
  EXPECT_FALSE(valid);
}

TEST_F(TimelineTest, BehaviourPauseTellsTheDirectorsPauseFromTheClipLeaving) {
  TimelineBuilder b("T");
  RecTrack(b, "A", {{0, 1, "a"}});
  director->set_playableAsset(b.Build());
  director->Play();
  Step(0.25f, 2);
  director->Pause();
  director->Resume();
  // These steps go on from 0.25 to 0.75 and then reach the clip's end at 1, where it gets the
  // plain pause.
  Step(0.5f, 2);
  EXPECT_THAT(log.With("pause"), ::testing::ElementsAre("pause(playing) a", "pause a"));
}

}  // namespace
}  // namespace engine::timeline_test
