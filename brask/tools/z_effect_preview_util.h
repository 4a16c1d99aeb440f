#pragma once
// The effect preview aid: while the previewed parent effect is paused, nested effects that start
// playing are held (paused) at their next examination, one frame later.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/timeline/playable_director.h"

namespace ZEffect {

class ZEffectPreviewUtil : public engine::MonoBehaviour {
  BRASK_TYPE(ZEffectPreviewUtil, "ZEffect", engine::MonoBehaviour)
 public:
  engine::Handle<engine::PlayableDirector> parentEffect;
  std::vector<engine::Handle<engine::PlayableDirector>> effectList;
  // Advances once per listed director per frame.
  int32_t frameId = 0;
  // The counter value of the next examination after a nested director was last seen playing.
  int32_t pauseFrameId = 0;

  void Update() override;

 private:
  // Directors seen playing while the parent was paused: each is held at its own next
  // examination, so one starting director never moves another's hold.
  std::vector<engine::Handle<engine::PlayableDirector>> pending_;
  bool Pending(const engine::PlayableDirector* d) const;
  void SetPending(engine::PlayableDirector* d, bool on);
};

}  // namespace ZEffect
