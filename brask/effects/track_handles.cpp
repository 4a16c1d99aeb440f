/*
 * Connects the tracks of an effect's timeline to the objects and components that their clips act
 * on. A CreateAsset call looks up its target, adds the components the track needs when they are
 * missing, and hands the unit the track name with the object to bind. The signal binder works on
 * the host itself, and the playable control binder also parses a nested effect and adds it under
 * the target. The binders hold no state; what they set up lives in the unit and on the objects.
 */
#include "brask/effects/track_handles.h"

#include "brask/effects/move_to_curve.h"
#include "brask/effects/particle_behaviour.h"
#include "brask/effects/z_effect_behaviour.h"
#include "brask/effects/z_effect_helper.h"
#include "brask/effects/playable_control_asset.h"
#include "engine/assets/material.h"
#include "engine/core/log.h"
#include "engine/fx/animator.h"

namespace ZEffect {

namespace {

// Reuses a component that is already there, so running a binder again on the same target doesn't
// stack a second one.
template <class C>
C* GetOrAdd(engine::GameObject* go) {
  if (C* c = go->GetComponent<C>()) return c;
  return go->AddComponent<C>();
}

// The particle and fly-to targets: the particle component and a sorting group, sorted at once.
void AddParticleComponents(engine::GameObject* target) {
  // The null check guards only the sort; the sorting group is added either way, and before
  // HandleSort runs.
  ParticleBehaviour* particles = GetOrAdd<ParticleBehaviour>(target);
  GetOrAdd<engine::SortingGroup>(target);
  if (particles) particles->HandleSort();
}

}  // namespace

engine::GameObject* HandleBase::GetGameObject(engine::Transform* parent, const std::string& gameObjectName,
                                              const std::string& effectName) const {
  return ZEffectHelper::GetGameObject(parent, gameObjectName, effectName);
}

void ActivationTrackHandle::CreateAsset(const TrackInfoStruct& info, const std::string& effectName,
                                        const std::shared_ptr<ZEffectUnit>& unit, const std::shared_ptr<ZEffectUnit>&,
                                        engine::GameObject* go, ZEffectBehaviour*, const EffectStruct&,
                                        const SignalReceiveCallback&, const std::shared_ptr<ZEffectUnit>&) {
  // The game object itself is bound, with no component added. When the target isn't found,
  // SetBinding isn't called at all.
  if (engine::GameObject* target = GetGameObject(go->transform(), info.gameObjectName, effectName))
    unit->SetBinding(info.trackName, target);
}

void AnimationTrackHandle::CreateAsset(const TrackInfoStruct& info, const std::string& effectName,
                                       const std::shared_ptr<ZEffectUnit>& unit, const std::shared_ptr<ZEffectUnit>&,
                                       engine::GameObject* go, ZEffectBehaviour*, const EffectStruct&,
                                       const SignalReceiveCallback&, const std::shared_ptr<ZEffectUnit>&) {
  engine::GameObject* target = GetGameObject(go->transform(), info.gameObjectName, effectName);
  if (!target) return;
  GetOrAdd<engine::Animator>(target);
  // The Animator is only made sure of above; what gets bound is the game object that carries it.
  unit->SetBinding(info.trackName, target);
}

void ParticleTrackHandle::CreateAsset(const TrackInfoStruct& info, const std::string& effectName,
                                      const std::shared_ptr<ZEffectUnit>& unit, const std::shared_ptr<ZEffectUnit>&,
                                      engine::GameObject* go, ZEffectBehaviour*, const EffectStruct&,
                                      const SignalReceiveCallback&, const std::shared_ptr<ZEffectUnit>&) {
  engine::GameObject* target = GetGameObject(go->transform(), info.gameObjectName, effectName);
  if (!target) return;
  AddParticleComponents(target);
  unit->SetBinding(info.trackName, target);
}

void MoveToDestHandle::CreateAsset(const TrackInfoStruct& info, const std::string& effectName,
                                   const std::shared_ptr<ZEffectUnit>& unit, const std::shared_ptr<ZEffectUnit>&,
                                   engine::GameObject* go, ZEffectBehaviour*, const EffectStruct&,
                                   const SignalReceiveCallback&, const std::shared_ptr<ZEffectUnit>&) {
  engine::GameObject* target = GetGameObject(go->transform(), info.gameObjectName, effectName);
  if (!target) return;
  // The target gets the particle components as well as the curve, and the binding is again the
  // game object, not the MoveToCurve.
  AddParticleComponents(target);
  GetOrAdd<MoveToCurve>(target);
  unit->SetBinding(info.trackName, target);
}

void RefEffectTrackHandle::CreateAsset(const TrackInfoStruct& info, const std::string& effectName,
                                       const std::shared_ptr<ZEffectUnit>& unit, const std::shared_ptr<ZEffectUnit>&,
                                       engine::GameObject* go, ZEffectBehaviour*, const EffectStruct&,
                                       const SignalReceiveCallback&, const std::shared_ptr<ZEffectUnit>&) {
  engine::GameObject* target = GetGameObject(go->transform(), info.gameObjectName, effectName);
  tl::PlayableDirector* director = target ? GetOrAdd<tl::PlayableDirector>(target) : nullptr;
  // Called even without a target, in which case the track is given a null director instead of
  // being skipped.
  unit->SetBinding(info.trackName, director);
}

void SignalHandle::CreateAsset(const TrackInfoStruct& info, const std::string&, const std::shared_ptr<ZEffectUnit>& unit,
                               const std::shared_ptr<ZEffectUnit>&, engine::GameObject* go, ZEffectBehaviour*,
                               const EffectStruct&, const SignalReceiveCallback& signalReceiveCallback,
                               const std::shared_ptr<ZEffectUnit>&) {
  // Without a callback no receiver is added and the track stays unbound. Otherwise the receiver
  // sits on the host, not on a named child, and GetOrAdd lets several signal tracks of one host
  // share it.
  if (!signalReceiveCallback) return;
  tl::SignalReceiver* receiver = GetOrAdd<tl::SignalReceiver>(go);
  unit->SetBinding(info.trackName, receiver);
  unit->BindSignalReceiver(receiver, signalReceiveCallback);
}

void PlayableControlTrackHandle::CreateAsset(const TrackInfoStruct& info, const std::string& effectName,
                                             const std::shared_ptr<ZEffectUnit>& unit,
                                             const std::shared_ptr<ZEffectUnit>& rootUnit, engine::GameObject* go,
                                             ZEffectBehaviour*, const EffectStruct&, const SignalReceiveCallback&,
                                             const std::shared_ptr<ZEffectUnit>&) {
  engine::GameObject* target = GetGameObject(go->transform(), info.gameObjectName, effectName);
  // Bound ahead of the checks below, so the track has its target even when the nested effect can't
  // be built.
  unit->SetBinding(info.trackName, target);
  auto* clip = unit->GetClip<PlayableControlAsset>(info.trackName, "SubEffect");
  if (!clip || !clip->effectAsset || !target) return;
  const std::string nestedName = clip->effectAsset->name();
  EffectStruct description;
  // A description that fails to parse costs only the nested effect: the error is logged with the
  // outer effect's name, and the binding made above stays.
  try {
    description = ParseEffectStruct(clip->effectAsset->text(), nestedName);
  } catch (const EffectDescriptionError& e) {
    engine::Debug::LogError(std::string(e.what()) + " (nested in effect \"" + effectName + "\")");
    return;
  }
  ZEffectHelper::AddSubTimeline(nestedName, target, rootUnit, unit, description, clip->playableAsset.get());
  unit->AddSubEffectInfo(target, description, nestedName);
}

// Builds the path from just below rootParent down to the transform by walking up and prepending
// names. For root > A > B > C with splitter "/", the route of C starts as "C", becomes "B/C", then
// "A/B/C", and the walk stops at root, whose name is left out. If rootParent is null or not an
// ancestor, the walk runs to the top and includes every ancestor.
std::string TransformExtension::GetRoute(engine::Transform* transform, engine::Transform* rootParent,
                                         const std::string& splitter) {
  if (!transform || transform == rootParent) return "";
  std::string route = transform->gameObject()->name();
  for (engine::Transform* p = transform->parent(); p && p != rootParent; p = p->parent())
    route = p->gameObject()->name() + splitter + route;
  return route;
}

}  // namespace ZEffect
