// Animators for scripts: CS.Engine.Animator.
#include "engine/fx/animator.h"
#include "engine/fx/fx_lua.h"
#include "engine/script/class_binder.h"

namespace engine {

void BindAnimator() {
  using script::ClassBinder;
  // The controller, the playing clip and the play time are bound with getters only. Update uses
  // the same Advance, so a script's call adds to the frame's own progress.
  ClassBinder<Animator>("Engine", "Animator")
      .Property("runtimeAnimatorController", &Animator::runtimeAnimatorController)
      .Field("speed", &Animator::speed)
      .Method("Play", &Animator::Play)
      .Property("playing", &Animator::playing)
      .Property("playTime", &Animator::playTime)
      .Method("Advance", &Animator::Advance);
}

}  // namespace engine
