// Directors for scripts: CS.Engine.PlayableDirector and its enumerations.
#include "engine/script/class_binder.h"
#include "engine/timeline/playable_director.h"
#include "engine/timeline/timeline_lua.h"

namespace engine {

namespace {
// Empty tag types: ClassBinder is instantiated on a type, so each of these gives it one under
// which the int32 constants of an enumeration are bound.
struct DirectorWrapModeTable {};
struct PlayStateTable {};
struct DirectorUpdateModeTable {};
}  // namespace

void BindPlayableDirector() {
  using script::ClassBinder;
  // played and stopped are both a DirectorEvent, so this one callback type covers the two events
  // bound below.
  script::RegisterCallbackTypeOnce<PlayableDirector::DirectorEvent::D>("System.Action<Engine.PlayableDirector>");
  ClassBinder<DirectorWrapModeTable>("Engine", "DirectorWrapMode")
      .Constant("Hold", int32_t(DirectorWrapMode::Hold))
      .Constant("Loop", int32_t(DirectorWrapMode::Loop))
      .Constant("None", int32_t(DirectorWrapMode::None));
  ClassBinder<PlayStateTable>("Engine", "PlayState")
      .Constant("Paused", int32_t(PlayState::Paused))
      .Constant("Playing", int32_t(PlayState::Playing));
  ClassBinder<DirectorUpdateModeTable>("Engine", "DirectorUpdateMode").Constant("GameTime", int32_t(DirectorUpdateMode::GameTime));
  // The binding lambdas take a plain Object* where the C++ methods take const Object*.
  // GetReferenceValue goes through a lambda as well, which drops its optional idValid
  // out-parameter, so a script passes just the name.
  ClassBinder<PlayableDirector>("Engine", "PlayableDirector")
      .Property("playableAsset", &PlayableDirector::playableAsset,
                [](PlayableDirector& d, TimelineAsset* a) {
                  // A script hands over a raw pointer while the director holds a shared_ptr.
                  // shared_from_this joins the existing ownership; a shared_ptr built from the raw
                  // pointer would start a second count and delete the asset twice. The asset must
                  // therefore already be owned by a shared_ptr. A null argument becomes a null
                  // asset.
                  d.set_playableAsset(a ? std::static_pointer_cast<TimelineAsset>(a->shared_from_this()) : nullptr);
                })
      .Property("time", &PlayableDirector::time, &PlayableDirector::set_time)
      .Property("duration", &PlayableDirector::duration)
      .Property("state", &PlayableDirector::state)
      .Property("extrapolationMode", &PlayableDirector::extrapolationMode, &PlayableDirector::set_extrapolationMode)
      .Field("playOnAwake", &PlayableDirector::playOnAwake)
      .Field("timeUpdateMode", &PlayableDirector::timeUpdateMode)
      .Method("Play", &PlayableDirector::Play)
      .Method("Pause", &PlayableDirector::Pause)
      .Method("Resume", &PlayableDirector::Resume)
      .Method("Stop", &PlayableDirector::Stop)
      .Method("Evaluate", &PlayableDirector::Evaluate)
      .Method("SetGenericBinding", [](PlayableDirector& d, Object* track, Object* value) { d.SetGenericBinding(track, value); })
      .Method("GetGenericBinding", [](PlayableDirector& d, Object* track) { return d.GetGenericBinding(track); })
      .Method("ClearGenericBinding", [](PlayableDirector& d, Object* track) { d.ClearGenericBinding(track); })
      .Method("SetReferenceValue", &PlayableDirector::SetReferenceValue)
      .Method("GetReferenceValue", [](PlayableDirector& d, const std::string& name) { return d.GetReferenceValue(name); })
      .Method("ClearReferenceValue", &PlayableDirector::ClearReferenceValue)
      .Event("played", &PlayableDirector::played)
      .Event("stopped", &PlayableDirector::stopped);
}

}  // namespace engine
