// How object templates describe the effect-side components (see the template format in docs/assets.md).
#include "engine/fx/fx_component_kinds.h"

#include <mutex>
#include <stdexcept>

#include "engine/assets/object_template.h"
#include "engine/core/component_registry.h"
#include "engine/fx/animator.h"
#include "engine/fx/light_2d.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/skeleton_animation.h"
#include "engine/fx/virtual_camera.h"

namespace engine {

namespace {

using namespace template_json;

// Each limit is inclusive and is checked against the array's size before its entries are read: 64
// gradient keys pass, 65 throw.
constexpr rapidjson::SizeType kMaxClips = 1000, kMaxEvents = 10000, kMaxGradientKeys = 64, kMaxSubEmitters = 64;

// {"colors": [{"time": 0, "color": [1, 1, 1, 1]}], "alphas": [{"time": 0, "alpha": 1}]}
Gradient ReadGradient(const rapidjson::Value& d) {
  // Colors and alphas are separate lists with their own times, so their lengths may differ and
  // each may hold up to the limit. A list missing from the template reaches SetKeys empty.
  std::vector<GradientColorKey> colors;
  std::vector<GradientAlphaKey> alphas;
  if (const rapidjson::Value* keys = ArrayMember(d, "colors")) {
    if (keys->Size() > kMaxGradientKeys) throw std::runtime_error("too many gradient keys");
    for (auto& k : keys->GetArray()) {
      if (!k.IsObject()) throw std::runtime_error("a gradient key must be an object");
      colors.push_back({ColorOf(k, "color", Color::white()), Number(k, "time", 0)});
    }
  }
  if (const rapidjson::Value* keys = ArrayMember(d, "alphas")) {
    if (keys->Size() > kMaxGradientKeys) throw std::runtime_error("too many gradient keys");
    for (auto& k : keys->GetArray()) {
      if (!k.IsObject()) throw std::runtime_error("a gradient key must be an object");
      alphas.push_back({Number(k, "alpha", 1), Number(k, "time", 0)});
    }
  }
  Gradient g;
  g.SetKeys(std::move(colors), std::move(alphas));
  return g;
}

void ReadParticleSystem(Component& c, const rapidjson::Value& d) {
  // The cast relies on this reader being registered for ParticleSystem alone. Settings are written
  // as they are read, with the current value as the default, so a missing one keeps its value and
  // a throw further down leaves the earlier ones changed.
  auto& p = static_cast<ParticleSystem&>(c);
  if (const rapidjson::Value* m = ObjectMember(d, "main")) {
    auto& main = p.main();
    main.duration = Number(*m, "duration", main.duration);
    main.loop = Bool(*m, "loop", main.loop);
    main.playOnAwake = Bool(*m, "playOnAwake", main.playOnAwake);
    main.startDelay = Number(*m, "startDelay", main.startDelay);
    main.startLifetime = Number(*m, "startLifetime", main.startLifetime);
    main.startSpeed = Number(*m, "startSpeed", main.startSpeed);
    main.startSize = Number(*m, "startSize", main.startSize);
    // Tested first because the fallback is plain white: without the test, a template that leaves
    // out the color would overwrite the current one.
    if (m->HasMember("startColor")) main.startColor = MinMaxGradient(ColorOf(*m, "startColor", Color::white()));
    main.simulationSpeed = Number(*m, "simulationSpeed", main.simulationSpeed);
    main.maxParticles = Int(*m, "maxParticles", main.maxParticles);
    if (main.maxParticles < 0) throw std::runtime_error("\"maxParticles\" must be 0 or more");
    const int32_t stop = Int(*m, "stopAction", static_cast<int32_t>(main.stopAction));
    // The range is checked on the integer, since the cast to the enum would accept any number.
    if (stop < 0 || stop > 3) throw std::runtime_error("\"stopAction\" must be 0 to 3");
    main.stopAction = static_cast<ParticleSystemStopAction>(stop);
  }
  if (const rapidjson::Value* e = ObjectMember(d, "emission")) {
    p.emission().enabled = Bool(*e, "enabled", p.emission().enabled);
    p.emission().rateOverTime = Number(*e, "rateOverTime", p.emission().rateOverTime);
  }
  if (const rapidjson::Value* cd = ObjectMember(d, "customData")) {
    p.customData().enabled = Bool(*cd, "enabled", p.customData().enabled);
    // "custom1" / "custom2": four constants per stream.
    const char* names[] = {"custom1", "custom2"};
    for (int s = 0; s < 2; ++s) {
      // A stream that the template leaves out keeps its vector.
      if (!cd->HasMember(names[s])) continue;
      // The color reader serves here to read four plain numbers. With "custom2": [0.2, 0, 0, 0.5],
      // s is 1, component 0 becomes the constant 0.2 and component 3 the constant 0.5.
      const Color v = ColorOf(*cd, names[s], Color{});
      const float parts[] = {v.r, v.g, v.b, v.a};
      for (int i = 0; i < 4; ++i)
        p.customData().SetVector(static_cast<ParticleSystemCustomData>(s), i, MinMaxCurve(parts[i]));
    }
  }
  if (const rapidjson::Value* col = ObjectMember(d, "colorOverLifetime")) {
    // Giving a gradient does not switch the module on; only "enabled" changes the flag.
    p.colorOverLifetime().enabled = Bool(*col, "enabled", p.colorOverLifetime().enabled);
    if (const rapidjson::Value* g = ObjectMember(*col, "gradient"))
      p.colorOverLifetime().color = MinMaxGradient(ReadGradient(*g));
  }
  // [{"system": "spark", "type": 0}]: systems below this one by path, and when they set off.
  if (const rapidjson::Value* subs = ArrayMember(d, "subEmitters")) {
    if (subs->Size() > kMaxSubEmitters) throw std::runtime_error("too many sub-emitters");
    for (auto& sd : subs->GetArray()) {
      if (!sd.IsObject()) throw std::runtime_error("a sub-emitter must be an object");
      // A missing path and an empty one end in the same error. The path is passed on as text, and
      // nothing here looks up the system it names.
      const std::string path = Text(sd, "system", "");
      if (path.empty()) throw std::runtime_error("a sub-emitter needs a \"system\" path");
      const int32_t type = Int(sd, "type", 0);
      if (type < 0 || type > 4) throw std::runtime_error("\"type\" of a sub-emitter must be 0 to 4");
      p.subEmitters().AddSubEmitter(path, static_cast<ParticleSystemSubEmitterType>(type));
    }
  }
  if (d.HasMember("randomSeed")) {
    // GetUint requires a value that passes this test. It refuses negative numbers, fractions,
    // strings and anything above 4294967295.
    if (!d["randomSeed"].IsUint()) throw std::runtime_error("\"randomSeed\" must be an unsigned 32-bit integer");
    p.randomSeed = d["randomSeed"].GetUint();
  }
  // Read independently of the seed: a template that gives only "randomSeed" leaves this flag as it
  // was.
  p.useAutoRandomSeed = Bool(d, "useAutoRandomSeed", p.useAutoRandomSeed);
}

// {"speed": 1, "clips": [{"name": "idle", "length": 1, "frameRate": 60,
//   "events": [{"time": 0.5, "functionName": "OnHit", "stringParameter": ""}]}]}
void ReadAnimator(Component& c, const rapidjson::Value& d) {
  auto& a = static_cast<Animator&>(c);
  a.speed = Number(d, "speed", a.speed);
  const rapidjson::Value* clips = ArrayMember(d, "clips");
  // Without "clips" the animator keeps its controller, whereas an empty array installs a
  // controller with no clips, on which every Play returns false.
  if (!clips) return;
  if (clips->Size() > kMaxClips) throw std::runtime_error("too many animator clips");
  std::vector<std::shared_ptr<AnimationClip>> made;
  for (auto& cd : clips->GetArray()) {
    if (!cd.IsObject()) throw std::runtime_error("an animator clip must be an object");
    // The name is what Animator::Play compares, and the first match wins, so a second clip of the
    // same name in this list can't be reached by Play.
    auto clip = MakeObject<AnimationClip>(Text(cd, "name", ""), Number(cd, "length", 1), Number(cd, "frameRate", 60));
    if (const rapidjson::Value* events = ArrayMember(cd, "events")) {
      if (events->Size() > kMaxEvents) throw std::runtime_error("too many clip events");
      for (auto& ed : events->GetArray()) {
        if (!ed.IsObject()) throw std::runtime_error("a clip event must be an object");
        // Events stay in template order and Advance walks them in that order without sorting, so
        // two events passed in one step fire as listed, not by time.
        clip->AddEvent({Number(ed, "time", 0), Text(ed, "functionName", ""), Text(ed, "stringParameter", "")});
      }
    }
    made.push_back(std::move(clip));
  }
  // Installed only once all clips have been read, so a bad clip or event throws with the old
  // controller still in place.
  a.set_runtimeAnimatorController(MakeObject<RuntimeAnimatorController>(std::move(made)));
}

// {"color": [1, 1, 1, 1], "timeScale": 1, "animations": {"idle": 1.5}}
void ReadSkeleton(Component& c, const rapidjson::Value& d) {
  // Cast to the base that both skeleton kinds share, which lets one reader serve SkeletonAnimation
  // and SkeletonGraphic.
  auto& s = static_cast<SkeletonComponent&>(c);
  s.color = ColorOf(d, "color", s.color);
  s.timeScale = Number(d, "timeScale", s.timeScale);
  if (const rapidjson::Value* anims = ObjectMember(d, "animations"))
    for (auto& m : anims->GetObject()) {
      if (!m.value.IsNumber()) throw std::runtime_error("an animation length must be a number");
      // Adds to the lengths already there: a name given again takes the new length, and names not
      // in the template stay.
      s.animations[m.name.GetString()] = m.value.GetFloat();
    }
}

}  // namespace

void RegisterFxComponentKinds() {
  // Repeated calls register nothing more, and a concurrent caller waits until the first has
  // finished.
  static std::once_flag once;
  std::call_once(once, [] {
    // Each reader casts the component without a check, so the type named here must match the one
    // its reader casts to.
    ComponentTypes::Register<ParticleSystem>(&ReadParticleSystem);
    ComponentTypes::Register<Animator>(&ReadAnimator);
    ComponentTypes::Register<SkeletonAnimation>(&ReadSkeleton);
    ComponentTypes::Register<SkeletonGraphic>(&ReadSkeleton);
    // These two are registered without a reader of their own.
    ComponentTypes::Register<Light2D>();
    ComponentTypes::Register<VirtualCameraBrain>();
  });
}

}  // namespace engine
