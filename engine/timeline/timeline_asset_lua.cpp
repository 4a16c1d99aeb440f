// Timeline, track, playable and signal assets for scripts, under CS.Engine.
#include "engine/script/class_binder.h"
#include "engine/timeline/timeline_asset.h"
#include "engine/timeline/timeline_lua.h"

namespace engine {

// Binds four classes and has no guard of its own against a second run; BindTimelineClasses calls
// it under a once flag.
void BindTimelineAssets() {
  using script::ClassBinder;
  ClassBinder<PlayableAsset>("Engine", "PlayableAsset").Property("duration", [](PlayableAsset& a) { return a.duration(); });
  // Clips and markers reach scripts through this binding only as counts, cast from size_t to int.
  ClassBinder<TrackAsset>("Engine", "TrackAsset")
      .Property("kind", [](TrackAsset& t) { return t.kind(); })
      .Property("timelineAsset", &TrackAsset::timelineAsset)
      .Method("GetClipCount", [](TrackAsset& t) { return static_cast<int>(t.GetClips().size()); })
      .Method("GetMarkerCount", [](TrackAsset& t) { return static_cast<int>(t.GetMarkers().size()); });
  // duration goes through a getter on each read, while frameRate is bound to the data member
  // itself.
  ClassBinder<TimelineAsset>("Engine", "TimelineAsset")
      .Property("duration", [](TimelineAsset& a) { return a.duration(); })
      .Field("frameRate", &TimelineAsset::frameRate)
      .Property("outputTrackCount", &TimelineAsset::outputTrackCount)
      .Property("markerTrack", &TimelineAsset::markerTrack)
      .Method("GetOutputTrack", &TimelineAsset::GetOutputTrack);
  // Adds no members, so this call contributes just the class name.
  ClassBinder<SignalAsset>("Engine", "SignalAsset");
}

}  // namespace engine
