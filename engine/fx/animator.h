#pragma once
// The animator as a clip player: it plays one clip of its controller at a time and, as its time
// passes a clip event, calls that event's method on the behaviours of its object.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/fx/animator_override_controller.h"

namespace engine {

class Animator : public MonoBehaviour {
  BRASK_TYPE(Animator, "Engine", MonoBehaviour)
 public:
  RuntimeAnimatorController* runtimeAnimatorController() const { return controller_.get(); }
  void set_runtimeAnimatorController(std::shared_ptr<RuntimeAnimatorController> c) { controller_ = std::move(c); }
  float speed = 1;

  // Starts the controller's clip named `clipName` from its start; false when there is none.
  bool Play(const std::string& clipName);
  AnimationClip* playing() const { return playing_; }
  float playTime() const { return time_; }
  // Advances the playing clip by `dt` seconds and fires the events in (old time, new time]; a
  // clip that ends stops (events exactly at its length fire).
  void Advance(float dt);

  void Update() override;
  // The copy shares the controller and starts with nothing playing.
  std::shared_ptr<Component> CloneComponent() const override;

 private:
  std::shared_ptr<RuntimeAnimatorController> controller_;
  AnimationClip* playing_ = nullptr;
  float time_ = 0;
};

}  // namespace engine
