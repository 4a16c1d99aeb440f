#include "engine/fx/particle_system.h"

#include "engine/core/game_object.h"

namespace engine {

template <class F>
void ParticleSystem::ForEach(bool withChildren, F&& f) {
  if (!withChildren || !gameObject()) {
    f(*this);
    return;
  }
  for (ParticleSystem* p : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) f(*p);
}

void ParticleSystem::Play(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    p.state_ = State::Playing;
    p.emitting_ = true;
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    if (p.state_ == State::Playing) p.state_ = State::Paused;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  ForEach(withChildren, [behavior](ParticleSystem& p) {
    p.state_ = State::Stopped;
    p.emitting_ = false;
    p.time_ = 0;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ++p.clears_;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) { ++p.clears_; });
}

std::shared_ptr<Component> ParticleSystem::CloneComponent() const {
  auto p = std::make_shared<ParticleSystem>();
  p->main_ = main_;
  return p;
}

}  // namespace engine
