// ParticleSystem for scripts: CS.Engine.ParticleSystem.
#include "engine/fx/fx_lua.h"
#include "engine/fx/particle_system.h"
#include "engine/script/class_binder.h"

namespace engine {

void BindParticleSystem() {
  using script::ClassBinder;
  using Main = ParticleSystem::MainModule;
  // The main module is reached through its system, as the engine's own module struct is.
  ClassBinder<Main>("Engine", "ParticleSystem+MainModule")
      .Field("duration", &Main::duration)
      .Field("loop", &Main::loop)
      .Field("playOnAwake", &Main::playOnAwake)
      .Field("startDelay", &Main::startDelay)
      .Field("startLifetime", &Main::startLifetime)
      .Field("startSpeed", &Main::startSpeed)
      .Field("startSize", &Main::startSize)
      .Field("simulationSpeed", &Main::simulationSpeed)
      .Field("maxParticles", &Main::maxParticles)
      .Property("stopAction", [](Main& m) { return static_cast<int32_t>(m.stopAction); },
                [](Main& m, int32_t a) {
                  if (a < 0 || a > 3) throw script::ScriptError("stopAction must be 0 to 3");
                  m.stopAction = static_cast<ParticleSystemStopAction>(a);
                });
  using Emission = ParticleSystem::EmissionModule;
  ClassBinder<Emission>("Engine", "ParticleSystem+EmissionModule")
      .Field("enabled", &Emission::enabled)
      .Field("rateOverTime", &Emission::rateOverTime);
  ClassBinder<ParticleSystem>("Engine", "ParticleSystem")
      .Property("main", [](ParticleSystem& p) { return &p.main(); })
      .Property("emission", [](ParticleSystem& p) { return &p.emission(); })
      .Field("randomSeed", &ParticleSystem::randomSeed)
      .Field("useAutoRandomSeed", &ParticleSystem::useAutoRandomSeed)
      .Property("particleCount", &ParticleSystem::particleCount)
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isPaused", &ParticleSystem::isPaused)
      .Property("isStopped", &ParticleSystem::isStopped)
      .Property("isEmitting", &ParticleSystem::isEmitting)
      .Property("time", &ParticleSystem::time, &ParticleSystem::set_time)
      .Method("Play", [](ParticleSystem& p) { p.Play(); })
      .Method("Play", &ParticleSystem::Play)
      .Method("Pause", [](ParticleSystem& p) { p.Pause(); })
      .Method("Pause", &ParticleSystem::Pause)
      .Method("Stop", [](ParticleSystem& p) { p.Stop(); })
      .Method("Stop", [](ParticleSystem& p, bool withChildren) { p.Stop(withChildren); })
      .Method("Stop", &ParticleSystem::Stop)
      .Method("Clear", [](ParticleSystem& p) { p.Clear(); })
      .Method("Clear", &ParticleSystem::Clear);
}

}  // namespace engine
