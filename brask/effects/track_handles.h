#pragma once
// Track binders: for each track type, find the entry's target below the host, give it the
// component that the track's clips drive, and bind the track (by name) to it through the unit.
#include <memory>
#include <string>

#include "brask/effects/change_curve.h"
#include "brask/effects/effect_struct.h"
#include "brask/effects/z_effect_unit.h"
#include "engine/core/game_object.h"

namespace ZEffect {

class ZEffectBehaviour;

class HandleBase {
 public:
  virtual ~HandleBase() = default;
  virtual void CreateAsset(const TrackInfoStruct& /*infoStruct*/, const std::string& /*effectName*/,
                           const std::shared_ptr<ZEffectUnit>& /*unit*/, const std::shared_ptr<ZEffectUnit>& /*rootUnit*/,
                           engine::GameObject* /*go*/, ZEffectBehaviour* /*zEffectBehaviour*/,
                           const EffectStruct& /*effectStruct*/, const SignalReceiveCallback& /*signalReceiveCallback*/,
                           const std::shared_ptr<ZEffectUnit>& /*parentUnit*/) {}
  engine::GameObject* GetGameObject(engine::Transform* parent, const std::string& gameObjectName,
                                    const std::string& effectName) const;
};

// The binders of the fifteen track types that have one (type 3 has none).
#define ZEFFECT_HANDLE(Name)                                                                                     \
  class Name : public HandleBase {                                                                               \
   public:                                                                                                       \
    void CreateAsset(const TrackInfoStruct& infoStruct, const std::string& effectName,                           \
                     const std::shared_ptr<ZEffectUnit>& unit, const std::shared_ptr<ZEffectUnit>& rootUnit,     \
                     engine::GameObject* go, ZEffectBehaviour* zEffectBehaviour, const EffectStruct& effectStruct, \
                     const SignalReceiveCallback& signalReceiveCallback,                                         \
                     const std::shared_ptr<ZEffectUnit>& parentUnit) override;                                   \
  };
ZEFFECT_HANDLE(ActivationTrackHandle)
ZEFFECT_HANDLE(AnimationTrackHandle)
ZEFFECT_HANDLE(ParticleTrackHandle)
ZEFFECT_HANDLE(MoveToDestHandle)
ZEFFECT_HANDLE(PlayableControlTrackHandle)
ZEFFECT_HANDLE(RefEffectTrackHandle)
ZEFFECT_HANDLE(SignalHandle)
#undef ZEFFECT_HANDLE

class AudioTrackHandle : public HandleBase {};

// The curve tracks: the target's curve component C, added when missing, or nothing.
template <class C>
class CurveTrackHandle : public HandleBase {
 public:
  void CreateAsset(const TrackInfoStruct& infoStruct, const std::string& effectName,
                   const std::shared_ptr<ZEffectUnit>& unit, const std::shared_ptr<ZEffectUnit>& /*rootUnit*/,
                   engine::GameObject* go, ZEffectBehaviour* /*zEffectBehaviour*/, const EffectStruct& /*effectStruct*/,
                   const SignalReceiveCallback& /*signalReceiveCallback*/,
                   const std::shared_ptr<ZEffectUnit>& /*parentUnit*/) override {
    engine::GameObject* target = GetGameObject(go->transform(), infoStruct.gameObjectName, effectName);
    C* curve = nullptr;
    if (target) {
      curve = target->GetComponent<C>();
      if (!curve) curve = target->AddComponent<C>();
    }
    unit->SetBinding(infoStruct.trackName, curve);
  }
};

class AlphaTrackHandle : public CurveTrackHandle<AlphaChangeCurve> {};
class SizeTrackHandle : public CurveTrackHandle<SizeChangeCurve> {};
class SkewTrackHandle : public CurveTrackHandle<SkewChangeCurve> {};
class ColorTrackHandle : public CurveTrackHandle<ColorChangeCurve> {};
class PositionTrackHandle : public CurveTrackHandle<PosChangeCurve> {};
class ScaleTrackHandle : public CurveTrackHandle<ScaleChangeCurve> {};
class RotationTrackHandle : public CurveTrackHandle<RotationChangeCurve> {};

class TransformExtension {
 public:
  static std::string GetRoute(engine::Transform* transform, engine::Transform* rootParent, const std::string& splitter);
};

}  // namespace ZEffect
