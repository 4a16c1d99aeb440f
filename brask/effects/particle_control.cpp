/*
 * Brings a particle template to life below a track's target and keeps its reference count
 * balanced. The clip asset passes name, position and seed to a behaviour, whose ProcessFrame looks
 * for a child of that name and requests an instance if there is none. OnArrive scales, attaches
 * and names the instance, so that a later ProcessFrame finds it as a child and starts it. Its
 * materials or renderers go to the target's ParticleBehaviour, which copies the UI clipping onto
 * them. ParticleSystemController separately gives a tree of systems repeatable seeds.
 */
#include "brask/effects/particle_control.h"

#include <cmath>

#include "brask/assets/asset_manager.h"
#include "brask/effects/effect_struct.h"
#include "brask/effects/particle_behaviour.h"
#include "brask/effects/z_effect_behaviour.h"
#include "brask/effects/z_effect_unit.h"
#include "brask/ui/ui_root.h"
#include "engine/core/application.h"
#include "engine/core/services.h"
#include "engine/core/time.h"
#include "engine/fx/fx_component_kinds.h"
#include "engine/timeline/timeline_registry.h"
#include "engine/ui/stage_camera.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_stage.h"

namespace ZEffect {

// ---- clip asset and track ---------------------------------------------------------------------

bool ParticleControlAsset::Read(engine::JsonFields& in) {
  // Read as a double so the range can be checked before the cast: -1 and 4294967296 are refused,
  // 4294967295 passes. The negated test refuses NaN too.
  double seed = 0;
  in.Number("particleRandomSeed", seed);
  if (!(seed >= 0 && seed <= 4294967295.0)) return in.Fail("\"particleRandomSeed\" must be an unsigned 32-bit integer");
  particleRandomSeed = static_cast<uint32_t>(seed);
  in.Text("transform", transform);
  in.Text("particleName", particleName);
  in.Vec3("pos", pos);
  return in.ok();
}

void ParticleControlAsset::OnLoaded() {
  // Seed 0 stands for "not set" and is replaced by a random one; a seed given in the data is kept.
  if (particleRandomSeed == 0) particleRandomSeed = static_cast<uint32_t>(engine::Random::Range(1, maxRandInt));
}

// The name is taken from transform, not from the asset's particleName. The position is copied
// here, so a later change to the asset doesn't reach this behaviour.
std::shared_ptr<engine::PlayableBehaviour> ParticleControlAsset::CreatePlayable(engine::PlayableGraph&, engine::GameObject*) {
  auto b = std::make_shared<ParticleControlBehaviour>();
  b->particleName = transform;
  b->pos = pos;
  b->randomSeed = particleRandomSeed;
  return b;
}

ParticleControlTrack::ParticleControlTrack() { bindingKind = engine::BindingKind::Object; }

// ---- clip behaviour ---------------------------------------------------------------------------

void ParticleControlBehaviour::OnBehaviourPlay(engine::Playable&, const engine::FrameData&) {
  // On the first play no animator is known yet; ProcessFrame finds it and starts it then. This
  // line serves later plays of the same behaviour.
  if (engine::Animator* a = cacheAnimator.get()) a->Play(particleName);
}

void ParticleControlBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) {
  if (!playableDirector) playableDirector = playable.GetGraph().GetResolver();
  // A held particle system means the clip has been started, so the remaining frames end here.
  if (particleSystem) return;
  auto* target = dynamic_cast<engine::GameObject*>(playerData);
  if (engine::Object::IsNull(target) || particleName.empty()) return;
  engine::GameObject* child = nullptr;
  // Looks at direct children only, which is where OnArrive puts the instance.
  for (engine::Transform* t : target->transform()->children())
    if (t->gameObject()->name() == particleName) {
      child = t->gameObject();
      break;
    }
  if (child) {
    if (auto* s = child->GetComponentInChildren<engine::ParticleSystem>(false)) particleSystem = s;
    if (auto* a = child->GetComponentInChildren<engine::Animator>(false)) cacheAnimator = a;
  } else if (!hasInit) {
    // Frames that pass before the instance arrives come through here again; the flag keeps them
    // from requesting another one.
    hasInit = true;
    // A name without a prefix raises here, once: hasInit is already set.
    const std::string address = prefabPath + EffectNamePrefix(particleName) + "/" + particleName + ".prefab";
    // Counted before the request, so that OnArrive finds the reference even if the callback runs
    // before InstantiateAsync returns.
    AddRef(address);
    std::weak_ptr<ParticleControlBehaviour> self = shared_from_this();
    engine::Handle<engine::GameObject> targetHandle(target);
    Wexa::Brask::AssetManager::Instance().InstantiateAsync(address, [self, targetHandle, address](engine::Object* o) {
      auto* instance = dynamic_cast<engine::GameObject*>(o);
      if (engine::Object::IsNull(instance)) return;
      if (auto b = self.lock()) b->OnArrive(instance, targetHandle, address);
      else engine::Object::DestroyImmediate(instance);  // the graph that asked is gone
    });
  }
  if (engine::Animator* a = cacheAnimator.get()) a->Play(particleName);
  if (engine::Application::isPlaying())
    if (engine::ParticleSystem* s = particleSystem.get()) s->Play(true);
}

// With a root height of 1080 and a camera size of 5, h is 1080 / 10 = 108, so a target scale of 1
// stays 1; at a height of 2160, h is 216 and the result is 0.5. A camera size of 0 makes h count
// as 1, which avoids the division by zero.
engine::Vector3 ParticleControlBehaviour::UIScale(engine::Vector3 lossy, float rootHeight, float cameraSize, float adapterScale) {
  auto usable = [](float v) { return std::isfinite(v) && v > 0 ? v : 1.0f; };
  const float h = usable(cameraSize > 0 ? rootHeight / (2 * cameraSize) : 0);
  const float a = usable(adapterScale);
  const float x = lossy.x / a * 108 / h, y = lossy.y / a * 108 / h;
  return {x, y, x};
}

void ParticleControlBehaviour::OnArrive(engine::GameObject* instance, engine::Handle<engine::GameObject> targetHandle,
                                        const std::string& address) {
  engine::PlayableDirector* director = playableDirector.get();
  engine::GameObject* target = targetHandle.get();
  auto* effect = director ? director->gameObject()->GetComponent<ZEffectBehaviour>() : nullptr;
  std::shared_ptr<ZEffectUnit> unit = effect ? effect->zEffectUnit() : nullptr;
  // The load may finish after the target, the director or the unit has gone, or once the unit
  // already has this name. The instance is then dropped, and its reference stays in assetRefDict
  // for ClearRef to release.
  if (!target || !unit || unit->ParticleIsAdd(particleName)) {
    engine::Object::DestroyImmediate(instance);
    return;
  }
  // The template stays referenced while its instance lives.
  if (auto it = assetRefDict.find(address); it != assetRefDict.end() && it->second > 0) {
    // One count passes from the map to the instance. Without the decrement ClearRef would release
    // the same reference as well.
    if (--it->second == 0) assetRefDict.erase(it);
    instance->AddComponent<TemplateReference>()->address = address;
  }
  unit->AddParticleGo(particleName, instance);
  engine::Transform* t = instance->transform();
  // The order differs between the branches on purpose: the fixed 108 is a local scale and is set
  // after attaching, while UIScale already includes the target's world scale and is set before.
  if (unit->useDefaultScale()) {
    t->SetParent(target->transform(), true);
    t->set_localScale({108, 108, 108});
  } else {
    float rootHeight = 0, cameraSize = 0;
    if (engine::ui::Root* root = engine::ui::Root::inst()) rootHeight = root->height();
    if (engine::Camera* camera = engine::ui::StageCamera::main()) cameraSize = camera->orthographicSize();
    t->set_localScale(UIScale(target->transform()->lossyScale(), rootHeight, cameraSize,
                              engine::ui::UIContentScaler::adapterScale()));
    t->SetParent(target->transform(), true);
  }
  // Local position and rotation are relative to the parent, so they are set after SetParent in
  // both cases.
  t->set_localPosition(pos);
  t->set_localEulerAngles({0, 0, 0});
  // This is the name ProcessFrame searches for; without it the instance would not be found and its
  // particle system would not be started.
  instance->set_name(particleName);
  auto* particles = target->GetComponent<ParticleBehaviour>();
  if (!particles) particles = target->AddComponent<ParticleBehaviour>();
  // Must be set before the loop, because addMaterial reads it to choose between the shared
  // material and the renderer's own.
  particles->shareMaterialBool = effect->shareMaterialBool;
  const bool playing = engine::Application::isPlaying();
  for (auto* system : instance->GetComponentsInChildren<engine::ParticleSystem>(false)) {
    auto* renderer = system->gameObject()->GetComponent<engine::ParticleSystemRenderer>();
    if (!renderer) continue;
    // Follows the split in ParticleBehaviour::InternalUpdate, which works on materials in play
    // mode and on renderers otherwise.
    if (playing) particles->addMaterial(renderer);
    else particles->addRenderer(renderer);
  }
}

void ParticleControlBehaviour::OnPlayableDestroy(engine::Playable&) { ClearRef(); }

void ParticleControlBehaviour::ClearRef() {
  // Emptying the map first means a repeated call releases nothing again.
  auto refs = std::move(assetRefDict);
  assetRefDict.clear();
  for (const auto& [address, count] : refs) Wexa::Brask::AssetManager::Instance().ReleaseAsset(address, count);
}

// Advances in pieces no longer than the engine's largest time step: 0.6 with a step of 0.25 runs
// as 0.25, 0.25 and 0.1. A restart first resets the system at time 0.
void ParticleControlBehaviour::Simulate(float time, bool restart) {
  engine::ParticleSystem* s = particleSystem.get();
  if (!s) return;
  if (restart) s->Simulate(0, true, true);
  const float step = engine::Time::maximumDeltaTime();
  // The test for a positive step prevents an endless loop; with a step of 0 the whole time is
  // simulated in one go below.
  while (step > 0 && time > step) {
    s->Simulate(step, true, false);
    time -= step;
  }
  if (time > 0) s->Simulate(time, true, false);
}

// ---- seeding ----------------------------------------------------------------------------------

void ParticleSystemController::SetParticleRandomSeed(engine::ParticleSystem* system, uint32_t seed) {
  // The member is a running counter shared by the whole recursion, and is raised to at least 1.
  // Children are seeded first and the system takes the value they leave behind: seed 5 with two
  // childless children gives them 6 and 7, and the system 7.
  randomSeed = std::max<uint32_t>(1, seed);
  if (engine::Object::IsNull(system)) return;
  for (engine::Transform* child : system->gameObject()->transform()->children())
    if (auto* cs = child->gameObject()->GetComponent<engine::ParticleSystem>()) {
      ++randomSeed;
      SetParticleRandomSeed(cs, randomSeed);
    }
  // Stopped and cleared before the seed changes, so no particles made from the former seed remain.
  // Automatic seeding is turned off so that the assigned value counts.
  system->Stop(true, engine::ParticleSystemStopBehavior::StopEmittingAndClear);
  system->useAutoRandomSeed = false;
  system->randomSeed = randomSeed;
  const auto& subs = system->subEmitters();
  // Kept in a local because the recursive calls change randomSeed. With base 7, the sub-emitters
  // at index 0 and 1 start from 8 and 9, whatever the first one's own children use up.
  const uint32_t base = randomSeed;
  for (int i = 0; i < subs.subEmittersCount(); ++i)
    if (auto* sub = subs.GetSubEmitterSystem(i)) SetParticleRandomSeed(sub, base + 1 + static_cast<uint32_t>(i));
}

// ---- registration -----------------------------------------------------------------------------

void RegisterParticleKinds() {
  static const bool done = [] {
    engine::RegisterFxComponentKinds();  // the templates particle clips instantiate
    engine::TimelineRegistry::RegisterTrack<ParticleControlTrack>("ParticleControlTrack");
    engine::TimelineRegistry::RegisterClip<ParticleControlAsset>("ParticleControlAsset");
    // Clips of another kind or without a template name are declined with false; the others are
    // recorded under the template name, not under the stream or display name.
    ZEffectUnit::AddClipRecorder([](ZEffectUnit& unit, const std::string&, const std::string&, engine::PlayableAsset* a) {
      auto* particle = dynamic_cast<ParticleControlAsset*>(a);
      if (!particle || particle->transform.empty()) return false;
      unit.AddParticleAsset(particle->transform, particle);
      return true;
    });
    // Takes effect for behaviours created afterwards, since CreatePlayable copies the position.
    ZEffectUnit::particleAssetPosSetter = [](engine::PlayableAsset* a, engine::Vector3 p) {
      if (auto* particle = dynamic_cast<ParticleControlAsset*>(a)) particle->pos = p;
    };
    return true;
  }();
  (void)done;
}

}  // namespace ZEffect
