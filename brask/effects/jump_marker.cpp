/*
 * Sends a running timeline to a named marker. The receiver picks jump markers out of the
 * notifications it hears, asks for the destination, and sets the time of the graph's first root
 * playable. The name is looked up on demand and the result kept in a handle.
 */
#include "brask/effects/jump_marker.h"

#include "engine/timeline/playable.h"
#include "engine/timeline/timeline_registry.h"

namespace ZExtend::Timeline {

bool DestinationMarker::Read(engine::JsonFields& in) { return in.Bool("active", active); }

uint32_t JumpMarker::flags() const {
  return (emitOnce ? engine::TriggerOnce : 0u) | (emitInEditor ? engine::TriggerInEditMode : 0u);
}

namespace {
DestinationMarker* FindOn(const engine::TrackAsset* track, const std::string& name) {
  if (!track) return nullptr;
  for (const auto& m : track->GetMarkers())
    if (auto* d = dynamic_cast<DestinationMarker*>(m.get()); d && d->name() == name) return d;
  return nullptr;
}
}  // namespace

DestinationMarker* JumpMarker::destination() {
  if (DestinationMarker* d = destinationMarker.get()) return d;
  engine::TrackAsset* track = parent();
  engine::TimelineAsset* timeline = track ? track->timelineAsset() : nullptr;
  if (destinationName.empty() || !timeline) return nullptr;
  DestinationMarker* found = FindOn(timeline->markerTrack(), destinationName);
  // Stops at the first match, so of two markers with one name the marker track's wins, then the
  // one on the lowest track index.
  for (int i = 0; !found && i < timeline->outputTrackCount(); ++i) found = FindOn(timeline->GetOutputTrack(i), destinationName);
  // A miss stores null, so the next call searches again.
  destinationMarker = found;
  return found;
}

bool JumpMarker::Read(engine::JsonFields& in) {
  return in.Text("destination", destinationName) && in.Bool("emitOnce", emitOnce) && in.Bool("emitInEditor", emitInEditor) &&
         in.Text("id", id_);
}

void JumpMarkerReceiver::OnNotify(engine::Playable& origin, engine::INotification& notification, engine::Object*) {
  auto* jump = dynamic_cast<JumpMarker*>(&notification);
  DestinationMarker* dest = jump ? jump->destination() : nullptr;
  // Notifications of other kinds end here with a null destination, as do inactive destinations.
  if (!dest || !dest->active || destroyed()) return;
  engine::PlayableGraph& graph = origin.GetGraph();
  if (engine::Playable* root = graph.GetRootPlayableCount() > 0 ? graph.GetRootPlayable(0) : nullptr) root->SetTime(dest->time);
}

}  // namespace ZExtend::Timeline
