#pragma once
// A clip asset that can put its end value on the object its track is bound to; the effect
// behaviour's edit-time check applies the clips of a timeline through it.
#include "engine/core/object.h"

namespace ZEffect {

class EndValueClip {
 public:
  virtual ~EndValueClip() = default;
  virtual void ApplyEnd(engine::Object* bound, double endTime) = 0;
};

}  // namespace ZEffect
