/*
 * Runs the effect-side bindings under a single once_flag, so repeated or concurrent calls still
 * bind each group once.
 */
#include "engine/fx/fx_lua.h"

#include <mutex>

namespace engine {

void BindFxClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    BindParticleSystem();
    BindVirtualCamera();
    BindAnimatorOverrideController();
    BindAnimator();
    BindSkeletonAnimation();
    BindRenderers();
    BindAnimationCurve();
  });
}

}  // namespace engine
