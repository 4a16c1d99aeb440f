#pragma once
// Animation clips as assets: a name, a length and a frame rate.
#include <string>

#include "engine/core/object.h"

namespace engine {

class AnimationClip : public Object {
  BRASK_TYPE(AnimationClip, "Engine", Object)
 public:
  AnimationClip() = default;
  explicit AnimationClip(std::string clipName, float length = 1, float frameRate = 60)
      : length_(length), frameRate_(frameRate) {
    set_name(std::move(clipName));
  }
  float length() const { return length_; }
  void set_length(float l) { length_ = l; }
  float frameRate() const { return frameRate_; }
  void set_frameRate(float f) { frameRate_ = f; }

 private:
  float length_ = 1;
  float frameRate_ = 60;
};

}  // namespace engine
