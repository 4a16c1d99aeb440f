#pragma once
// Particle systems as state: the main module's settings, the custom-data module, the play state
// and the live particles. Nothing is simulated; the fields are what the framework and the scripts
// set and read back, and tests place particles directly.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/fx/animation_curve.h"
#include "engine/fx/gradient.h"

namespace engine {

enum class ParticleSystemCustomData { Custom1 = 0, Custom2 = 1 };

// One live particle, as read back from its system.
struct Particle {
  Vector3 position;  // in the system's simulation space
  Vector3 velocity;
  float startLifetime = 0;
  float remainingLifetime = 0;
  Color startColor = Color::white();
  float startSize = 1;
};

enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };
// What happens to the system's object once every particle is gone after a stop.
enum class ParticleSystemStopAction { None = 0, Disable = 1, Destroy = 2, Callback = 3 };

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
    ParticleSystemStopAction stopAction = ParticleSystemStopAction::None;
  };

  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10;  // particles per second
  };

  // Per-particle custom data: two streams of four components, each a min-max curve over the
  // particle's normalised age.
  struct CustomDataModule {
    bool enabled = false;
    MinMaxCurve streams[2][4];
    MinMaxCurve GetVector(ParticleSystemCustomData stream, int component) const;
    void SetVector(ParticleSystemCustomData stream, int component, MinMaxCurve curve);
  };

  MainModule& main() { return main_; }
  const MainModule& main() const { return main_; }
  CustomDataModule& customData() { return customData_; }
  const CustomDataModule& customData() const { return customData_; }
  EmissionModule& emission() { return emission_; }
  const EmissionModule& emission() const { return emission_; }
  // The seed used when useAutoRandomSeed is off; effects seed their systems by hand.
  uint32_t randomSeed = 0;
  bool useAutoRandomSeed = true;

  // Copies up to `size` live particles into `out`; returns how many were copied.
  int GetParticles(Particle* out, int size) const;
  // Replaces the live particles (at most maxParticles are kept).
  void SetParticles(const Particle* in, int size);
  int particleCount() const { return static_cast<int>(particles_.size()); }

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
  CustomDataModule customData_;
  EmissionModule emission_;
  std::vector<Particle> particles_;
  State state_ = State::Stopped;
  bool emitting_ = false;
  float time_ = 0;
  int clears_ = 0;
};

}  // namespace engine
