#pragma once
// The general-purpose track, clip and marker kinds that timeline files name: "InactivationTrack",
// "InactivationClip", "MoveObjectClip", "PlaySpeedClip", "TimeScaleClip", "PostProcessTrack",
// "PostProcessClip", "DestinationMarker" and "JumpMarker"; and the component kinds of the jump
// receiver and the camera helper.

namespace ZExtend::Timeline {

// Registers the kinds with the timeline registry (idempotent).
void RegisterExtendTimelineKinds();

}  // namespace ZExtend::Timeline
