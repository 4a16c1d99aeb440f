// Skeletons for scripts: CS.Engine.SkeletonAnimation (scene form), CS.Engine.SkeletonGraphic (UI
// form), CS.Engine.AnimationState and CS.Engine.TrackEntry.
#include "engine/fx/fx_lua.h"
#include "engine/fx/skeleton_animation.h"
#include "engine/script/class_binder.h"

namespace engine {

// Exposes skeletal playback to scripts by registering the track entry, the animation state, the
// shared component base and its two concrete forms with the class binder. Playback calls can go
// through the component or through the state it hands out. That state is wrapped together with its
// component, so a script's reference follows the component's lifetime.
void BindSkeletonAnimation() {
  using script::ClassBinder;
  // Playback values are bound by member pointer, while isComplete passes a getter alone, unlike
  // alpha further down, which passes a setter too.
  ClassBinder<TrackEntry>("Engine", "TrackEntry")
      .Field("trackIndex", &TrackEntry::trackIndex)
      .Field("animationName", &TrackEntry::animationName)
      .Field("loop", &TrackEntry::loop)
      .Field("timeScale", &TrackEntry::timeScale)
      .Field("trackTime", &TrackEntry::trackTime)
      .Field("animationEnd", &TrackEntry::animationEnd)
      .Property("isComplete", &TrackEntry::isComplete);
  // A skeleton's state, held through its component (it reads as destroyed once that is freed).
  ClassBinder<AnimationState>("Engine", "AnimationState")
      .Method("SetAnimation",
              static_cast<std::shared_ptr<TrackEntry> (AnimationState::*)(int32_t, const std::string&, bool)>(
                  &AnimationState::SetAnimation))
      .Method("GetCurrent", &AnimationState::GetCurrent)
      .Method("ClearTrack", &AnimationState::ClearTrack)
      .Method("ClearTracks", &AnimationState::ClearTracks)
      .Method("Update", &AnimationState::Update);
  // One getter serves both property names below, so AnimationState and state behave alike.
  auto state = [](SkeletonComponent& c) { return script::PartOf(c, c.state()); };
  // Both forms reach these through their base.
  ClassBinder<SkeletonComponent>("Engine", "SkeletonComponent")
      .Property("AnimationState", state)
      .Property("state", state)
      .Field("color", &SkeletonComponent::color)
      .Property("alpha", &SkeletonComponent::alpha, &SkeletonComponent::set_alpha)
      .Field("timeScale", &SkeletonComponent::timeScale)
      .Method("SetAnimation", &SkeletonComponent::SetAnimation)
      .Method("GetCurrent", &SkeletonComponent::GetCurrent)
      .Method("ClearTrack", &SkeletonComponent::ClearTrack)
      .Method("ClearTracks", &SkeletonComponent::ClearTracks)
      .Method("Advance", &SkeletonComponent::Advance);
  // The two forms bind no members of their own; a member added to the base binding serves both.
  ClassBinder<SkeletonAnimation>("Engine", "SkeletonAnimation");
  ClassBinder<SkeletonGraphic>("Engine", "SkeletonGraphic");
}

}  // namespace engine
