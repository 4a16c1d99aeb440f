#pragma once
// Animation clips as assets: a name, a length, a frame rate and the events placed on the clip.
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

// A clip event: at `time` seconds the playing animator calls the method `functionName` of the
// behaviours on its object with `stringParameter`.
struct AnimationEvent {
  float time = 0;
  std::string functionName;
  std::string stringParameter;
};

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
  const std::vector<AnimationEvent>& events() const { return events_; }
  void AddEvent(AnimationEvent e) { events_.push_back(std::move(e)); }

 private:
  float length_ = 1;
  float frameRate_ = 60;
  std::vector<AnimationEvent> events_;
};

}  // namespace engine
