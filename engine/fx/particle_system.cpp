/*
 * Moves particle systems between stopped, playing and paused. Control calls fan out over the
 * object's tree, while Update and Simulate feed scaled time into Step, which ages the live
 * particles and then emits new ones. A stop leaves a pending mark, and CheckStopped runs the stop
 * action once the last particle is gone. Restart resets the clock, the emission debt and the
 * random state that Step and Emit draw on.
 */
#include "engine/fx/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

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
    // Only a stopped system starts over; a paused one resumes with its time, debt and random
    // state. Particles left from an earlier stop live on.
    if (p.state_ == State::Stopped) p.Restart(false);
    p.state_ = State::Playing;
    p.emitting_ = true;
    // Playing again before the last particle dies cancels the stop action that was waiting for it.
    p.stopPending_ = false;
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    if (p.state_ == State::Playing) p.state_ = State::Paused;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  // The stop actions run after the walk: one may destroy objects of the tree being walked.
  std::vector<Handle<ParticleSystem>> stopped;
  ForEach(withChildren, [&](ParticleSystem& p) {
    // An idle system stays idle, so stopping it runs no action; a second stop during the wait
    // keeps the first one pending.
    const bool wasRunning = p.state_ != State::Stopped || p.stopPending_;
    p.state_ = State::Stopped;
    p.emitting_ = false;
    p.time_ = 0;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
      ++p.clears_;
      p.particles_.clear();
    }
    p.stopPending_ = wasRunning;
    stopped.emplace_back(&p);
  });
  for (auto& h : stopped)
    if (ParticleSystem* p = h.get()) p->CheckStopped();
}

void ParticleSystem::Clear(bool withChildren) {
  ForEach(withChildren, [](ParticleSystem& p) {
    ++p.clears_;
    p.particles_.clear();
  });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
  ForEach(withChildren, [t, restart](ParticleSystem& p) {
    if (restart) p.Restart(true);
    // Paused keeps Update from stepping on afterwards. It must be set before Step, which emits
    // nothing while the state is Stopped.
    p.state_ = State::Paused;
    p.emitting_ = true;
    p.stopPending_ = false;
    if (t > 0 && std::isfinite(t)) p.Step(t * p.main_.simulationSpeed);
  });
}

void ParticleSystem::Update() {
  if (state_ == State::Playing) {
    Step(Time::deltaTime() * main_.simulationSpeed);
    // A system that does not loop stops by itself once its duration and its particles are over.
    if (!main_.loop && time_ >= main_.startDelay + main_.duration && particles_.empty()) {
      // Step caps time_ at the delay plus the duration, which is what lets the test above succeed.
      // The pending mark makes CheckStopped below run the action in this same frame.
      state_ = State::Stopped;
      emitting_ = false;
      stopPending_ = true;
    }
  } else if (state_ == State::Stopped && stopPending_) {
    // The remaining particles still age and die here; with emitting_ off, Step adds none.
    Step(Time::deltaTime() * main_.simulationSpeed);
  }
  CheckStopped();
}

void ParticleSystem::Restart(bool clear) {
  if (clear) particles_.clear();
  time_ = 0;
  emitDebt_ = 0;
  // A fixed seed repeats the same particles; otherwise every start draws its own.
  static uint32_t autoSeeds = 0x9E3779B9u;
  // The static seed is shared by all systems, so two started in the same frame still differ.
  rng_ = useAutoRandomSeed ? (autoSeeds = autoSeeds * 1664525u + 1013904223u) : randomSeed;
  // Xorshift never leaves zero, and randomSeed defaults to 0, so zero is replaced.
  if (rng_ == 0) rng_ = 1;
}

float ParticleSystem::NextRandom() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // The top 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds up to 1.
  return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Emit(int count) {
  const float duration = main_.duration > 0 ? main_.duration : 1;
  for (int i = 0; i < count && particleCount() < main_.maxParticles; ++i) {
    Particle p;
    p.velocity = {0, main_.startSpeed, 0};
    p.startLifetime = main_.startLifetime;
    p.remainingLifetime = main_.startLifetime;
    // The gradient repeats with the duration: time 7 with duration 5 samples at 0.4. One random
    // number is drawn per particle whatever the colour mode, so changing the mode leaves the
    // sequence alone.
    p.startColor = main_.startColor.Evaluate(std::fmod(time_, duration) / duration, NextRandom());
    p.startSize = main_.startSize;
    particles_.push_back(p);
  }
}

void ParticleSystem::Step(float dt) {
  // The negated comparison also rejects NaN.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  for (Particle& p : particles_) {
    p.remainingLifetime -= dt;
    p.position = p.position + p.velocity * dt;
  }
  // Dead particles go before emission, which frees room under maxParticles; new ones start with
  // their full lifetime.
  std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0; });
  const float from = time_, to = time_ + dt;
  // Without a loop the time stops at the end of the delay and the duration.
  time_ = main_.loop ? to : std::min(to, main_.startDelay + std::max(0.0f, main_.duration));
  if (!emitting_ || state_ == State::Stopped || !emission_.enabled || !(emission_.rateOverTime > 0)) return;
  // Emission runs from the start delay to the end of the duration (for ever when looping).
  const float begin = std::max(from, main_.startDelay);
  const float end = main_.loop ? to : std::min(to, main_.startDelay + main_.duration);
  if (end <= begin) return;
  // Carries fractions between steps: at rate 10 and 0.016 s a step owes 0.16, so the seventh emits
  // one particle and keeps 0.12.
  emitDebt_ += (end - begin) * emission_.rateOverTime;
  const float whole = std::floor(emitDebt_);
  emitDebt_ -= whole;
  // The cap comes before the cast because a huge float would not fit an int. Particles above it
  // are dropped, not owed.
  Emit(static_cast<int>(std::min(whole, static_cast<float>(std::max(0, main_.maxParticles)))));
}

void ParticleSystem::CheckStopped() {
  if (state_ != State::Stopped || !stopPending_ || !particles_.empty()) return;
  // Cleared before the action runs, so a callback that calls Stop again finds nothing pending and
  // does not re-enter.
  stopPending_ = false;
  GameObject* go = gameObject();
  if (!go) return;
  switch (main_.stopAction) {
    case ParticleSystemStopAction::None: break;
    case ParticleSystemStopAction::Disable: go->SetActive(false); break;
    case ParticleSystemStopAction::Destroy: Object::Destroy(go); break;
    case ParticleSystemStopAction::Callback:
      for (MonoBehaviour* b : go->GetComponents<MonoBehaviour>())
        if (b->HasMessage("OnParticleSystemStopped")) b->InvokeMessage("OnParticleSystemStopped", "");
      break;
  }
}

Color ParticleSystem::GetCurrentColor(const Particle& p) const {
  if (!colorOverLifetime_.enabled) return p.startColor;
  // With lifetime 5 and 2 left the age is 0.6; a zero lifetime reads as the end of life.
  const float age = p.startLifetime > 0 ? std::clamp(1 - p.remainingLifetime / p.startLifetime, 0.0f, 1.0f) : 1;
  return p.startColor * colorOverLifetime_.color.Evaluate(age);
}

ParticleSystem* ParticleSystem::SubEmittersModule::GetSubEmitterSystem(int index) const {
  if (index < 0 || index >= subEmittersCount()) return nullptr;
  const Entry& e = entries[static_cast<size_t>(index)];
  if (ParticleSystem* p = e.system.get()) return p;
  // A copy's entry names its system by path below its own object.
  if (e.path.empty() || !owner || !owner->gameObject()) return nullptr;
  Transform* t = owner->transform()->Find(e.path);
  return t ? t->gameObject()->GetComponent<ParticleSystem>() : nullptr;
}

ParticleSystemSubEmitterType ParticleSystem::SubEmittersModule::GetSubEmitterType(int index) const {
  return index >= 0 && index < subEmittersCount() ? entries[static_cast<size_t>(index)].type
                                                  : ParticleSystemSubEmitterType::Birth;
}

void ParticleSystem::SubEmittersModule::AddSubEmitter(ParticleSystem* system, ParticleSystemSubEmitterType type) {
  Entry e;
  e.system = Handle<ParticleSystem>(system);
  e.type = type;
  // The path from the owner down to the system, when it lies below.
  if (system && owner && owner->gameObject() && system->gameObject()) {
    // Names are gathered upwards and joined in reverse: "spark", "trail" becomes "trail/spark".
    std::vector<std::string> names;
    Transform* t = system->transform();
    for (; t && t != owner->transform(); t = t->parent()) names.push_back(t->gameObject()->name());
    // A null t means the walk passed the root without meeting the owner, and no names means the
    // system sits on the owner itself. Both leave the path empty, so copies keep the handle.
    if (t && !names.empty())
      for (auto it = names.rbegin(); it != names.rend(); ++it) e.path += (e.path.empty() ? "" : "/") + *it;
  }
  entries.push_back(std::move(e));
}

void ParticleSystem::SubEmittersModule::AddSubEmitter(const std::string& path, ParticleSystemSubEmitterType type) {
  Entry e;
  e.path = path;
  e.type = type;
  entries.push_back(std::move(e));
}

void ParticleSystem::SubEmittersModule::RemoveSubEmitter(int index) {
  if (index >= 0 && index < subEmittersCount()) entries.erase(entries.begin() + index);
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
  // A null array counts as empty and so removes all live particles. With maxParticles 100, a size
  // of 250 keeps the first 100.
  int n = in ? std::clamp(size, 0, std::max(0, main_.maxParticles)) : 0;
  particles_.assign(in, in + n);
}

std::shared_ptr<Component> ParticleSystem::CloneComponent() const {
  auto p = std::make_shared<ParticleSystem>();
  p->main_ = main_;
  p->customData_ = customData_;
  p->emission_ = emission_;
  p->colorOverLifetime_ = colorOverLifetime_;
  // Entries below this object are found again below the copy; others keep their system.
  p->subEmitters_.enabled = subEmitters_.enabled;
  // Copied entry by entry, since assigning the whole module would also copy its owner pointer and
  // make the copy search below the original.
  for (const auto& e : subEmitters_.entries) {
    SubEmittersModule::Entry c = e;
    // A kept handle would win over the path and lead the copy to the original's child.
    if (!c.path.empty()) c.system.reset();
    p->subEmitters_.entries.push_back(std::move(c));
  }
  p->set_enabled(enabled());
  p->randomSeed = randomSeed;
  p->useAutoRandomSeed = useAutoRandomSeed;
  return p;
}

}  // namespace engine
