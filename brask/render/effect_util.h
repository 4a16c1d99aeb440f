#pragma once
// Setting every animator, particle system and skeleton of an effect to one point in time, the
// effect's length, and its particles' opacity.
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/fx/animation_clip.h"
#include "engine/fx/animator.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/skeleton_animation.h"

namespace Wexa::Frame {

class AnimatorUtil {
 public:
  explicit AnimatorUtil(engine::Animator* animator);
  // Back to the default pose and state, then `time` seconds in one update.
  void jumpToTime(float time);
  // The first clip's length; 0 without one.
  float getLastTime() const;

 private:
  engine::Handle<engine::Animator> _animator;
  // Kept: the clip is an asset, whose length outlives the animator.
  std::shared_ptr<engine::AnimationClip> _clip;
};

class ParticleUtil {
 public:
  // One frame at 30 frames per second: a scrub to 0 still shows the first particles.
  static constexpr float kFrame = 0.033333335f;

  explicit ParticleUtil(engine::ParticleSystem* particle);
  // Simulated (without its child systems) from a restart to time + one frame, then playing.
  void jumpToTime(float time);
  // The duration plus the start delay.
  float getLastTime() const;
  // The start colour becomes the one read when made, its alpha multiplied by `scale`.
  void updateOpacity(float scale);

 private:
  engine::Handle<engine::ParticleSystem> _particle;
  engine::Color _initColor{1, 1, 1, 1};
};

class SpineUtil {
 public:
  explicit SpineUtil(engine::SkeletonAnimation* skelAnimation);
  explicit SpineUtil(engine::SkeletonGraphic* skelGraphic);
  // The entry on track 0 of the scene form, else of the UI form, gets the track time `time`.
  void jumpToTime(float time);

 private:
  engine::Handle<engine::SkeletonAnimation> _skelAnimation;
  engine::Handle<engine::SkeletonGraphic> _skelGraphic;
};

class EffectUtil {
 public:
  // Lists what is on `go` and its active children now; later additions are not seen.
  explicit EffectUtil(engine::GameObject* go);
  void jumpToTime(float time);
  // The largest of 0, the animators' clip lengths and the particle systems' lengths.
  float getLastTime() const;
  // Particle systems only.
  void updateOpacity(float scale);

 private:
  void _initUtil();
  engine::Handle<engine::GameObject> _go;
  std::vector<AnimatorUtil> _animatorUtilList;
  std::vector<ParticleUtil> _particleUtilList;
  std::vector<SpineUtil> _spineUtilList;
};

}  // namespace Wexa::Frame
