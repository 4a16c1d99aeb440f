#pragma once
// Particle systems as state: the main module's settings and the play state. Nothing is simulated;
// the fields are what the framework and the scripts set and read back.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/fx/gradient.h"

namespace engine {

enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

class ParticleSystem : public Component {
  BRASK_TYPE(ParticleSystem, "Engine", Component)
 public:
  struct MainModule {
    float duration = 5;
    bool loop = true;
    bool playOnAwake = true;
    float startDelay = 0;
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    MinMaxGradient startColor;
    float simulationSpeed = 1;
    int maxParticles = 1000;
  };

  MainModule& main() { return main_; }
  const MainModule& main() const { return main_; }

  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isStopped() const { return state_ == State::Stopped; }
  bool isEmitting() const { return emitting_; }
  float time() const { return time_; }
  void set_time(float t) { time_ = t; }
  // How many times Clear ran on this system; lets callers see that a clear reached it.
  int clearCount() const { return clears_; }

  // withChildren reaches every particle system below this object, inactive ones included.
  void Play(bool withChildren = true);
  void Pause(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Clear(bool withChildren = true);

  std::shared_ptr<Component> CloneComponent() const override;

 private:
  enum class State { Stopped, Playing, Paused };
  template <class F>
  void ForEach(bool withChildren, F&& f);
  MainModule main_;
  State state_ = State::Stopped;
  bool emitting_ = false;
  float time_ = 0;
  int clears_ = 0;
};

}  // namespace engine
