/*
 * Turns authored clip data into running behaviours for the property tracks. An asset's Read fills
 * its fields from JSON, CreatePlayable copies them into a new behaviour, and ProcessFrame then
 * drives the bound curve component. Alpha, position and rotation initialise that component on
 * every frame through EveryFrame, while colour, scale, size and skew share one macro here and take
 * their frame code from the header. RegisterEffectKinds makes the tracks, clips and components
 * known by name or type.
 */
#include "brask/effects/curve_tracks.h"

#include "brask/effects/effect_control_asset.h"
#include "brask/effects/extend_timeline_kinds.h"
#include "brask/effects/move_to_control.h"
#include "brask/effects/playable_control_asset.h"
#include "brask/effects/particle_behaviour.h"
#include "brask/effects/particle_control.h"
#include "brask/effects/transform_tracks.h"
#include "brask/effects/ui_object_aids.h"
#include "engine/core/component_registry.h"
#include "engine/timeline/timeline_json.h"

namespace ZEffect {

namespace {

// Start and dest must have the same type for T to be deduced. Assigning the plain curve gives the
// behaviour's CurveCopy a fresh stamp, so a component copies its keys on the first frame and can
// skip the copy on later frames.
template <class B, class T>
std::shared_ptr<B> NewBehaviour(T start, T dest, const engine::AnimationCurve& curve) {
  auto b = std::make_shared<B>();
  b->start = start;
  b->dest = dest;
  b->animationCurve = curve;
  return b;
}

// Pairs are written like vectors ({"x", "y"} or [x, y]).
void ReadValue(engine::JsonFields& in, const char* key, engine::Vector2& out) {
  // Seeded from out and read as a three-value vector whose z is dropped. When Vec3 returns false,
  // out keeps the value it had.
  engine::Vector3 v(out.x, out.y, 0);
  if (in.Vec3(key, v)) out = engine::Vector2(v.x, v.y);
}
// This overload lets the asset macro below call ReadValue for colours and pairs alike.
void ReadValue(engine::JsonFields& in, const char* key, engine::Color& out) { in.Color(key, out); }

}  // namespace

void AlphaControlBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&,
                                         engine::Object* playerData) {
  // The callback runs before the component's init and write, so the particle flags are already in
  // place when the alpha is written. The director is null until FindDirector has found one, and
  // the component then keeps the flags it has.
  EveryFrame(playable, playerData, curve_, originAlpha, [this](AlphaChangeCurve& curve, engine::PlayableDirector* d) {
    if (!d) return;
    engine::GameObject* host = d->gameObject();
    ZEffectBehaviour* b = hostBehaviour_.get();
    // The lookup is repeated when the cached behaviour is gone or sits on another object than the
    // director's. While the host has none, it is repeated on every frame, so one added later is
    // picked up.
    if (!b || b->gameObject() != host) {
      b = host ? host->GetComponent<ZEffectBehaviour>() : nullptr;
      hostBehaviour_ = b;
    }
    if (b) {
      curve.alphaSubParticle = b->alphaSubParticle;
      curve.alphaSubSpine = b->alphaSubSpine;
    }
  });
}

std::shared_ptr<engine::PlayableBehaviour> AlphaControlAsset::CreatePlayable(engine::PlayableGraph&, engine::GameObject*) {
  auto b = NewBehaviour<AlphaControlBehaviour>(startAlpha, destAlpha, animationCurve);
  // This reaches the component's origin field. The alpha written is scaled by the UI object's
  // originAlpha, not by this value.
  b->originAlpha = originAlpha;
  // Holds only until FindDirector finds a director and replaces it with the director's current
  // time.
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

void PosControlBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&,
                                       engine::Object* playerData) {
  // Nothing needs preparing: the component derives its travel and takes the target's relation
  // offset within its own init.
  EveryFrame(playable, playerData, curve_, originPos, [](PosChangeCurve&, engine::PlayableDirector*) {});
}

std::shared_ptr<engine::PlayableBehaviour> PosControlAsset::CreatePlayable(engine::PlayableGraph&, engine::GameObject*) {
  auto b = NewBehaviour<PosControlBehaviour>(startPos, destPos, animationCurve);
  b->originPos = originPos;
  // The travel from start to end: (10, 0, 0) to (30, 5, 0) gives (20, 5, 0). The component's field
  // of the same name holds something else, the target's relation offset.
  b->offset = destPos - startPos;
  return b;
}

bool PosControlAsset::Read(engine::JsonFields& in) {
  BaseChangeControlAsset::Read(in);
  in.Vec3("startPos", startPos);
  in.Vec3("destPos", destPos);
  in.Vec3("originPos", originPos);
  return in.ok();
}

void RotationControlBehaviour::ProcessFrame(engine::Playable& playable, const engine::FrameData&,
                                       engine::Object* playerData) {
  // The component takes its start-to-dest difference in WriteAfterInit, after the init, so a clip
  // whose curve has no keys leaves that difference unchanged. From 0 to 90 degrees, a curve value
  // of 0.5 writes 45.
  EveryFrame(playable, playerData, curve_, originRotation, [](RotationChangeCurve&, engine::PlayableDirector*) {});
}

std::shared_ptr<engine::PlayableBehaviour> RotationControlAsset::CreatePlayable(engine::PlayableGraph&,
                                                                               engine::GameObject*) {
  auto b = NewBehaviour<RotationControlBehaviour>(startRotation, destRotation, animationCurve);
  b->originRotation = originRotation;
  return b;
}

bool RotationControlAsset::Read(engine::JsonFields& in) {
  BaseChangeControlAsset::Read(in);
  in.Vec3("startRotation", startRotation);
  in.Vec3("destRotation", destRotation);
  in.Vec3("originRotation", originRotation);
  return in.ok();
}

// Prefix forms the class names, the field names and the JSON keys together: Scale gives
// ScaleControlAsset, startScale and the key "startScale". Renaming a prefix therefore changes the
// data the clip can read. These behaviours get no origin value.
#define ZEFFECT_PLAIN_ASSET_IMPL(Prefix)                                                                         \
  std::shared_ptr<engine::PlayableBehaviour> Prefix##ControlAsset::CreatePlayable(engine::PlayableGraph&,      \
                                                                                 engine::GameObject*) {        \
    return NewBehaviour<Prefix##ControlBehaviour>(start##Prefix, dest##Prefix, animationCurve);                \
  }                                                                                                            \
  bool Prefix##ControlAsset::Read(engine::JsonFields& in) {                                                    \
    BaseChangeControlAsset::Read(in);                                                                          \
    ReadValue(in, "start" #Prefix, start##Prefix);                                                             \
    ReadValue(in, "dest" #Prefix, dest##Prefix);                                                               \
    return in.ok();                                                                                            \
  }
// The type of the start and dest fields selects the ReadValue overload: colour here, pairs for the
// three below.
ZEFFECT_PLAIN_ASSET_IMPL(Color)
ZEFFECT_PLAIN_ASSET_IMPL(Scale)
ZEFFECT_PLAIN_ASSET_IMPL(Size)
ZEFFECT_PLAIN_ASSET_IMPL(Skew)
#undef ZEFFECT_PLAIN_ASSET_IMPL

void RegisterEffectKinds() {
  // The static's initialiser runs once, even with concurrent callers, and later calls return at
  // once. Nothing called inside may call RegisterEffectKinds again, because re-entering the
  // initialiser of a static is undefined behaviour.
  static const bool done = [] {
    engine::RegisterTimelineAssetKind();
    engine::TimelineRegistry::RegisterTrack<AlphaControlTrack>("AlphaControlTrack");
    // For the curve families, the clip name is the string their track returns from
    // defaultClipKind, so the two spellings have to stay equal.
    engine::TimelineRegistry::RegisterClip<AlphaControlAsset>("AlphaControlAsset");
    engine::TimelineRegistry::RegisterTrack<PosControlTrack>("PosControlTrack");
    engine::TimelineRegistry::RegisterClip<PosControlAsset>("PosControlAsset");
    engine::TimelineRegistry::RegisterTrack<ColorControlTrack>("ColorControlTrack");
    engine::TimelineRegistry::RegisterClip<ColorControlAsset>("ColorControlAsset");
    engine::TimelineRegistry::RegisterTrack<RotationControlTrack>("RotationControlTrack");
    engine::TimelineRegistry::RegisterClip<RotationControlAsset>("RotationControlAsset");
    engine::TimelineRegistry::RegisterTrack<ScaleControlTrack>("ScaleControlTrack");
    engine::TimelineRegistry::RegisterClip<ScaleControlAsset>("ScaleControlAsset");
    engine::TimelineRegistry::RegisterTrack<SizeControlTrack>("SizeControlTrack");
    engine::TimelineRegistry::RegisterClip<SizeControlAsset>("SizeControlAsset");
    engine::TimelineRegistry::RegisterTrack<SkewControlTrack>("SkewControlTrack");
    engine::TimelineRegistry::RegisterClip<SkewControlAsset>("SkewControlAsset");
    engine::TimelineRegistry::RegisterTrack<PlayableControlTrack>("PlayableControlTrack");
    engine::TimelineRegistry::RegisterClip<PlayableControlAsset>("PlayableControlAsset");
    engine::TimelineRegistry::RegisterTrack<EffectControlTrack>("EffectControlTrack");
    engine::TimelineRegistry::RegisterClip<EffectControlAsset>("EffectControlAsset");
    // These families register their kinds in functions of their own, called under the same
    // once-only guard.
    RegisterTransformTracks();
    RegisterMoveToKinds();
    RegisterParticleKinds();
    ZExtend::Timeline::RegisterExtendTimelineKinds();
    using engine::ComponentTypes;
    // Besides the effect behaviour, these include the curve components that the tracks name in
    // bindingType, such as "ZEffect.AlphaChangeCurve". A curve family thus has three entries in
    // this function: track, clip and component.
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
    ComponentTypes::Register<UpdateFgui>();
    ComponentTypes::Register<AddCameraComponent>();
    return true;
  }();
  (void)done;
}

}  // namespace ZEffect
