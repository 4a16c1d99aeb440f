#include "engine/ui/ui_clipping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine::ui {

namespace {
// Half sizes below this clip everything away: the box's scale is kept finite.
constexpr float kMinHalf = 1e-6f;
// The stencil buffer has 8 bits: one per mask level.
constexpr int32_t kMaxMaskDepth = 8;
float Half(float size) { return std::max(size * 0.5f, kMinHalf); }
// A value too large for a float (a far box divided by a tiny half size) saturates.
float Saturate(float v) { return std::clamp(v, -FLT_MAX, FLT_MAX); }
}  // namespace

ClipState ClipState::Rect(const ClipState& outer, float x, float y, float w, float h, Vector4 soft) {
  ClipState s = outer;
  // A container placed, sized, scaled or turned by NaN or infinity (or cut from one whose far
  // edge passes the float range) clips everything away.
  const auto emptyUnlessFinite = [&] {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) x = y = w = h = 0;
  };
  emptyUnlessFinite();
  for (float* v : {&soft.x, &soft.y, &soft.z, &soft.w})
    if (!std::isfinite(*v)) *v = 0;
  w = std::max(w, 0.0f);
  h = std::max(h, 0.0f);
  if (outer.clipped || outer.softClipped) {
    const float x0 = std::max(outer.x, x), y0 = std::max(outer.y, y);
    const float x1 = std::min(outer.x + outer.width, x + w), y1 = std::min(outer.y + outer.height, y + h);
    x = x0;
    y = y0;
    w = std::max(x1 - x0, 0.0f);
    h = std::max(y1 - y0, 0.0f);
  }
  emptyUnlessFinite();
  s.x = x;
  s.y = y;
  s.width = w;
  s.height = h;
  const bool isSoft = soft.x > 0 || soft.y > 0 || soft.z > 0 || soft.w > 0;
  if (isSoft) s.softness = soft;
  s.softClipped = s.softClipped || isSoft;
  s.clipped = !s.softClipped;
  return s;
}

ClipState ClipState::Mask(const ClipState& outer) {
  ClipState s = outer;
  s.maskDepth = std::min(outer.maskDepth + 1, kMaxMaskDepth);
  s.writesStencil = false;
  return s;
}

ClipState ClipState::MaskWriter(const ClipState& outer) {
  ClipState s = Mask(outer);
  s.writesStencil = outer.maskDepth < kMaxMaskDepth;
  return s;
}

Vector4 ClipState::clipBox() const {
  if (!clipped && !softClipped) return {};
  const float hw = Half(width), hh = Half(height);
  return {Saturate(-(x + width * 0.5f) / hw), Saturate(-(y + height * 0.5f) / hh), 1.0f / hw, 1.0f / hh};
}

Vector4 ClipState::clipSoftness() const {
  if (!softClipped) return {};
  const float hw = Half(width), hh = Half(height);
  return {Saturate(softness.x / hw), Saturate(softness.y / hh), Saturate(softness.z / hw), Saturate(softness.w / hh)};
}

namespace {
float Ref(int32_t depth) { return static_cast<float>((1 << depth) - 1); }
}  // namespace

float ClipState::stencil() const { return Ref(maskDepth); }
// The mask object tests against the level it sits in, one above the one it writes.
float ClipState::stencilComp() const {
  const int32_t tested = writesStencil ? maskDepth - 1 : maskDepth;
  return static_cast<float>(tested > 0 ? StencilCompare::Equal : StencilCompare::Always);
}
float ClipState::stencilReadMask() const {
  const int32_t tested = writesStencil ? maskDepth - 1 : maskDepth;
  return tested > 0 ? Ref(tested) : 255.0f;
}

void ClipState::ApplyTo(Material& m) const {
  m.SetVector("_ClipBox", clipBox());
  m.SetVector("_ClipSoftness", clipSoftness());
  m.SetFloat("_Stencil", stencil());
  m.SetFloat("_StencilComp", stencilComp());
  m.SetFloat("_StencilOp", stencilOp());
  m.SetFloat("_StencilReadMask", stencilReadMask());
  if (clipped) m.EnableKeyword("CLIPPED");
  else m.DisableKeyword("CLIPPED");
  if (softClipped) m.EnableKeyword("SOFT_CLIPPED");
  else m.DisableKeyword("SOFT_CLIPPED");
}

void ClipState::RemoveFrom(Material& m) {
  m.vectors.erase("_ClipBox");
  m.vectors.erase("_ClipSoftness");
  for (const char* f : {"_Stencil", "_StencilComp", "_StencilOp", "_StencilReadMask"}) m.floats.erase(f);
  m.DisableKeyword("CLIPPED");
  m.DisableKeyword("SOFT_CLIPPED");
}

}  // namespace engine::ui
