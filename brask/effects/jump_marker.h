#pragma once
// Destination markers name a point of a timeline; a jump marker, heard by a jump-marker receiver
// on the director's object, sends the timeline to its destination.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/timeline/notification.h"
#include "engine/timeline/timeline_asset.h"

namespace ZExtend::Timeline {

class DestinationMarker : public engine::Marker {
  BRASK_TYPE(DestinationMarker, "ZExtend.Timeline", Marker)
 public:
  bool active = true;
  bool Read(engine::JsonFields& in) override;
};

class JumpMarker : public engine::Marker, public engine::INotification {
  BRASK_TYPE(JumpMarker, "ZExtend.Timeline", Marker)
 public:
  engine::Handle<DestinationMarker> destinationMarker;
  bool emitOnce = false;
  bool emitInEditor = false;
  std::string id_;
  // "destination" in a timeline file: the name of a destination marker of the same timeline,
  // found when the marker is first heard.
  std::string destinationName;

  uint32_t flags() const override;
  const std::string& id() const override { return id_; }
  // The destination: the one set, else the first destination marker of that name on the marker
  // track or on a track of this marker's timeline; nullptr when there is none.
  DestinationMarker* destination();
  bool Read(engine::JsonFields& in) override;
};

class JumpMarkerReceiver : public engine::MonoBehaviour, public engine::INotificationReceiver {
  BRASK_TYPE(JumpMarkerReceiver, "ZExtend.Timeline", MonoBehaviour)
 public:
  void OnNotify(engine::Playable& origin, engine::INotification& notification, engine::Object* context) override;
};

}  // namespace ZExtend::Timeline
