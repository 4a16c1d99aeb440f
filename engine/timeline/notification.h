#pragma once
// Notifications: what markers send to the receiver components of their target when the
// director's playback passes them.
#include <cstdint>
#include <string>

#include "engine/core/object.h"

namespace engine {

class Playable;

// The option flags of a notification; the values are the timeline system's bit values.
enum NotificationFlags : uint32_t {
  NotificationFlagsNone = 0,
  TriggerInEditMode = 1,
  TriggerOnce = 4,
};

class INotification {
 public:
  virtual ~INotification() = default;
  virtual uint32_t flags() const { return NotificationFlagsNone; }
  // The notification's identifier; "" by default.
  virtual const std::string& id() const {
    static const std::string none;
    return none;
  }
};

// Implemented by components that hear notifications. `origin` is the root playable of the
// emitting graph; `context` the emitting marker (or nothing).
class INotificationReceiver {
 public:
  virtual ~INotificationReceiver() = default;
  virtual void OnNotify(Playable& origin, INotification& notification, Object* context) = 0;
};

}  // namespace engine
