/*
 * Makes the timeline and component types known to their registries in one pass, held in the
 * initializer of a function-local static so that repeated calls do nothing more.
 */
#include "brask/effects/extend_timeline_kinds.h"

#include "brask/effects/camera_helper.h"
#include "brask/effects/inactivation_track.h"
#include "brask/effects/jump_marker.h"
#include "brask/effects/move_object_clip.h"
#include "brask/effects/post_process_track.h"
#include "brask/effects/speed_clips.h"
#include "engine/core/component_registry.h"
#include "engine/timeline/timeline_registry.h"

namespace ZExtend::Timeline {

void RegisterExtendTimelineKinds() {
  // Concurrent first callers wait until the initializer ends. If it throws, the static stays
  // uninitialized and the next call runs the lambda again.
  static const bool done = [] {
    using engine::TimelineRegistry;
    TimelineRegistry::RegisterTrack<InactivationTrack>("InactivationTrack");
    // The same string is returned by InactivationTrack::defaultClipKind, so the two must change
    // together.
    TimelineRegistry::RegisterClip<InactivationClip>("InactivationClip");
    TimelineRegistry::RegisterClip<MoveObjectClip>("MoveObjectClip");
    TimelineRegistry::RegisterClip<PlaySpeedClip>("PlaySpeedClip");
    TimelineRegistry::RegisterClip<TimeScaleClip>("TimeScaleClip");
    TimelineRegistry::RegisterTrack<PostProcessTrack>("PostProcessTrack");
    TimelineRegistry::RegisterClip<PostProcessClip>("PostProcessClip");
    TimelineRegistry::RegisterMarker<DestinationMarker>("DestinationMarker");
    TimelineRegistry::RegisterMarker<JumpMarker>("JumpMarker");
    // Components that templates name but scripts do not bind.
    engine::ComponentTypes::Register<JumpMarkerReceiver>();
    engine::ComponentTypes::Register<CameraHelper>();
    return true;
  }();
  (void)done;
}

}  // namespace ZExtend::Timeline
