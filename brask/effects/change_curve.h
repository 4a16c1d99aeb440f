#pragma once
// Curve components: one per animated UI property, on the target's engine object. A clip drives
// them along its curve; the effect behaviour puts end values in place through setDest.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/fx/animation_curve.h"
#include "engine/ui/ui_object.h"

namespace engine::ui {
class UIImage;
class UITextField;
}  // namespace engine::ui

namespace ZEffect {

// The UI object owning the display object `go`, or nullptr.
engine::ui::UIObject* UIObjectOf(const engine::GameObject* go);

// An animation curve that remembers which copy it holds. Every assignment takes a new stamp
// from a process-wide count, and a copy records the stamp of its source: assigning the same
// source again while neither was assigned since would copy equal keys, so it copies nothing (the
// alpha, position and rotation clips hand their curve over on every frame).
class CurveCopy : public engine::AnimationCurve {
 public:
  CurveCopy() = default;
  CurveCopy(const engine::AnimationCurve& c) : AnimationCurve(c), stamp_(NextStamp()) {}
  CurveCopy(const CurveCopy& c) : AnimationCurve(c), stamp_(NextStamp()), from_(c.stamp_) {}
  CurveCopy& operator=(const engine::AnimationCurve& c) {
    AnimationCurve::operator=(c);
    stamp_ = NextStamp();
    from_ = 0;
    return *this;
  }
  CurveCopy& operator=(const CurveCopy& c) {
    if (c.stamp_ == 0 || from_ != c.stamp_) CopyFrom(c);  // else still that source's keys
    return *this;
  }

 private:
  void CopyFrom(const CurveCopy& c);
  static uint64_t NextStamp();
  uint64_t stamp_ = 0;  // 0: never assigned (the empty curve)
  uint64_t from_ = 0;   // the source's stamp when copied from one, else 0
};

template <class T>
class BaseChangeCurve : public engine::MonoBehaviour {
 public:
  static const engine::TypeInfo& StaticType() {
    static const engine::TypeInfo t{"ZEffect", "BaseChangeCurve", &engine::MonoBehaviour::StaticType()};
    return t;
  }
  const engine::TypeInfo& GetType() const override { return StaticType(); }

  T start{}, dest{}, origin{};
  CurveCopy animationCurve;
  engine::Handle<engine::ui::UIObject> gObject;

  virtual void beforeInit() { gObject = UIObjectOf(gameObject()); }
  virtual void init(T s, T d, const CurveCopy& curve) {
    beforeInit();
    animationCurve = curve;
    start = s;
    dest = d;
  }
  virtual void init(T s, T d, T o, const CurveCopy& curve) {
    beforeInit();
    animationCurve = curve;
    start = s;
    dest = d;
    origin = o;
  }
  virtual void change(float /*value*/) {}
  virtual void change(float value, T s, T d) {
    start = s;
    dest = d;
    change(value);
  }
  virtual void setDest(T /*value*/) {}

  void Start() override { beforeInit(); }

 protected:
  // The UI object while its display object has a live transform (setDest writes only then).
  engine::ui::UIObject* LiveTarget() const;
  // The family's lookup: runs the base one until a UI object is found, then records its value.
  // Returns the UI object it leaves in gObject (gObject.get()).
  template <class Record>
  engine::ui::UIObject* LookUpOnce(Record record) {
    if (engine::ui::UIObject* o = gObject.get()) return o;
    BaseChangeCurve::beforeInit();
    engine::ui::UIObject* o = gObject.get();
    record(o);
    return o;
  }
};

template <class T>
engine::ui::UIObject* BaseChangeCurve<T>::LiveTarget() const {
  engine::ui::UIObject* o = gObject.get();
  if (!o || engine::Object::IsNull(o->displayObject()) || !o->displayObject()->transform()) return nullptr;
  return o;
}

// The every-frame families (alpha, position, rotation): InitFrame and ChangeFrame are the
// four-value init and change(value, s, d) of one frame as direct calls, the UI object the first
// looks up handed to the second (nothing that could destroy it runs in between); WriteAfterInit
// is ChangeFrame right after InitFrame with the same values, what the init stored left standing.
// Self provides LookUp (its beforeInit) and Write(target, value), and may provide Derives(s, d)
// (derived from the values by both), ChangeDerives(s, d) (by a change only) and Took(target)
// (what an init records of the target it found).
template <class Self, class T>
class EveryFrameCurve : public BaseChangeCurve<T> {
 public:
  void beforeInit() override { self().LookUp(); }
  using BaseChangeCurve<T>::init;
  void init(T s, T d, T o, const CurveCopy& curve) override { InitFrame(s, d, o, curve); }
  void change(float value) override { self().Write(this->gObject.get(), value); }
  void change(float value, T s, T d) override { ChangeFrame(this->gObject.get(), value, s, d); }

  engine::ui::UIObject* InitFrame(const T& s, const T& d, const T& o, const CurveCopy& curve) {
    self().Derives(s, d);
    engine::ui::UIObject* target = self().LookUp();
    this->animationCurve = curve;
    this->start = s;
    this->dest = d;
    this->origin = o;
    if (target) self().Took(*target);
    return target;
  }
  void ChangeFrame(engine::ui::UIObject* target, float value, const T& s, const T& d) {
    self().Derives(s, d);
    self().ChangeDerives(s, d);
    this->start = s;
    this->dest = d;
    self().Write(target, value);
  }
  void WriteAfterInit(engine::ui::UIObject* target, float value, const T& s, const T& d) {
    self().ChangeDerives(s, d);
    self().Write(target, value);
  }

 protected:
  void Derives(const T&, const T&) {}
  void ChangeDerives(const T&, const T&) {}
  void Took(engine::ui::UIObject&) {}

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

class AlphaChangeCurve final : public EveryFrameCurve<AlphaChangeCurve, float> {
  BRASK_TYPE(AlphaChangeCurve, "ZEffect", BaseChangeCurve<float>)
 public:
  bool alphaSubParticle = false, alphaSubSpine = false;
  void setDest(float d) override;

 private:
  friend EveryFrameCurve;
  engine::ui::UIObject* LookUp() {
    return LookUpOnce([](engine::ui::UIObject*) {});
  }
  void Write(engine::ui::UIObject* o, float value) {
    if (!o) return;
    o->set_alpha(o->originAlpha * (start + (dest - start) * value));
    if (alphaSubParticle) TintParticles(o->alpha());
  }
  void TintParticles(float alpha);
};

class ColorChangeCurve final : public BaseChangeCurve<engine::Color> {
  BRASK_TYPE(ColorChangeCurve, "ZEffect", BaseChangeCurve<engine::Color>)
 public:
  void beforeInit() override;
  void change(float value) override;
  void change(float value, engine::Color s, engine::Color d) override {
    start = s;
    dest = d;
    ColorChangeCurve::change(value);
  }
  void setDest(engine::Color d) override;

 private:
  // The target's kind, found again only when the target changes (change runs every frame).
  engine::Handle<engine::ui::UIObject> kindOf_;
  engine::ui::UIImage* image_ = nullptr;
  engine::ui::UITextField* text_ = nullptr;
};

class PosChangeCurve final : public EveryFrameCurve<PosChangeCurve, engine::Vector3> {
  BRASK_TYPE(PosChangeCurve, "ZEffect", BaseChangeCurve<engine::Vector3>)
 public:
  engine::Vector3 offset, deltaPos, curOriginPos;
  bool isInit = false;
  static inline bool isInitEnable = true;
  void setDest(engine::Vector3 d) override;

 private:
  friend EveryFrameCurve;
  engine::ui::UIObject* LookUp() {
    return LookUpOnce([this](engine::ui::UIObject* o) {
      start = curOriginPos = o ? engine::Vector3(o->x(), o->y(), o->z()) : engine::Vector3();
    });
  }
  void Derives(const engine::Vector3& s, const engine::Vector3& d) { deltaPos = d - s; }
  void Took(engine::ui::UIObject& o) {
    if (!o.isEffectPosInit) {
      curOriginPos = engine::Vector3(o.x(), o.y(), o.z());
      o.isEffectPosInit = true;
    }
    TakeOffset(o);
    isInit = true;
  }
  void Write(engine::ui::UIObject* o, float value) {
    if (!o) return;
    const engine::Vector3 p = start + deltaPos * value + offset;
    o->SetXYZ(p.x, p.y, p.z);
  }
  void TakeOffset(const engine::ui::UIObject& o) { offset = engine::Vector3(o.relationOffset.x, o.relationOffset.y, 0); }
};

class RotationChangeCurve final : public EveryFrameCurve<RotationChangeCurve, engine::Vector3> {
  BRASK_TYPE(RotationChangeCurve, "ZEffect", BaseChangeCurve<engine::Vector3>)
 public:
  engine::Vector3 offset;
  using EveryFrameCurve::init;
  void init(engine::Vector3 s, engine::Vector3 d, const CurveCopy& curve) override;
  void setDest(engine::Vector3 d) override;

 private:
  friend EveryFrameCurve;
  engine::ui::UIObject* LookUp() {
    return LookUpOnce([this](engine::ui::UIObject* o) {
      start = o ? engine::Vector3(o->rotationX(), o->rotationY(), o->rotation()) : engine::Vector3();
    });
  }
  // A change keeps the difference; an init of four values leaves it.
  void ChangeDerives(const engine::Vector3& s, const engine::Vector3& d) { offset = d - s; }
  void Write(engine::ui::UIObject* o, float value) {
    if (!o) return;
    o->SetRotationXYZ(start.x + offset.x * value, start.y + offset.y * value, start.z + offset.z * value);
  }
};

class ScaleChangeCurve final : public BaseChangeCurve<engine::Vector2> {
  BRASK_TYPE(ScaleChangeCurve, "ZEffect", BaseChangeCurve<engine::Vector2>)
 public:
  engine::Vector2 offset;
  void beforeInit() override;
  using BaseChangeCurve::init;
  void init(engine::Vector2 s, engine::Vector2 d, const CurveCopy& curve) override;
  void change(float value) override;
  void change(float value, engine::Vector2 s, engine::Vector2 d) override {
    offset = d - s;
    start = s;
    dest = d;
    ScaleChangeCurve::change(value);
  }
  void setDest(engine::Vector2 d) override;
};

// Size and skew: a pair read and written whole, blended from start to dest.
template <engine::Vector2 (*Read)(const engine::ui::UIObject&), void (*Write)(engine::ui::UIObject&, engine::Vector2)>
class PairChangeCurve : public BaseChangeCurve<engine::Vector2> {
 public:
  void beforeInit() override {
    LookUpOnce([this](engine::ui::UIObject* o) { start = o ? Read(*o) : engine::Vector2(); });
  }
  using BaseChangeCurve::change;
  void change(float value) override {
    if (engine::ui::UIObject* o = gObject.get()) Write(*o, start + (dest - start) * value);
  }
  void setDest(engine::Vector2 d) override {
    if (engine::ui::UIObject* o = LiveTarget()) Write(*o, d);
  }
};

inline engine::Vector2 ReadSize(const engine::ui::UIObject& o) { return o.size(); }
inline void WriteSize(engine::ui::UIObject& o, engine::Vector2 v) { o.SetSize(v.x, v.y); }
inline engine::Vector2 ReadSkew(const engine::ui::UIObject& o) { return o.skew(); }
inline void WriteSkew(engine::ui::UIObject& o, engine::Vector2 v) { o.SetSkew(v.x, v.y); }

class SizeChangeCurve final : public PairChangeCurve<&ReadSize, &WriteSize> {
  BRASK_TYPE(SizeChangeCurve, "ZEffect", BaseChangeCurve<engine::Vector2>)
};

class SkewChangeCurve final : public PairChangeCurve<&ReadSkew, &WriteSkew> {
  BRASK_TYPE(SkewChangeCurve, "ZEffect", BaseChangeCurve<engine::Vector2>)
};

}  // namespace ZEffect
