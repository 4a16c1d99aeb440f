/*
 * Copies the current parameter values of each effect into the material that draws it. To save
 * properties, several values are often packed into one vector, so the names and the order of
 * components must match what the shaders read. The same name can carry different things from one
 * effect to the next, so a layout holds for its own effect only. Nothing here checks whether an
 * effect is active.
 */
#include "brask/render/volume_effects.h"

namespace Wexa::Brask {

namespace {
// Packs a pair and two single values: (0.5, 0.5), 10 and 4 become (0.5, 0.5, 10, 4).
Vector4 V(Vector2 a, float z, float w) { return {a.x, a.y, z, w}; }
Vector4 V(Vector2 a, Vector2 b) { return {a.x, a.y, b.x, b.y}; }
}  // namespace

// The 0 to 20 range becomes 0 to 0.5, so 10 gives 0.25. The filter mode, blur count and
// down-sampling are not material properties and are not written here.
void GaussianBlur::ApplyTo(Material& m) const { m.SetFloat("_offsets", indensity.value() / 40.0f); }

void RadialLine::ApplyTo(Material& m) const {
  m.SetColor("_Tint", color.value());
  m.SetVector("_Center", V(center.value(), density.value()));
  m.SetFloat("_speed", speed.value());
  m.SetFloat("_range", range.value());
  m.SetFloat("_amount", amount.value());
}

void SpeedLine::ApplyTo(Material& m) const {
  m.SetColor("_Tint", color.value());
  // A vector here, though other effects set a float of this name: angle, range, then density. The
  // defaults give (0, 2, 1, 500).
  m.SetVector("_range", Vector4{angle.value(), range.value(), density.value().x, density.value().y});
  m.SetFloat("_speed", speed.value());
  // The parameter called offset goes to the property named "_shape".
  m.SetFloat("_shape", offset.value());
  m.SetFloat("_amount", amount.value());
}

void Threshold::ApplyTo(Material& m) const {
  m.SetInt("_clip", clip.value());
  m.SetFloat("_range", range.value());
  m.SetFloat("_amount", amount.value());
}

void DitherPattern::ApplyTo(Material& m) const {
  m.SetFloat("_clip", clip.value());
  m.SetFloat("_range", range.value());
  m.SetFloat("_saturation", saturation.value());
  m.SetInt("_DitherSize", ditherSize.value());
  m.SetFloat("_amount", amount.value());
}

void NoisePattern::ApplyTo(Material& m) const {
  m.SetFloat("_clip", clip.value());
  m.SetFloat("_range", range.value());
  m.SetFloat("_level", level.value());
  m.SetFloat("_saturation", saturation.value());
  m.SetFloat("_amount", amount.value());
}

void RadialBlur::ApplyTo(Material& m) const {
  // The whole number times travels as a float in w.
  m.SetVector("_Center", V(center.value(), blur.value(), static_cast<float>(times.value())));
  m.SetFloat("_amount", amount.value());
}

void ChromaticDispersion::ApplyTo(Material& m) const {
  // Same layout as RadialBlur, but w is fixed at 0.
  m.SetVector("_Center", V(center.value(), blur.value(), 0));
  m.SetFloat("_amount", amount.value());
}

void Invert::ApplyTo(Material& m) const {
  m.SetVector("_Center", V(center.value(), 0, 0));
  m.SetFloat("_amount", amount.value());
}

void DistortionTwirl::ApplyTo(Material& m) const {
  // The last two components hold the offset here, not a density.
  m.SetVector("_Center", V(center.value(), offset.value()));
  m.SetFloat("_strength", strength.value());
  m.SetFloat("_spherize", spherize.value());
  m.SetFloat("_amount", amount.value());
}

void Manga1::ApplyTo(Material& m) const {
  m.SetVector("_Center", V(center.value(), density.value()));
  m.SetFloat("_speed", speed.value());
  m.SetFloat("_distort", distort.value());
  m.SetFloat("_range", range.value());
  m.SetFloat("_amount", amount.value());
}

void Manga2::ApplyTo(Material& m) const {
  // This effect has no centre, so the angle takes x and y stays 0. The defaults give (0, 0, 2,
  // 2000).
  m.SetVector("_Center", V(Vector2{angle.value(), 0}, density.value()));
  m.SetFloat("_speed", speed.value());
  m.SetFloat("_distort", distort.value());
  m.SetFloat("_range", range.value());
  m.SetFloat("_amount", amount.value());
}

void ScreenBroken::ApplyTo(Material& m) const {
  m.SetVector("_Center", V(center.value(), density.value()));
  m.SetFloat("_strength", strength.value());
  m.SetFloat("_spherize", spherize.value());
  m.SetFloat("_amount", amount.value());
}

void OldMovie::ApplyTo(Material& m) const { m.SetFloat("_amount", amount.value()); }

void CartoonMotionBlur::ApplyTo(Material& m) const {
  m.SetFloat("_angle", angle.value());
  m.SetFloat("_distort", distort.value());
  m.SetFloat("_amount", amount.value());
}

void FilterDistortionRing::ApplyTo(Material& m) const {
  // Strength and range share the vector with the centre, so neither has a property of its own.
  m.SetVector("_Center", V(center.value(), strength.value(), range.value()));
  m.SetFloat("_amount", amount.value());
}

}  // namespace Wexa::Brask
