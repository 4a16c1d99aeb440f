#include "engine/fx/particle_system.h"

#include <algorithm>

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
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
      ++p.clears_;
      p.particles_.clear();
    }
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    ++p.clears_;
    p.particles_.clear();
  });
}

MinMaxCurve ParticleSystem::CustomDataModule::GetVector(ParticleSystemCustomData stream, int component) const {
  int s = static_cast<int>(stream);
  if (s < 0 || s > 1 || component < 0 || component > 3) return {};
  return streams[s][component];
}

void ParticleSystem::CustomDataModule::SetVector(ParticleSystemCustomData stream, int component, MinMaxCurve curve) {
  int s = static_cast<int>(stream);
  if (s < 0 || s > 1 || component < 0 || component > 3) return;
  streams[s][component] = std::move(curve);
}

int ParticleSystem::GetParticles(Particle* out, int size) const {
  if (!out || size <= 0) return 0;
  int n = std::min(size, particleCount());
  std::copy_n(particles_.begin(), n, out);
  return n;
}

void ParticleSystem::SetParticles(const Particle* in, int size) {
  int n = in ? std::clamp(size, 0, std::max(0, main_.maxParticles)) : 0;
  particles_.assign(in, in + n);
}

std::shared_ptr<Component> ParticleSystem::CloneComponent() const {
  auto p = std::make_shared<ParticleSystem>();
  p->main_ = main_;
  p->customData_ = customData_;
  p->emission_ = emission_;
  p->randomSeed = randomSeed;
  p->useAutoRandomSeed = useAutoRandomSeed;
  return p;
}

}  // namespace engine
