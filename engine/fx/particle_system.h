#pragma once
// Particle systems: the main, emission, colour-over-lifetime, custom-data and sub-emitter modules,
// the play state, a seeded random source and the live particles. A playing system steps on the
// frame's game time and Simulate steps it by hand: particles are emitted at the emission rate
// (after the start delay, within the duration unless it loops), age and die; nothing is drawn.
// Tests may also place particles directly.
#include <memory>
#include <string>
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

enum class ParticleSystemSubEmitterType { Birth = 0, Collision = 1, Death = 2, Trigger = 3, Manual = 4 };

class ParticleSystem : public MonoBehaviour {
  BRASK_TYPE(ParticleSystem, "Engine", MonoBehaviour)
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

  // A particle's colour over its normalised age, multiplied into its start colour.
  struct ColorOverLifetimeModule {
    bool enabled = false;
    MinMaxGradient color;
  };

  // The systems this one sets off. Held weakly: they belong to their objects. A system below this
  // one is also remembered by its path, so copies of the object reach their own copy of it.
  struct SubEmittersModule {
    bool enabled = true;
    int subEmittersCount() const { return static_cast<int>(entries.size()); }
    // The system at `index`; null when the index is out of range or the system is gone.
    ParticleSystem* GetSubEmitterSystem(int index) const;
    ParticleSystemSubEmitterType GetSubEmitterType(int index) const;
    void AddSubEmitter(ParticleSystem* system, ParticleSystemSubEmitterType type);
    // The system found at `path` below the owner's object ("spark", "trail/spark") when asked.
    void AddSubEmitter(const std::string& path, ParticleSystemSubEmitterType type);
    void RemoveSubEmitter(int index);

   private:
    friend class ParticleSystem;
    struct Entry {
      Handle<ParticleSystem> system;
      std::string path;  // below the owner; empty for a system elsewhere
      ParticleSystemSubEmitterType type = ParticleSystemSubEmitterType::Birth;
    };
    std::vector<Entry> entries;
    const ParticleSystem* owner = nullptr;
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
  ColorOverLifetimeModule& colorOverLifetime() { return colorOverLifetime_; }
  const ColorOverLifetimeModule& colorOverLifetime() const { return colorOverLifetime_; }
  SubEmittersModule& subEmitters() { return subEmitters_; }
  const SubEmittersModule& subEmitters() const { return subEmitters_; }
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
  // A particle's colour now: its start colour times the colour over lifetime at its age.
  Color GetCurrentColor(const Particle& p) const;

  // withChildren reaches every particle system below this object, inactive ones included.
  void Play(bool withChildren = true);
  void Pause(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Clear(bool withChildren = true);
  // Steps by `t` seconds by hand and leaves the system paused; with `restart` it first starts
  // over from time 0 with no particles (and its seed drawn again).
  void Simulate(float t, bool withChildren = true, bool restart = true);

  ParticleSystem() { subEmitters_.owner = this; }
  void Update() override;

  std::shared_ptr<Component> CloneComponent() const override;

 private:
  enum class State { Stopped, Playing, Paused };
  template <class F>
  void ForEach(bool withChildren, F&& f);
  // From time 0 with the seed drawn again; `clear` drops the live particles too.
  void Restart(bool clear);
  // Emits, ages and removes particles over dt seconds of system time.
  void Step(float dt);
  void Emit(int count);
  float NextRandom();
  // The stop action, once the system has stopped and its last particle is gone.
  void CheckStopped();
  MainModule main_;
  CustomDataModule customData_;
  EmissionModule emission_;
  ColorOverLifetimeModule colorOverLifetime_;
  SubEmittersModule subEmitters_;
  float emitDebt_ = 0;   // particles owed to the emission rate, below one
  uint32_t rng_ = 1;     // xorshift state
  bool stopPending_ = false;  // stopped with particles left: the stop action waits for them
  std::vector<Particle> particles_;
  State state_ = State::Stopped;
  bool emitting_ = false;
  float time_ = 0;
  int clears_ = 0;
};

}  // namespace engine
