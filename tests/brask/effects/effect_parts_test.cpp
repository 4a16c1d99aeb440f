// The pieces an effect is made of: the start-value pass and its end-value records, target
// lookup, binders, curve components, and the effect behaviour's checks.
#include <gtest/gtest.h>

#include "brask/effects/track_handles.h"
#include "brask/effects/z_effect_behaviour.h"
#include "engine/timeline/timeline_builder.h"
#include "tests/brask/effects/effect_fixture.h"

namespace {

using namespace effect_test;
using engine::Vector3;

// Needs no stored effects: the tests build their EffectStruct and timelines by hand and call the
// single steps of ZEffectHelper directly.
struct EffectPartsTest : EffectFixture {
  void SetUp() override {
    EffectFixture::SetUp();
    StartEffects();
  }
  // Makes one description entry. The clips come before the track name, so an entry that only needs
  // binding passes {} for both start and clips.
  static TrackInfoStruct Entry(TimelineTrackType type, const std::string& target, Vector3 start = {},
                               std::vector<TrackClipStruct> clips = {}, const std::string& track = "") {
    TrackInfoStruct t;
    t.timelineTrackType = type;
    t.gameObjectName = target;
    t.trackName = track;
    t.start = start;
    t.trackClipStructs = std::move(clips);
    return t;
  }
  // The game object on which the tests put the behaviour and the director, and below which targets
  // are looked up.
  engine::GameObject* Host() { return window->displayObject(); }
};

TEST_F(EffectPartsTest, TheStartValuePassSetsEachTypesStartAndRecordsEveryClip) {
  // Values other than the neutral ones, so that the checks below show whether alpha is multiplied
  // by originAlpha and the position shifted by relationOffset.
  bg->originAlpha = 0.5f;
  bg->relationOffset = {10, -4};
  using T = TimelineTrackType;
  EffectStruct e;
  e.trackInfoList = {Entry(T::alpha, "bg", {0.6f, 0, 0}, {{"a", 1, {1, 0, 0}}, {"b", 2, {0.5f, 0, 0}}}),
                     Entry(T::size, "bg", {30, 40, 0}), Entry(T::skew, "bg", {5, 6, 0}),
                     Entry(T::position, "bg", {1, 2, 0}), Entry(T::scale, "bg", {2, 3, 0}),
                     Entry(T::rotation, "bg", {7, 8, 9}), Entry(T::color, "title", {1, 1, 1}),
                     Entry(T::alpha, "missing", {0, 0, 0}, {{"c", 1, {}}})};
  // Added before the pass, because the pass stores its end-value records in the host's behaviour.
  ZEffectBehaviour* b = ZEffectBehaviour::AddBehaviour(Host());
  ZEffectHelper::InitGObjectStartState(e, Host());
  // 0.6 from the entry times the originAlpha of 0.5.
  EXPECT_FLOAT_EQ(bg->alpha(), 0.3f);
  EXPECT_EQ(bg->size(), engine::Vector2(30, 40));
  EXPECT_EQ(bg->skew(), engine::Vector2(5, 6));
  // The start (1, 2) plus the offset (10, -4).
  EXPECT_EQ(bg->xy(), engine::Vector2(11, -2));
  EXPECT_EQ(engine::Vector2(bg->scaleX(), bg->scaleY()), engine::Vector2(2, 3));
  EXPECT_EQ(Vector3(bg->rotationX(), bg->rotationY(), bg->rotation()), Vector3(7, 8, 9));
  // Both records come from the two clips of the first entry. The other entries for bg have no
  // clips, and clip "c" belongs to the target that was not found.
  ASSERT_EQ(b->_clipGoDestStructs->size(), 2u) << "a missing target is skipped";
  // Records keep the order of the clips, so index 1 is clip "b", which ends at 2 s.
  EXPECT_FLOAT_EQ((*b->_clipGoDestStructs)[1].endTime, 2);
  EXPECT_EQ((*b->_clipGoDestStructs)[1].go.get(), bg->displayObject());

  // A target that is not a UI object ends the pass: later entries get nothing.
  auto plain = engine::GameObject::Create("plain");
  plain->transform()->SetParent(Host()->transform(), false);
  // Set to 1 so that a start value written by the last entry would show: it would give 0.2 * 0.5 =
  // 0.1.
  bg->set_alpha(1);
  e.trackInfoList = {Entry(T::size, "bg", {1, 1, 0}, {{"s", 1, {}}}), Entry(T::alpha, "plain", {}, {{"p", 1, {}}}),
                     Entry(T::alpha, "bg", {0.2f, 0, 0}, {{"a", 1, {}}})};
  ZEffectHelper::InitGObjectStartState(e, Host());
  EXPECT_EQ(bg->size(), engine::Vector2(1, 1));
  EXPECT_FLOAT_EQ(bg->alpha(), 1) << "no start value after the plain object";
  // The two records from the first pass plus the one for clip "s", which comes before the plain
  // object; neither "p" nor the last "a" is added.
  EXPECT_EQ(b->_clipGoDestStructs->size(), 3u) << "the director is not found yet: old records stay, one more added";
}

// A path is tried below the host first; after that, a name without a slash may match an object
// anywhere in the scene. "Container/" is cut out wherever it stands, so "Panel/Container/icon" is
// looked up as "Panel/icon".
TEST_F(EffectPartsTest, TargetsAreFoundBelowTheHostThenByNameInTheScene) {
  auto inner = UIObject::Make<UIComponent>();
  inner->set_name("Panel");
  window->AddChild(inner);
  auto icon = UIObject::Make<UIImage>();
  icon->set_name("icon");
  inner->AddChild(icon);
  // Not a child of the window, so only the search through the scene can find it.
  auto elsewhere = engine::GameObject::Create("Faraway");
  auto tmpl = engine::GameObject::CreateTemplate("OnlyATemplate");
  auto hidden = engine::GameObject::Create("Hidden");
  // Takes the object out of the scene-wide search, although its name matches exactly.
  hidden->set_hideFlags(engine::HideAndDontSave);
  struct Case {
    const char* path;
    engine::GameObject* expected;
  } cases[] = {
      {"bg", bg->displayObject()},
      {"Panel/icon", icon->displayObject()},
      {"Container/Panel/icon", icon->displayObject()},  // "Container/" dropped
      {"Panel/Container/icon", icon->displayObject()},
      {"Faraway", elsewhere.get()},  // scene-wide, by whole name
      {"Container/Faraway", elsewhere.get()},
      {"Panel/Faraway", nullptr},  // a path never matches a whole name
      {"OnlyATemplate", nullptr},  // templates are not searched
      {"Hidden", nullptr},
      {"PanelContainer", inner->displayObject()},  // nothing follows "Container": just the word goes
      {"nothing", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(ZEffectHelper::GetGameObject(Host()->transform(), c.path), c.expected) << c.path;
  // The route lists the names below the given root and leaves out the root's own, so the root's
  // route to itself is empty.
  EXPECT_EQ(TransformExtension::GetRoute(icon->displayObject()->transform(), Host()->transform(), "/"), "Panel/icon");
  EXPECT_EQ(TransformExtension::GetRoute(Host()->transform(), Host()->transform(), "/"), "");
}

TEST_F(EffectPartsTest, BindersAddTheDrivenComponentAndBindTheTrackByName) {
  // "FadeA" and "FadeB" are two tracks of one type for the same target, to show that they end up
  // sharing a component.
  auto timeline = engine::TimelineBuilder("ui_bind")
                      .Track<AlphaControlTrack>("FadeA").Clip(0, 1)
                      .Track<AlphaControlTrack>("FadeB").Clip(0, 1)
                      .Track<PosControlTrack>("Move").Clip(0, 1)
                      .Track<engine::ActivationTrack>("Show").Clip(0, 1)
                      .Track<engine::SignalTrack>("Sig").Signal(0.5, "ping")
                      .Build();
  using T = TimelineTrackType;
  EffectStruct e;
  e.timelineName = "ui_bind";
  // The mismatches are deliberate: the signal entry's target does not exist, "NotInTimeline" names
  // no track, and the control entry names a track that the activation entry also uses.
  e.trackInfoList = {Entry(T::alpha, "bg", {}, {}, "FadeA"),     Entry(T::alpha, "bg", {}, {}, "FadeB"),
                     Entry(T::position, "bg", {}, {}, "Move"),   Entry(T::activation, "title", {}, {}, "Show"),
                     Entry(T::signal, "ignored", {}, {}, "Sig"), Entry(T::size, "bg", {}, {}, "NotInTimeline"),
                     Entry(T::control, "bg", {}, {}, "Show")};
  auto unit = ZEffectHelper::GetUnit();
  auto* director = Host()->AddComponent<engine::PlayableDirector>();
  auto* behaviour = ZEffectBehaviour::AddBehaviour(Host());
  // Init comes before the binding, since the unit is what looks up the tracks by name.
  unit->Init("ui_bind", director, timeline.get(), 0, {});
  std::vector<std::string> heard;
  ZEffectHelper::CreateTrackAsset("ui_bind", unit, unit, Host(), behaviour, e,
                                  [&](const std::string& n, engine::SignalAsset*) { heard.push_back(n); }, nullptr);
  engine::GameObject* target = bg->displayObject();
  EXPECT_EQ(target->GetComponents<AlphaChangeCurve>().size(), 1u) << "two tracks of one type share a component";
  EXPECT_NE(target->GetComponent<PosChangeCurve>(), nullptr);
  EXPECT_NE(target->GetComponent<SizeChangeCurve>(), nullptr) << "added even for a track the timeline lacks";
  // A curve track is bound to the component that writes the property, while an activation track is
  // bound to the target's game object itself.
  EXPECT_EQ(director->GetGenericBinding(unit->GetTrack<engine::TrackAsset>("FadeA")), target->GetComponent<AlphaChangeCurve>());
  EXPECT_EQ(director->GetGenericBinding(unit->GetTrack<engine::TrackAsset>("Show")), title->displayObject());
  auto* receiver = Host()->GetComponent<engine::SignalReceiver>();
  ASSERT_NE(receiver, nullptr) << "the signal receiver sits on the host";
  EXPECT_EQ(director->GetGenericBinding(unit->GetTrack<engine::TrackAsset>("Sig")), receiver);
  // One reaction is registered, for the timeline's one signal, "ping".
  EXPECT_EQ(receiver->Count(), 1);
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Error, "track \"NotInTimeline\" is not in timeline \"ui_bind\""));
  EXPECT_EQ(unit->depth(), 1);
  unit->zEffectBehavor = behaviour;  // else the sweep disposes the unit
  director->Play();
  // Covers the marker at 0.5 s, so the callback handed to CreateTrackAsset must have run exactly
  // once.
  StepFor(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"ping"}));

  // Without a signal callback nothing is bound and the host gets no receiver.
  auto other = UIObject::Make<UIComponent>();
  auto unit2 = ZEffectHelper::GetUnit();
  auto* director2 = other->displayObject()->AddComponent<engine::PlayableDirector>();
  unit2->Init("ui_bind", director2, timeline.get(), 0, {});
  EffectStruct signalOnly;
  signalOnly.trackInfoList = {Entry(T::signal, "", {}, {}, "Sig")};
  ZEffectHelper::CreateTrackAsset("ui_bind", unit2, unit2, other->displayObject(), nullptr, signalOnly, {}, nullptr);
  EXPECT_EQ(other->displayObject()->GetComponent<engine::SignalReceiver>(), nullptr);
  other->Dispose();
}

TEST_F(EffectPartsTest, CurveComponentsWriteTheirProperty) {
  engine::GameObject* go = bg->displayObject();
  bg->relationOffset = {10, -4};
  auto* pos = go->AddComponent<PosChangeCurve>();
  // With an empty curve, the 0.5 given to change serves directly as the fraction of the way from
  // start to end.
  pos->init({0, 0, 0}, {100, 0, 0}, {}, engine::AnimationCurve());
  pos->change(0.5f);
  // Halfway to 100 is 50, plus the offset of 10; y is 0 - 4.
  EXPECT_EQ(Vector3(bg->x(), bg->y(), bg->z()), Vector3(60, -4, 0));
  // Writes the end value without any curve, again with the offset: 100 + 10 = 110.
  pos->setDest({100, 0, 0});
  EXPECT_EQ(Vector3(bg->x(), bg->y(), bg->z()), Vector3(110, -4, 0));
  EXPECT_TRUE(bg->isEffectPosInit);

  auto* rot = go->AddComponent<RotationChangeCurve>();
  rot->init({0, 0, 0}, {10, 20, 90}, engine::AnimationCurve());
  rot->change(0.5f);
  EXPECT_EQ(Vector3(bg->rotationX(), bg->rotationY(), bg->rotation()), Vector3(5, 10, 45));

  bg->originAlpha = 0.5f;
  auto* alpha = go->AddComponent<AlphaChangeCurve>();
  alpha->init(0.2f, 1.0f, engine::AnimationCurve());
  alpha->change(0.5f);
  // Halfway from 0.2 to 1.0 is 0.6, times the originAlpha of 0.5.
  EXPECT_FLOAT_EQ(bg->alpha(), 0.3f);

  auto* textColor = title->displayObject()->AddComponent<ColorChangeCurve>();
  textColor->init(engine::Color(0, 0, 0, 1), engine::Color(1, 0, 0, 1), engine::AnimationCurve());
  textColor->change(0.5f);
  EXPECT_EQ(title->color(), engine::Color(0.5f, 0, 0, 1));
  auto plain = UIObject::Make<UIComponent>();
  auto* none = plain->displayObject()->AddComponent<ColorChangeCurve>();
  // Gives the component a frame to read its starting colour before the check.
  Step();
  EXPECT_EQ(none->origin, engine::Color(1, 1, 1, 1)) << "neither image nor text: white";
  none->setDest(engine::Color(1, 0, 0, 1));  // and nothing to write
}

// End values must arrive even when no clip writes them: the timeline here has no curve tracks, so
// what changes on bg comes from the behaviour's records.
TEST_F(EffectPartsTest, TheBehaviourAppliesDueEndValuesAndPausesNestedDirectors) {
  auto timeline = engine::TimelineBuilder("ui_check").Duration(3).Track<engine::PlayableTrack>("T").Clip(0, 3).Build();
  auto* director = Host()->AddComponent<engine::PlayableDirector>();
  // Keeps the director still until the test calls Play, so that the times below count from there.
  director->playOnAwake = false;
  director->set_playableAsset(timeline);
  auto* behaviour = ZEffectBehaviour::AddBehaviour(Host());
  bg->displayObject()->AddComponent<SizeChangeCurve>();
  bg->displayObject()->AddComponent<ColorChangeCurve>();
  auto nestedHost = UIObject::Make<UIComponent>();
  window->AddChild(nestedHost);
  auto* nested = nestedHost->displayObject()->AddComponent<engine::PlayableDirector>();
  nested->playOnAwake = false;
  nested->set_playableAsset(engine::TimelineBuilder("ui_nested").Duration(5).Build());
  using T = TimelineTrackType;
  // Each record gives the target, the clip's end time, the end value and the type that says which
  // property to write.
  behaviour->addClipGoStruct({bg->displayObject(), 1, {10, 10, 0}, T::size});
  behaviour->addClipGoStruct({bg->displayObject(), 2, {20, 20, 0}, T::size});
  behaviour->addClipGoStruct({bg->displayObject(), 1, {0.5f, 0.25f, 0}, T::color});
  behaviour->addClipGoStruct({nestedHost->displayObject(), 1.5f, {}, T::playableControl});
  director->Play();
  // At 1.2 s the records for 1 s are due, and those for 1.5 s and 2 s are not.
  StepFor(1.2);
  EXPECT_EQ(bg->size(), engine::Vector2(10, 10)) << "only the clip ends that are due";
  EXPECT_EQ(bg->color, engine::Color(0.5f, 0.25f, 0, 1)) << "colour end values have alpha 1";
  StepFor(0.5);
  // Now at about 1.7 s. Nothing in the test plays the nested director, so its time of exactly 1.5
  // is the record's end time, set by the behaviour.
  EXPECT_DOUBLE_EQ(nested->time(), 1.5);
  EXPECT_EQ(nested->state(), engine::PlayState::Paused);
  // Stopped before 2 s, so the second size record was never due by time; the stop alone makes it
  // apply on the next step.
  director->Stop();
  Step();
  EXPECT_EQ(bg->size(), engine::Vector2(20, 20)) << "a stop applies every end value";
}

}  // namespace

namespace {

// The director is never played here. The test moves its time by hand and calls the check itself,
// as an editor would while scrubbing.
TEST_F(EffectPartsTest, TheEditTimeCheckAppliesTheTimelinesOwnClipEnds) {
  auto fade = engine::MakeObject<AlphaControlAsset>();
  fade->destAlpha = 0.75f;
  auto timeline = engine::TimelineBuilder("ui_edit").Duration(3).Track<AlphaControlTrack>("Fade").Clip(0, 1, "in", fade).Build();
  auto* director = Host()->AddComponent<engine::PlayableDirector>();
  director->playOnAwake = false;
  director->set_playableAsset(timeline);
  auto* curve = bg->displayObject()->AddComponent<AlphaChangeCurve>();
  // The track's binding leads from the clip to bg, since the clip asset holds only the value 0.75
  // and no target.
  director->SetGenericBinding(timeline->GetOutputTrack(0), curve);
  auto* behaviour = ZEffectBehaviour::AddBehaviour(Host());
  // A decoy: it is due at 5 s with alpha 0. Getting 0.75 at 1.5 s shows that the value came from
  // the timeline's clip and not from this list.
  behaviour->addClipGoStruct({bg->displayObject(), 5, {0, 0, 0}, TimelineTrackType::alpha});
  Step();  // the behaviour finds its director
  // The clip ends at 1 s, so 0.5 s must change nothing and 1.5 s must write the end value.
  director->set_time(0.5);
  behaviour->CheckDestByEdit();
  EXPECT_FLOAT_EQ(bg->alpha(), 1) << "not due yet";
  director->set_time(1.5);
  behaviour->CheckDestByEdit();
  EXPECT_FLOAT_EQ(bg->alpha(), 0.75f);
}

}  // namespace
