// ParticleSystem for scripts: CS.Engine.ParticleSystem.
#include "engine/fx/fx_lua.h"
#include "engine/fx/particle_system.h"
#include "engine/script/class_binder.h"

namespace engine {

namespace {
// Enumerations reach scripts as tables of their values.
struct StopActionTable {};
// Each table needs a distinct C++ type as the template argument of its ClassBinder, so these
// structs are empty.
struct SubEmitterTypeTable {};
}  // namespace

// In the main module startDelay and startDelayMultiplier name the same field, so writing one
// changes the other. startColor is narrower than in C++: reading gives colorMax whatever the mode,
// and writing replaces the whole value with a constant colour, including any gradients or second
// colour it held.
void BindParticleSystem() {
  using script::ClassBinder;
  using Main = ParticleSystem::MainModule;
  // The main module is reached through its system, as the engine's own module struct is.
  ClassBinder<Main>("Engine", "ParticleSystem+MainModule")
      .Field("duration", &Main::duration)
      .Field("loop", &Main::loop)
      .Field("playOnAwake", &Main::playOnAwake)
      .Field("startDelay", &Main::startDelay)
      .Field("startDelayMultiplier", &Main::startDelay)
      .Property("startColor", [](Main& m) { return m.startColor.color(); },
                [](Main& m, Color c) { m.startColor = MinMaxGradient(c); })
      .Field("startLifetime", &Main::startLifetime)
      .Field("startSpeed", &Main::startSpeed)
      .Field("startSize", &Main::startSize)
      .Field("simulationSpeed", &Main::simulationSpeed)
      .Field("maxParticles", &Main::maxParticles)
      .Property("stopAction", [](Main& m) { return static_cast<int32_t>(m.stopAction); },
                [](Main& m, int32_t a) {
                  // Tested before the cast, because a number outside the enumeration would match
                  // no case in CheckStopped and the stop would pass without an action. On an error
                  // the previous action stays.
                  if (a < 0 || a > 3) throw script::ScriptError("stopAction must be 0 to 3");
                  m.stopAction = static_cast<ParticleSystemStopAction>(a);
                });
  using Emission = ParticleSystem::EmissionModule;
  // The rate is bound without a range check; Step treats zero, negative and NaN rates as no
  // emission.
  ClassBinder<Emission>("Engine", "ParticleSystem+EmissionModule")
      .Field("enabled", &Emission::enabled)
      .Field("rateOverTime", &Emission::rateOverTime);
  using ColorOverLifetime = ParticleSystem::ColorOverLifetimeModule;
  // Scripts get only the switch here; the colours themselves are set from C++. Once enabled, they
  // are multiplied into the start colour by GetCurrentColor.
  ClassBinder<ColorOverLifetime>("Engine", "ParticleSystem+ColorOverLifetimeModule")
      .Field("enabled", &ColorOverLifetime::enabled);
  using SubEmitters = ParticleSystem::SubEmittersModule;
  // Types cross as plain integers. An index out of range gives a null system but the type Birth,
  // so compare it with subEmittersCount before relying on the type. Removing an entry shifts the
  // later ones down by one, so a loop that removes several should run from the last index.
  ClassBinder<SubEmitters>("Engine", "ParticleSystem+SubEmittersModule")
      .Field("enabled", &SubEmitters::enabled)
      .Property("subEmittersCount", &SubEmitters::subEmittersCount)
      .Method("GetSubEmitterSystem", &SubEmitters::GetSubEmitterSystem)
      .Method("GetSubEmitterType", [](SubEmitters& m, int32_t i) { return static_cast<int32_t>(m.GetSubEmitterType(i)); })
      .Method("AddSubEmitter", [](SubEmitters& m, ParticleSystem* p, int32_t type) {
        // The limit is the value of Manual and has to move with the enumeration. Throwing here
        // leaves the list of entries unchanged.
        if (type < 0 || type > 4) throw script::ScriptError("a sub-emitter type must be 0 to 4");
        m.AddSubEmitter(p, static_cast<ParticleSystemSubEmitterType>(type));
      })
      .Method("RemoveSubEmitter", &SubEmitters::RemoveSubEmitter);
  // Taken from the C++ enumeration so that both sides agree; these are the numbers stopAction
  // reads and accepts.
  ClassBinder<StopActionTable>("Engine", "ParticleSystemStopAction")
      .Constant("None", int32_t(ParticleSystemStopAction::None))
      .Constant("Disable", int32_t(ParticleSystemStopAction::Disable))
      .Constant("Destroy", int32_t(ParticleSystemStopAction::Destroy))
      .Constant("Callback", int32_t(ParticleSystemStopAction::Callback));
  // The numbers AddSubEmitter accepts and GetSubEmitterType returns.
  ClassBinder<SubEmitterTypeTable>("Engine", "ParticleSystemSubEmitterType")
      .Constant("Birth", int32_t(ParticleSystemSubEmitterType::Birth))
      .Constant("Collision", int32_t(ParticleSystemSubEmitterType::Collision))
      .Constant("Death", int32_t(ParticleSystemSubEmitterType::Death))
      .Constant("Trigger", int32_t(ParticleSystemSubEmitterType::Trigger))
      .Constant("Manual", int32_t(ParticleSystemSubEmitterType::Manual));
  // The modules are members stored inside the system, so PartOf receives the system along with the
  // module. The short overloads are spelled out because a member function pointer carries no
  // default arguments: Stop() thus means with children and StopEmitting, and Simulate(t) restarts
  // first. The play state has getters only and changes through Play, Pause, Stop and Simulate,
  // while time can also be written directly.
  ClassBinder<ParticleSystem>("Engine", "ParticleSystem")
      .Property("main", [](ParticleSystem& p) { return script::PartOf(p, p.main()); })
      .Property("colorOverLifetime", [](ParticleSystem& p) { return script::PartOf(p, p.colorOverLifetime()); })
      .Property("subEmitters", [](ParticleSystem& p) { return script::PartOf(p, p.subEmitters()); })
      .Property("emission", [](ParticleSystem& p) { return script::PartOf(p, p.emission()); })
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
      .Method("Clear", &ParticleSystem::Clear)
      .Method("Simulate", [](ParticleSystem& p, float t) { p.Simulate(t); })
      .Method("Simulate", [](ParticleSystem& p, float t, bool withChildren) { p.Simulate(t, withChildren); })
      .Method("Simulate", &ParticleSystem::Simulate);
}

}  // namespace engine
