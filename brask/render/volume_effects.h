/*
 * Describes each effect as a set of limited parameters with defaults, a test for whether it should
 * run, and a function that fills its material. The constructor registers the parameters with the
 * volume base. An effect's strength starts at 0, so a newly made one stays inactive until that is
 * raised. The class that holds the values does no drawing; it only hands them to a material
 * through the common base.
 */
#pragma once
// The sixteen screen effects as volume components: their parameters, what makes each active,
// and the material properties the effect chain sets from them.
#include "engine/render/material.h"
#include "engine/render/volume.h"

namespace Wexa::Brask {

using engine::Color;
using engine::Vector2;
using engine::Vector4;
using engine::render::ClampedFloatParameter;
using engine::render::ClampedIntParameter;
using engine::render::ColorParameter;
using engine::render::FilterMode;
using engine::render::FloatParameter;
using engine::render::Material;
using engine::render::Vector2Parameter;

// A pair kept within [min, max] component by component.
class ClampedVector2Parameter : public engine::render::TypedParameter<Vector2> {
 public:
  // Clamps with the arguments rather than with min and max, because the base is built before those
  // members have values. The base constructor cannot reach this class's Constrain either, so the
  // starting value must be clamped here: (1.5, -0.2) within 0 to 1 becomes (1, 0).
  ClampedVector2Parameter(Vector2 v, float lo, float hi, bool overridden = false)
      : TypedParameter(Vector2{std::clamp(v.x, lo, hi), std::clamp(v.y, lo, hi)}, overridden), min(lo), max(hi) {}
  // Fixed for the parameter's lifetime, and being const they also rule out assigning one such
  // parameter to another. min must not exceed max, as std::clamp requires.
  const float min, max;

 protected:
  // Must apply the same rule as the constructor, or a starting value and a later one would be
  // limited differently.
  Vector2 Constrain(Vector2 v) const override { return {std::clamp(v.x, min, max), std::clamp(v.y, min, max)}; }
};

// Adds only the inherited constructors, giving the filter mode a parameter type of its own with no
// limits.
class GaussianFilerModeParameter : public engine::render::TypedParameter<FilterMode> {
 public:
  using TypedParameter::TypedParameter;
};

// Common to the sixteen: the profiler sample name and the material layout.
class PostEffect : public engine::render::VolumeComponent {
  BRASK_TYPE(PostEffect, "Wexa.Brask", VolumeComponent)
 public:
  // Each effect must supply its own name and its own material layout, or it stays abstract and
  // cannot be created.
  virtual const char* sampleName() const = 0;
  // Const, so filling a material leaves the effect's own values as they were.
  virtual void ApplyTo(Material& m) const = 0;
};

// An effect passes itself as T, which keeps its own type known to the volume base while PostEffect
// stays among its bases.
template <class T>
using EffectOf = engine::render::VolumeComponentOf<T, PostEffect>;

// The only effect here whose strength is called indensity and runs to 20; the others use an amount
// from 0 to 1.
class GaussianBlur : public EffectOf<GaussianBlur> {
  BRASK_TYPE(GaussianBlur, "Wexa.Brask", PostEffect)
 public:
  // The body runs after the members below are built, so their addresses point to finished
  // parameters. A new parameter has to be added to this list as well as declared.
  GaussianBlur() { Register({&filterMode, &blurCount, &downSample, &indensity}); }
  GaussianFilerModeParameter filterMode{FilterMode::Bilinear};
  // The clamped parameters are written as default, minimum, maximum: here 1, within 1 to 4.
  ClampedIntParameter blurCount{1, 1, 4};
  ClampedIntParameter downSample{1, 1, 4};
  ClampedFloatParameter indensity{0, 0, 20};
  // Both conditions are needed: the component must be switched on and its strength must not be 0.
  // Blur count and down-sampling have no say, since their lowest value is 1.
  bool IsActive() const override { return active && indensity.value() != 0; }
  const char* sampleName() const override { return "GaussianBlur"; }
  void ApplyTo(Material& m) const override;  // "_offsets" for the first pass
};

class RadialLine : public EffectOf<RadialLine> {
  BRASK_TYPE(RadialLine, "Wexa.Brask", PostEffect)
 public:
  RadialLine() { Register({&color, &center, &density, &speed, &range, &amount}); }
  ColorParameter color{Color{1, 1, 1, 1}};
  ClampedVector2Parameter center{{0.5f, 0.5f}, 0, 1};
  // Neither component is limited, unlike those of the centre above.
  Vector2Parameter density{{1, 500}};
  FloatParameter speed{0.1f};
  ClampedFloatParameter range{0.1f, 0, 0.5f};
  ClampedFloatParameter amount{0, 0, 1};
  // Only the amount decides. The colour, density or range can hold any value without making the
  // effect run.
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "RadialLine"; }
  void ApplyTo(Material& m) const override;
};

class SpeedLine : public EffectOf<SpeedLine> {
  BRASK_TYPE(SpeedLine, "Wexa.Brask", PostEffect)
 public:
  SpeedLine() { Register({&color, &density, &speed, &offset, &angle, &range, &amount}); }
  ColorParameter color{Color{1, 1, 1, 1}};
  Vector2Parameter density{{1, 500}};
  FloatParameter speed{1};
  // Sent to the shader as "_shape"; its default of 1 is the middle of the range.
  ClampedFloatParameter offset{1, 0, 2};
  // Limited rather than wrapped: 370 is held at 360 and does not become 10.
  ClampedFloatParameter angle{0, 0, 360};
  ClampedFloatParameter range{2, 0, 10};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "SpeedLine"; }
  void ApplyTo(Material& m) const override;
};

class Threshold : public EffectOf<Threshold> {
  BRASK_TYPE(Threshold, "Wexa.Brask", PostEffect)
 public:
  Threshold() { Register({&clip, &range, &amount}); }
  // A whole number that can only be 0 or 1, so it works as a switch, unlike the fractional clip of
  // the two pattern effects below.
  ClampedIntParameter clip{1, 0, 1};
  ClampedFloatParameter range{0.5f, 0, 1};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "Threshold"; }
  void ApplyTo(Material& m) const override;
};

class DitherPattern : public EffectOf<DitherPattern> {
  BRASK_TYPE(DitherPattern, "Wexa.Brask", PostEffect)
 public:
  DitherPattern() { Register({&clip, &range, &saturation, &ditherSize, &amount}); }
  // The upper limit stops just short of 1, so a request for 1 is held at 0.9999, which is also the
  // default.
  ClampedFloatParameter clip{0.9999f, 0, 0.9999f};
  ClampedFloatParameter range{0.5f, 0, 1};
  ClampedFloatParameter saturation{0, 0, 1};
  // Sent as an integer property; the lowest value is 1, so the shader never gets a size of 0 from
  // here.
  ClampedIntParameter ditherSize{1, 1, 8};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "DitherPattern"; }
  void ApplyTo(Material& m) const override;
};

class NoisePattern : public EffectOf<NoisePattern> {
  BRASK_TYPE(NoisePattern, "Wexa.Brask", PostEffect)
 public:
  NoisePattern() { Register({&clip, &range, &level, &saturation, &amount}); }
  ClampedFloatParameter clip{0.9999f, 0, 0.9999f};
  ClampedFloatParameter range{0.5f, 0, 1};
  // Takes the place of DitherPattern's size; the other parameters have the same limits and
  // defaults in both effects.
  ClampedFloatParameter level{0.1f, 0, 1};
  ClampedFloatParameter saturation{0, 0, 1};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "NoisePattern"; }
  void ApplyTo(Material& m) const override;
};

class RadialBlur : public EffectOf<RadialBlur> {
  BRASK_TYPE(RadialBlur, "Wexa.Brask", PostEffect)
 public:
  RadialBlur() { Register({&center, &blur, &times, &amount}); }
  ClampedVector2Parameter center{{0.5f, 0.5f}, 0, 1};
  // May be negative. A blur of 0 does not switch the effect off, as only the amount is tested.
  ClampedFloatParameter blur{10, -20, 20};
  // Limited to whole numbers from 1 to 16, then packed as a float beside the centre and the blur.
  ClampedIntParameter times{4, 1, 16};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "RadialBlur"; }
  void ApplyTo(Material& m) const override;
};

class ChromaticDispersion : public EffectOf<ChromaticDispersion> {
  BRASK_TYPE(ChromaticDispersion, "Wexa.Brask", PostEffect)
 public:
  ChromaticDispersion() { Register({&center, &blur, &amount, &executeTimes}); }
  ClampedVector2Parameter center{{0.5f, 0.5f}, 0, 1};
  ClampedFloatParameter blur{10, -20, 20};
  ClampedFloatParameter amount{0, 0, 1};
  ClampedIntParameter executeTimes{2, 1, 4};  // stored; reaches no property
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "ChromaticDispersion"; }
  void ApplyTo(Material& m) const override;
};

// Has no settings beyond where it is centred and how strong it is.
class Invert : public EffectOf<Invert> {
  BRASK_TYPE(Invert, "Wexa.Brask", PostEffect)
 public:
  Invert() { Register({&center, &amount}); }
  ClampedVector2Parameter center{{0.5f, 0.5f}, 0, 1};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "Invert"; }
  void ApplyTo(Material& m) const override;
};

class DistortionTwirl : public EffectOf<DistortionTwirl> {
  BRASK_TYPE(DistortionTwirl, "Wexa.Brask", PostEffect)
 public:
  DistortionTwirl() { Register({&center, &offset, &strength, &spherize, &amount}); }
  ClampedVector2Parameter center{{0.5f, 0.5f}, 0, 1};
  Vector2Parameter offset{{0, 0}};
  // Strength and spherize have no limits and may take either sign; their defaults are 2 and -2.
  FloatParameter strength{2};
  FloatParameter spherize{-2};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "DistortionTwirl"; }
  void ApplyTo(Material& m) const override;
};

class Manga1 : public EffectOf<Manga1> {
  BRASK_TYPE(Manga1, "Wexa.Brask", PostEffect)
 public:
  Manga1() { Register({&center, &density, &speed, &distort, &range, &amount}); }
  ClampedVector2Parameter center{{0.5f, 0.5f}, 0, 1};
  Vector2Parameter density{{2, 2000}};
  FloatParameter speed{-2};
  FloatParameter distort{-50};
  // The lower limit is just above 0, so the shader never receives a range of 0 or less. Asking for
  // 0 gives 0.0001.
  ClampedFloatParameter range{0.1f, 0.0001f, 1};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "Manga1"; }
  void ApplyTo(Material& m) const override;
};

class Manga2 : public EffectOf<Manga2> {
  BRASK_TYPE(Manga2, "Wexa.Brask", PostEffect)
 public:
  Manga2() { Register({&angle, &density, &speed, &distort, &range, &amount}); }
  // Stands where Manga1 has a centre, and travels in the x of the same "_Center" property.
  ClampedFloatParameter angle{0, 0, 360};
  Vector2Parameter density{{2, 2000}};
  FloatParameter speed{-2};
  FloatParameter distort{-20};
  ClampedFloatParameter range{0.1f, 0.0001f, 1};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "Manga2"; }
  void ApplyTo(Material& m) const override;
};

class ScreenBroken : public EffectOf<ScreenBroken> {
  BRASK_TYPE(ScreenBroken, "Wexa.Brask", PostEffect)
 public:
  ScreenBroken() { Register({&center, &density, &strength, &spherize, &amount}); }
  ClampedVector2Parameter center{{0.5f, 0.5f}, 0, 1};
  // Packed after the centre as in Manga1, but with a far smaller default for the second component,
  // 32 against 2000.
  Vector2Parameter density{{2, 32}};
  FloatParameter strength{-1};
  FloatParameter spherize{1.5f};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "ScreenBroken"; }
  void ApplyTo(Material& m) const override;
};

class OldMovie : public EffectOf<OldMovie> {
  BRASK_TYPE(OldMovie, "Wexa.Brask", PostEffect)
 public:
  OldMovie() { Register({&amount}); }
  // Both the switch and the only value the shader gets from this effect.
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "OldMovie"; }
  void ApplyTo(Material& m) const override;
};

class CartoonMotionBlur : public EffectOf<CartoonMotionBlur> {
  BRASK_TYPE(CartoonMotionBlur, "Wexa.Brask", PostEffect)
 public:
  CartoonMotionBlur() { Register({&angle, &distort, &amount}); }
  // Sent as its own "_angle" property, not packed into a vector as SpeedLine and Manga2 do.
  ClampedFloatParameter angle{0, 0, 360};
  FloatParameter distort{-20};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "CartoonMotionBlur"; }
  void ApplyTo(Material& m) const override;
};

class FilterDistortionRing : public EffectOf<FilterDistortionRing> {
  BRASK_TYPE(FilterDistortionRing, "Wexa.Brask", PostEffect)
 public:
  FilterDistortionRing() { Register({&center, &strength, &range, &amount}); }
  ClampedVector2Parameter center{{0.5f, 0.5f}, 0, 1};
  FloatParameter strength{0.1f};
  // Unlike the other range parameters here, this one may go below 0, down to -1.
  ClampedFloatParameter range{0.1f, -1, 1};
  ClampedFloatParameter amount{0, 0, 1};
  bool IsActive() const override { return active && amount.value() != 0; }
  const char* sampleName() const override { return "FilterDistortionRing"; }
  void ApplyTo(Material& m) const override;
};

}  // namespace Wexa::Brask
