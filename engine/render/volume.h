#pragma once
// The volume framework: components with override-flagged parameters, profiles that hold them,
// volumes (global or local, weight, priority) and their blending per camera into a volume stack.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::render {

class VolumeParameter {
 public:
  virtual ~VolumeParameter() = default;
  bool overrideState = false;
  // Moves this value towards `to`'s by t in [0, 1] (the stack's blending).
  virtual void Interp(const VolumeParameter& to, float t) = 0;
  virtual void CopyValueFrom(const VolumeParameter& other) = 0;
};

inline bool Finite(float v) { return std::isfinite(v); }
inline bool Finite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool Finite(const Vector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }
inline bool Finite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a); }
template <class T>
bool Finite(const T&) { return true; }

template <class T>
class TypedParameter : public VolumeParameter {
 public:
  explicit TypedParameter(T v, bool overridden = false) : value_(v) { overrideState = overridden; }
  const T& value() const { return value_; }
  // Refuses non-finite values (false); kinds with a range clamp.
  bool set_value(T v) {
    if (!Finite(v)) return false;
    value_ = Constrain(v);
    return true;
  }
  // Sets the value and turns the override flag on.
  bool Override(T v) {
    if (!set_value(v)) return false;
    overrideState = true;
    return true;
  }
  void CopyValueFrom(const VolumeParameter& o) override { value_ = static_cast<const TypedParameter&>(o).value_; }
  void Interp(const VolumeParameter& to, float t) override { value_ = Lerp(value_, static_cast<const TypedParameter&>(to).value_, t); }

 protected:
  virtual T Constrain(T v) const { return v; }
  virtual T Lerp(const T& a, const T& b, float t) const {
    if (t >= 1) return b;  // a full weight gives the value exactly
    if constexpr (std::is_same_v<T, float>) return a + (b - a) * t;
    else if constexpr (std::is_same_v<T, Vector2>) return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    else if constexpr (std::is_same_v<T, Vector4>) return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    else if constexpr (std::is_same_v<T, Color>) return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    else if constexpr (std::is_same_v<T, int>) return static_cast<int>(std::lround(a + (b - a) * static_cast<double>(t)));
    else return t > 0 ? b : a;  // enumerations and flags switch as soon as a volume weighs in
  }
  T value_;
};

using FloatParameter = TypedParameter<float>;
using IntParameter = TypedParameter<int>;
using BoolParameter = TypedParameter<bool>;
using Vector2Parameter = TypedParameter<Vector2>;
using Vector4Parameter = TypedParameter<Vector4>;
using ColorParameter = TypedParameter<Color>;

// A value kept within [min, max].
template <class T>
class ClampedParameter : public TypedParameter<T> {
 public:
  ClampedParameter(T v, T lo, T hi, bool overridden = false) : TypedParameter<T>(std::clamp(v, lo, hi), overridden), min(lo), max(hi) {}
  const T min, max;

 protected:
  T Constrain(T v) const override { return std::clamp(v, min, max); }
};
using ClampedFloatParameter = ClampedParameter<float>;

class MinFloatParameter : public FloatParameter {
 public:
  MinFloatParameter(float v, float lo, bool overridden = false) : FloatParameter(std::max(v, lo), overridden), min(lo) {}
  const float min;

 protected:
  float Constrain(float v) const override { return std::max(v, min); }
};

using ClampedIntParameter = ClampedParameter<int>;

class VolumeComponent : public Object {
  BRASK_TYPE(VolumeComponent, "Engine", Object)
 public:
  bool active = true;
  const std::vector<VolumeParameter*>& parameters() const { return params_; }
  void SetAllOverridesTo(bool state) {
    for (auto* p : params_) p->overrideState = state;
  }
  // A fresh component of the same type with its defaults.
  virtual std::shared_ptr<VolumeComponent> CreateDefault() const = 0;
  virtual bool IsActive() const { return active; }
  virtual bool IsTileCompatible() const { return false; }

 protected:
  // Components list their parameters in declaration order from their constructor.
  void Register(std::initializer_list<VolumeParameter*> ps) {
    params_.reserve(ps.size());
    for (VolumeParameter* p : ps) params_.push_back(p);
  }

 private:
  std::vector<VolumeParameter*> params_;
};

// CRTP helper giving CreateDefault.
template <class T, class Base = VolumeComponent>
class VolumeComponentOf : public Base {
 public:
  std::shared_ptr<VolumeComponent> CreateDefault() const override { return MakeObject<T>(); }
};

class VolumeProfile : public Object {
  BRASK_TYPE(VolumeProfile, "Engine", Object)
 public:
  const std::vector<std::shared_ptr<VolumeComponent>>& components() const { return components_; }
  template <class T>
  T* TryGet() const {
    for (auto& c : components_)
      if (c->GetType().IsA(T::StaticType())) return static_cast<T*>(c.get());
    return nullptr;
  }
  template <class T>
  bool Has() const { return TryGet<T>() != nullptr; }
  // Adds a component of type T (the existing one when present); `overrides` turns every
  // parameter's override flag on.
  template <class T>
  T* Add(bool overrides = false) {
    if (T* t = TryGet<T>()) return t;
    auto c = MakeObject<T>();
    c->SetAllOverridesTo(overrides);
    components_.push_back(c);
    return c.get();
  }
  template <class T>
  void Remove() {
    components_.erase(std::remove_if(components_.begin(), components_.end(),
                                     [](auto& c) { return c->GetType().IsA(T::StaticType()); }),
                      components_.end());
  }

 private:
  std::vector<std::shared_ptr<VolumeComponent>> components_;
};

class Volume : public Behaviour {
  BRASK_TYPE(Volume, "Engine", Behaviour)
 public:
  bool isGlobal = true;
  float weight = 1;
  float priority = 0;
  float blendDistance = 0;
  Vector3 size{1, 1, 1};  // the box of a local volume, centred on its object
  std::shared_ptr<VolumeProfile> sharedProfile;
  // The profile in use: the shared one (made on first use when none).
  VolumeProfile* profile();
  std::shared_ptr<Component> CloneComponent() const override;
};

// The blended values of every component type seen, one component each.
class VolumeStack {
 public:
  // The stack's component of type T; made with its defaults on first request.
  template <class T>
  T* GetComponent() {
    for (auto& e : entries_)
      if (e.value->GetType().IsA(T::StaticType())) return static_cast<T*>(e.value.get());
    return static_cast<T*>(Add(MakeObject<T>()));
  }
  // The stack's component of `like`'s type.
  VolumeComponent* Ensure(const VolumeComponent& like);
  void ResetToDefaults();
  size_t size() const { return entries_.size(); }

 private:
  VolumeComponent* Add(std::shared_ptr<VolumeComponent> fresh);
  struct Entry {
    std::shared_ptr<VolumeComponent> value, defaults;
  };
  std::vector<Entry> entries_;
};

class VolumeManager {
 public:
  VolumeStack& stack() { return stack_; }
  // Blends every active volume for a viewer at `position` into the stack: defaults first, then
  // volumes by ascending priority (creation order among equals), each override lerped by the
  // volume's weight times its distance factor.
  void Update(Vector3 position);
  // The volumes considered, in blending order.
  std::vector<Volume*> ActiveVolumes() const;

 private:
  VolumeStack stack_;
};

// The pipeline's own components.
class Bloom : public VolumeComponentOf<Bloom> {
  BRASK_TYPE(Bloom, "Engine", VolumeComponent)
 public:
  Bloom() { Register({&threshold, &intensity, &scatter, &clamp, &tint, &skipIterations}); }
  MinFloatParameter threshold{0.9f, 0};
  MinFloatParameter intensity{0, 0};
  ClampedFloatParameter scatter{0.7f, 0, 1};
  MinFloatParameter clamp{65472, 0};
  ColorParameter tint{Color{1, 1, 1, 1}};
  ClampedIntParameter skipIterations{1, 0, 16};
  bool IsActive() const override { return active && intensity.value() > 0; }
};

class ColorAdjustments : public VolumeComponentOf<ColorAdjustments> {
  BRASK_TYPE(ColorAdjustments, "Engine", VolumeComponent)
 public:
  ColorAdjustments() { Register({&postExposure, &contrast, &colorFilter, &hueShift, &saturation}); }
  FloatParameter postExposure{0};
  ClampedFloatParameter contrast{0, -100, 100};
  ColorParameter colorFilter{Color{1, 1, 1, 1}};
  ClampedFloatParameter hueShift{0, -180, 180};
  ClampedFloatParameter saturation{0, -100, 100};
  bool IsActive() const override {
    return active && (postExposure.value() != 0 || contrast.value() != 0 || !(colorFilter.value() == Color{1, 1, 1, 1}) ||
                      hueShift.value() != 0 || saturation.value() != 0);
  }
};

}  // namespace engine::render
