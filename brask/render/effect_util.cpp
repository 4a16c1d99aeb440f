/*
 * Scrubs an effect to a chosen moment by moving its animators, particle systems and skeletons
 * through small wrappers. EffectUtil gathers the wrappers once, when constructed, and then
 * forwards its calls to those lists. The wrappers keep handles and fetch the component anew on a
 * call, doing nothing when it comes back null.
 */
#include "brask/render/effect_util.h"

#include <algorithm>

namespace Wexa::Frame {

AnimatorUtil::AnimatorUtil(engine::Animator* animator) : _animator(animator) {
  if (!animator) return;
  if (engine::RuntimeAnimatorController* c = animator->runtimeAnimatorController()) {
    const std::vector<engine::AnimationClip*> clips = c->animationClips();
    // Locking the clip's own weak pointer turns the raw pointer into shared ownership; if that
    // yields null, getLastTime returns 0.
    if (!clips.empty() && clips.front())
      _clip = std::static_pointer_cast<engine::AnimationClip>(clips.front()->weak_from_this().lock());
  }
}

void AnimatorUtil::jumpToTime(float time) {
  engine::Animator* a = _animator.get();
  if (!a) return;
  // Rebind makes the result depend on `time` alone; without it Update would advance from where the
  // previous jump ended.
  a->Rebind();
  a->Update(time);
}

float AnimatorUtil::getLastTime() const {
  return _clip ? _clip->length() : 0;
}

ParticleUtil::ParticleUtil(engine::ParticleSystem* particle) : _particle(particle) {
  if (particle) _initColor = particle->main().startColor.color();
}

void ParticleUtil::jumpToTime(float time) {
  engine::ParticleSystem* p = _particle.get();
  if (!p) return;
  // Child systems are left out because EffectUtil lists them separately and each wrapper simulates
  // its own.
  p->Simulate(time + kFrame, false, true);
  p->Play(false);
}

float ParticleUtil::getLastTime() const {
  const engine::ParticleSystem* p = _particle.get();
  return p ? p->main().duration + p->main().startDelay : 0;
}

void ParticleUtil::updateOpacity(float scale) {
  engine::ParticleSystem* p = _particle.get();
  if (!p) return;
  // Scaling starts from the stored colour, so calls do not compound: 0.5 twice leaves half the
  // initial alpha, not a quarter.
  p->main().startColor = engine::MinMaxGradient(engine::Color{_initColor.r, _initColor.g, _initColor.b, _initColor.a * scale});
}

SpineUtil::SpineUtil(engine::SkeletonAnimation* skelAnimation) : _skelAnimation(skelAnimation) {}
SpineUtil::SpineUtil(engine::SkeletonGraphic* skelGraphic) : _skelGraphic(skelGraphic) {}

void SpineUtil::jumpToTime(float time) {
  engine::SkeletonComponent* s = _skelAnimation.get();
  if (!s) s = _skelGraphic.get();
  if (!s) return;
  if (auto entry = s->state().GetCurrent(0)) entry->trackTime = time;
}

EffectUtil::EffectUtil(engine::GameObject* go) : _go(go) { _initUtil(); }

void EffectUtil::_initUtil() {
  engine::GameObject* go = _go.get();
  if (!go) return;
  for (engine::Animator* a : go->GetComponentsInChildren<engine::Animator>()) _animatorUtilList.emplace_back(a);
  for (engine::ParticleSystem* p : go->GetComponentsInChildren<engine::ParticleSystem>()) _particleUtilList.emplace_back(p);
  for (engine::SkeletonAnimation* s : go->GetComponentsInChildren<engine::SkeletonAnimation>()) _spineUtilList.emplace_back(s);
}

void EffectUtil::jumpToTime(float time) {
  for (AnimatorUtil& a : _animatorUtilList) a.jumpToTime(time);
  for (ParticleUtil& p : _particleUtilList) p.jumpToTime(time);
  for (SpineUtil& s : _spineUtilList) s.jumpToTime(time);
}

float EffectUtil::getLastTime() const {
  float last = 0;
  for (const AnimatorUtil& a : _animatorUtilList) last = std::max(last, a.getLastTime());
  // A clip of 1.2 s beside a particle system with duration 2 and start delay 0.5 gives 2.5;
  // skeletons do not count.
  for (const ParticleUtil& p : _particleUtilList) last = std::max(last, p.getLastTime());
  return last;
}

void EffectUtil::updateOpacity(float scale) {
  for (ParticleUtil& p : _particleUtilList) p.updateOpacity(scale);
}

}  // namespace Wexa::Frame
