// Skeleton animations for scripts: CS.Engine.SkeletonAnimation and CS.Engine.TrackEntry.
#include "engine/fx/fx_lua.h"
#include "engine/fx/skeleton_animation.h"
#include "engine/script/class_binder.h"

namespace engine {

void BindSkeletonAnimation() {
  using script::ClassBinder;
  ClassBinder<TrackEntry>("Engine", "TrackEntry")
      .Field("trackIndex", &TrackEntry::trackIndex)
      .Field("animationName", &TrackEntry::animationName)
      .Field("loop", &TrackEntry::loop)
      .Field("timeScale", &TrackEntry::timeScale)
      .Field("trackTime", &TrackEntry::trackTime)
      .Field("animationEnd", &TrackEntry::animationEnd)
      .Property("isComplete", &TrackEntry::isComplete);
  ClassBinder<SkeletonAnimation>("Engine", "SkeletonAnimation")
      .Field("color", &SkeletonAnimation::color)
      .Property("alpha", &SkeletonAnimation::alpha, &SkeletonAnimation::set_alpha)
      .Field("timeScale", &SkeletonAnimation::timeScale)
      .Method("SetAnimation", &SkeletonAnimation::SetAnimation)
      .Method("GetCurrent", &SkeletonAnimation::GetCurrent)
      .Method("ClearTrack", &SkeletonAnimation::ClearTrack)
      .Method("ClearTracks", &SkeletonAnimation::ClearTracks)
      .Method("Advance", &SkeletonAnimation::Advance);
}

}  // namespace engine
