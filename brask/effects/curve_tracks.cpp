#include "brask/effects/curve_tracks.h"

#include "brask/effects/extend_timeline_kinds.h"
#include "brask/effects/playable_control_asset.h"
#include "brask/effects/particle_behaviour.h"
#include "brask/effects/transform_tracks.h"
#include "engine/core/component_registry.h"
#include "engine/timeline/timeline_json.h"

namespace ZEffect {

void AlphaControlBehaviour::FamilyFrame(engine::Object* playerData) {
  if (!changeCurve)
    if (auto* c = dynamic_cast<AlphaChangeCurve*>(playerData)) changeCurve = c;
  auto* curve = static_cast<AlphaChangeCurve*>(changeCurve.get());
  if (!curve) return;
  if (engine::PlayableDirector* d = playableDirector.get())
    if (auto* b = static_cast<ZEffectBehaviour*>(d->gameObject()->GetComponent(ZEffectBehaviour::StaticType()))) {
      curve->alphaSubParticle = b->alphaSubParticle;
      curve->alphaSubSpine = b->alphaSubSpine;
    }
  curve->init(start, dest, originAlpha, animationCurve);
}

std::shared_ptr<engine::PlayableBehaviour> AlphaControlAsset::CreatePlayable(engine::PlayableGraph&, engine::GameObject*) {
  auto b = std::make_shared<AlphaControlBehaviour>();
  b->start = startAlpha;
  b->dest = destAlpha;
  b->originAlpha = originAlpha;
  b->animationCurve = animationCurve;
  b->startTime = startTime;
  return b;
}

bool AlphaControlAsset::Read(engine::JsonFields& in) {
  BaseChangeControlAsset::Read(in);
  in.Float("startAlpha", startAlpha);
  in.Float("destAlpha", destAlpha);
  in.Float("originAlpha", originAlpha);
  return in.ok();
}

AlphaControlTrack::AlphaControlTrack() {
  bindingKind = engine::BindingKind::Component;
  bindingType = "ZEffect.AlphaChangeCurve";
}

void PosControlBehaviour::FamilyFrame(engine::Object* playerData) {
  if (!changeCurve)
    if (auto* c = dynamic_cast<PosChangeCurve*>(playerData)) changeCurve = c;
  if (BaseChangeCurve<engine::Vector3>* curve = changeCurve.get()) curve->init(start, dest, originPos, animationCurve);
}

std::shared_ptr<engine::PlayableBehaviour> PosControlAsset::CreatePlayable(engine::PlayableGraph&, engine::GameObject*) {
  auto b = std::make_shared<PosControlBehaviour>();
  b->start = startPos;
  b->dest = destPos;
  b->originPos = originPos;
  b->offset = destPos - startPos;
  b->animationCurve = animationCurve;
  return b;
}

bool PosControlAsset::Read(engine::JsonFields& in) {
  BaseChangeControlAsset::Read(in);
  in.Vec3("startPos", startPos);
  in.Vec3("destPos", destPos);
  in.Vec3("originPos", originPos);
  return in.ok();
}

PosControlTrack::PosControlTrack() {
  bindingKind = engine::BindingKind::Component;
  bindingType = "ZEffect.PosChangeCurve";
}

void RegisterEffectKinds() {
  static const bool done = [] {
    engine::RegisterTimelineAssetKind();
    engine::TimelineRegistry::RegisterTrack<AlphaControlTrack>("AlphaControlTrack");
    engine::TimelineRegistry::RegisterClip<AlphaControlAsset>("AlphaControlAsset");
    engine::TimelineRegistry::RegisterTrack<PosControlTrack>("PosControlTrack");
    engine::TimelineRegistry::RegisterClip<PosControlAsset>("PosControlAsset");
    engine::TimelineRegistry::RegisterTrack<PlayableControlTrack>("PlayableControlTrack");
    engine::TimelineRegistry::RegisterClip<PlayableControlAsset>("PlayableControlAsset");
    RegisterTransformTracks();
    ZExtend::Timeline::RegisterExtendTimelineKinds();
    using engine::ComponentTypes;
    ComponentTypes::Register<ZEffectBehaviour>();
    ComponentTypes::Register<AlphaChangeCurve>();
    ComponentTypes::Register<ColorChangeCurve>();
    ComponentTypes::Register<PosChangeCurve>();
    ComponentTypes::Register<RotationChangeCurve>();
    ComponentTypes::Register<ScaleChangeCurve>();
    ComponentTypes::Register<SizeChangeCurve>();
    ComponentTypes::Register<SkewChangeCurve>();
    ComponentTypes::Register<ParticleBehaviour>();
    ComponentTypes::Register<MoveToCurve>();
    return true;
  }();
  (void)done;
}

}  // namespace ZEffect
