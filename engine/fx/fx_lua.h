#pragma once
// The bindings of the engine's effect-side classes under CS.Engine: particle systems, virtual
// cameras with their dolly-track body, animation clips, animator override controllers, animators,
// skeleton animations, renderers and sorting groups, animation curves and their keys.

namespace engine {

void BindParticleSystem();
void BindVirtualCamera();
void BindAnimatorOverrideController();
void BindAnimator();
void BindSkeletonAnimation();
void BindRenderers();
void BindAnimationCurve();

// All of the above, once per process (before the first Lua environment is made).
void BindFxClasses();

}  // namespace engine
