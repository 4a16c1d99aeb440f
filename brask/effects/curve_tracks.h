#pragma once
// The curve-driven property tracks: a clip asset with start and end values and a curve, and a
// clip behaviour that blends its bound curve component along the curve over the clip's time and
// snaps it to the end value when the clip stops. One family per animated UI property.
#include <memory>

#include "brask/effects/change_curve.h"
#include "brask/effects/end_value_clip.h"
#include "brask/effects/z_effect_behaviour.h"
#include "engine/timeline/playable_director.h"
#include "engine/core/time.h"
#include "engine/timeline/timeline_registry.h"

namespace ZEffect {

// A family's bound curve component as its own kind: cast again only when the handle changes, not
// on every frame.
template <class Curve, class T>
class TypedCurve {
 public:
  // `live` is changeCurve.get(), read once by the caller.
  Curve* Get(const engine::Handle<BaseChangeCurve<T>>& changeCurve, BaseChangeCurve<T>* live) {
    if (!(from_ == changeCurve)) {
      from_ = changeCurve;
      typed_ = dynamic_cast<Curve*>(live);
    }
    return live ? typed_ : nullptr;
  }

 private:
  engine::Handle<BaseChangeCurve<T>> from_;
  Curve* typed_ = nullptr;
};

template <class T>
class BaseChangeControlBehaviour : public engine::PlayableBehaviour {
 public:
  T start{}, dest{};
  double startTime = 0;
  double duration = 0;
  engine::Handle<BaseChangeCurve<T>> changeCurve;
  CurveCopy animationCurve;
  engine::Handle<engine::PlayableDirector> playableDirector;
  engine::Handle<ZEffectBehaviour> zEffectBehaviour;
  static constexpr double _kTick = 0.05;

  void OnBehaviourPlay(engine::Playable& playable, const engine::FrameData&) override {
    if (!playableDirector) FindDirector(playable);
  }
  // Any component of the value type; the families' own behaviours make their component's calls
  // directly.
  void ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) override {
    GenericFrame(playable, playerData, changeCurve.get());
  }
  void OnBehaviourPause(engine::Playable& playable, const engine::FrameData&) override;
  void OnPlayableDestroy(engine::Playable&) override {
    if (changeCurve && !Skips()) changeCurve->setDest(dest);
  }

 protected:
  // A frame given the bound component while it lives (c): one bound to playerData when there is
  // none, its calls virtual.
  void GenericFrame(engine::Playable& playable, engine::Object* playerData, BaseChangeCurve<T>* c);
  // Alpha, position and rotation take their own component (bound to playerData when there is
  // none) and initialise it, with its origin value, every frame; `prepare(curve, director)` runs
  // before the init. A component of another kind plays the generic frame.
  template <class Curve, class Prepare>
  void EveryFrame(engine::Playable& playable, engine::Object* playerData, TypedCurve<Curve, T>& typed, const T& origin,
                  Prepare prepare);
  // Colour, scale, size and skew: bound and initialised on their first frame (the generic one).
  template <class Curve>
  void FirstFrameOnly(engine::Playable& playable, engine::Object* playerData, TypedCurve<Curve, T>& typed);
  // The curve at the playable's time over the clip's duration (1 past its end).
  float CurveValue(engine::Playable& playable) const {
    const double t = playable.GetTime();
    double u = std::min(t, duration) / duration;
    if (std::isnan(u) || u > 1) u = 1;  // a zero-length clip counts as finished
    return animationCurve.Evaluate(static_cast<float>(u));
  }
  void FindDirector(engine::Playable& playable);
  bool Skips() const {
    ZEffectBehaviour* b = zEffectBehaviour.get();
    return b && b->skipDestCheck;
  }
};

template <class T>
void BaseChangeControlBehaviour<T>::FindDirector(engine::Playable& playable) {
  engine::PlayableDirector* d = playable.GetGraph().GetResolver();
  if (!d) return;
  playableDirector = d;
  startTime = d->time();
  duration = playable.GetDuration();
  zEffectBehaviour = d->gameObject() ? d->gameObject()->template GetComponent<ZEffectBehaviour>() : nullptr;
}

template <class T>
void BaseChangeControlBehaviour<T>::GenericFrame(engine::Playable& playable, engine::Object* playerData,
                                                 BaseChangeCurve<T>* c) {
  if (!c) {
    if (auto* p = dynamic_cast<BaseChangeCurve<T>*>(playerData); p && !engine::Object::IsNull(p)) {
      changeCurve = p;
      p->init(start, dest, animationCurve);
    }
    c = changeCurve.get();
  }
  if (!playableDirector) FindDirector(playable);
  if (!c || animationCurve.length() == 0) return;
  c->change(CurveValue(playable), start, dest);
}

template <class T>
template <class Curve, class Prepare>
void BaseChangeControlBehaviour<T>::EveryFrame(engine::Playable& playable, engine::Object* playerData,
                                               TypedCurve<Curve, T>& typed, const T& origin, Prepare prepare) {
  BaseChangeCurve<T>* live = changeCurve.get();
  if (!live)
    if (auto* c = dynamic_cast<Curve*>(playerData)) {
      changeCurve = c;
      live = changeCurve.get();
    }
  Curve* curve = typed.Get(changeCurve, live);
  if (!curve) return GenericFrame(playable, playerData, live);
  // Neither the init nor the director lookup runs code that could destroy the UI object or change
  // what the init stored.
  engine::PlayableDirector* director = playableDirector.get();
  prepare(*curve, director);
  engine::ui::UIObject* target = curve->InitFrame(start, dest, origin, animationCurve);
  if (!director) FindDirector(playable);
  if (animationCurve.length() == 0) return;
  curve->WriteAfterInit(target, CurveValue(playable), start, dest);
}

template <class T>
template <class Curve>
void BaseChangeControlBehaviour<T>::FirstFrameOnly(engine::Playable& playable, engine::Object* playerData,
                                                   TypedCurve<Curve, T>& typed) {
  BaseChangeCurve<T>* c = changeCurve.get();
  Curve* curve = typed.Get(changeCurve, c);
  if (!curve) return GenericFrame(playable, playerData, c);
  if (!playableDirector) FindDirector(playable);
  if (animationCurve.length() == 0) return;
  curve->change(CurveValue(playable), start, dest);
}

template <class T>
void BaseChangeControlBehaviour<T>::OnBehaviourPause(engine::Playable& playable, const engine::FrameData&) {
  duration = playable.GetDuration();
  const double t = playable.GetTime();
  if (t - duration > -_kTick * engine::Time::timeScale() && changeCurve && !Skips()) changeCurve->setDest(dest);
}

// The clip asset of a family: its authored times and curve.
template <class T>
class BaseChangeControlAsset : public engine::PlayableAsset, public EndValueClip {
 public:
  double startTime = 0;
  double endTime = 0;
  engine::AnimationCurve animationCurve;
  bool Read(engine::JsonFields& in) override {
    in.Number("startTime", startTime);
    in.Number("endTime", endTime);
    in.Curve("animationCurve", animationCurve);
    return in.ok();
  }
  virtual T destValue() const = 0;
  void ApplyEnd(engine::Object* bound, double) override {
    if (auto* c = dynamic_cast<BaseChangeCurve<T>*>(bound)) c->setDest(destValue());
  }
};

// A family's track only holds its clips; its output is bound to the family's curve component.
#define ZEFFECT_CURVE_TRACK(Prefix)                                                      \
  class Prefix##ControlTrack : public engine::TrackAsset {                               \
    BRASK_TYPE(Prefix##ControlTrack, "ZEffect", TrackAsset)                              \
   public:                                                                               \
    Prefix##ControlTrack() {                                                             \
      bindingKind = engine::BindingKind::Component;                                      \
      bindingType = "ZEffect." #Prefix "ChangeCurve";                                    \
    }                                                                                    \
    std::string defaultClipKind() const override { return #Prefix "ControlAsset"; }     \
  };

// The clip asset of a family without an origin value: its start and end values.
#define ZEFFECT_PLAIN_ASSET(Prefix, T)                                                                  \
  class Prefix##ControlAsset : public BaseChangeControlAsset<T> {                                      \
    BRASK_TYPE(Prefix##ControlAsset, "ZEffect", PlayableAsset)                                         \
   public:                                                                                              \
    T start##Prefix{}, dest##Prefix{};                                                                  \
    std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph,            \
                                                              engine::GameObject* owner) override;     \
    bool Read(engine::JsonFields& in) override;                                                         \
    T destValue() const override { return dest##Prefix; }                                               \
  };

class AlphaControlBehaviour final : public BaseChangeControlBehaviour<float> {
 public:
  float originAlpha = 1;
  engine::Handle<ZEffectBehaviour> alphaEffectBehaviour;  // declared by the family, never set
  void ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) override;

 private:
  TypedCurve<AlphaChangeCurve, float> curve_;
  engine::Handle<ZEffectBehaviour> hostBehaviour_;  // the director's object's, looked up once
};

class AlphaControlAsset : public BaseChangeControlAsset<float> {
  BRASK_TYPE(AlphaControlAsset, "ZEffect", PlayableAsset)
 public:
  float startAlpha = 0, destAlpha = 1, originAlpha = 1;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
  bool Read(engine::JsonFields& in) override;
  float destValue() const override { return destAlpha; }
};
ZEFFECT_CURVE_TRACK(Alpha)

// A family initialised on its first frame only, its own component's calls made directly.
template <class Curve, class T>
class FirstFrameControlBehaviour : public BaseChangeControlBehaviour<T> {
 public:
  void ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) final {
    this->FirstFrameOnly(playable, playerData, curve_);
  }

 private:
  TypedCurve<Curve, T> curve_;
};

class ColorControlBehaviour final : public FirstFrameControlBehaviour<ColorChangeCurve, engine::Color> {};

ZEFFECT_PLAIN_ASSET(Color, engine::Color)
ZEFFECT_CURVE_TRACK(Color)

class PosControlBehaviour final : public BaseChangeControlBehaviour<engine::Vector3> {
 public:
  engine::Vector3 offset, originPos;
  void ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) override;

 private:
  TypedCurve<PosChangeCurve, engine::Vector3> curve_;
};

class PosControlAsset : public BaseChangeControlAsset<engine::Vector3> {
  BRASK_TYPE(PosControlAsset, "ZEffect", PlayableAsset)
 public:
  engine::Vector3 startPos, destPos, originPos;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
  bool Read(engine::JsonFields& in) override;
  engine::Vector3 destValue() const override { return destPos; }
};
ZEFFECT_CURVE_TRACK(Pos)

class RotationControlBehaviour final : public BaseChangeControlBehaviour<engine::Vector3> {
 public:
  engine::Vector3 originRotation;
  void ProcessFrame(engine::Playable& playable, const engine::FrameData&, engine::Object* playerData) override;

 private:
  TypedCurve<RotationChangeCurve, engine::Vector3> curve_;
};

class RotationControlAsset : public BaseChangeControlAsset<engine::Vector3> {
  BRASK_TYPE(RotationControlAsset, "ZEffect", PlayableAsset)
 public:
  engine::Vector3 startRotation, destRotation, originRotation;
  std::shared_ptr<engine::PlayableBehaviour> CreatePlayable(engine::PlayableGraph& graph, engine::GameObject* owner) override;
  bool Read(engine::JsonFields& in) override;
  engine::Vector3 destValue() const override { return destRotation; }
};
ZEFFECT_CURVE_TRACK(Rotation)

// Scale, size and skew: pairs, initialised on their first frame only.
class ScaleControlBehaviour final : public FirstFrameControlBehaviour<ScaleChangeCurve, engine::Vector2> {};
class SizeControlBehaviour final : public FirstFrameControlBehaviour<SizeChangeCurve, engine::Vector2> {};
class SkewControlBehaviour final : public FirstFrameControlBehaviour<SkewChangeCurve, engine::Vector2> {};

ZEFFECT_PLAIN_ASSET(Scale, engine::Vector2)
ZEFFECT_CURVE_TRACK(Scale)

ZEFFECT_PLAIN_ASSET(Size, engine::Vector2)
ZEFFECT_CURVE_TRACK(Size)

ZEFFECT_PLAIN_ASSET(Skew, engine::Vector2)
ZEFFECT_CURVE_TRACK(Skew)

#undef ZEFFECT_CURVE_TRACK
#undef ZEFFECT_PLAIN_ASSET

// Registers the effect track and clip kinds with the timeline registry and the effect components
// with the component kinds (idempotent).
void RegisterEffectKinds();

}  // namespace ZEffect
