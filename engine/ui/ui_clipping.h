#pragma once
// The clipping state a clipping container (panel, scroll pane, mask) passes to the materials
// drawn inside it, as the UI shader reads it:
//   "_ClipBox"      (-cx / hw, -cy / hh, 1 / hw, 1 / hh) of the clip rectangle in world units
//                   (centre c, half size h), so that pos.xy * box.zw + box.xy lies in [-1, 1]
//                   inside the rectangle;
//   "_ClipSoftness" the soft edges (left, top, right, bottom) as fractions of the half size,
//                   written only with soft clipping;
//   "_Stencil", "_StencilComp", "_StencilOp", "_StencilReadMask": a mask at depth d (1 for the
//                   outermost) tests ref (1 << d) - 1 for equality under that read mask; outside
//                   masks the test always passes.
// Nested containers intersect their rectangles; the keywords "CLIPPED" / "SOFT_CLIPPED" say
// which kind of clipping the box stands for.
#include <cstdint>

#include "engine/assets/material.h"
#include "engine/core/math.h"

namespace engine::ui {

// The stencil comparison and operation values the UI shader takes.
enum class StencilCompare : int32_t { Never = 1, Less = 2, Equal = 3, Always = 8 };
enum class StencilOperation : int32_t { Keep = 0, Replace = 2 };

struct ClipState {
  bool clipped = false, softClipped = false;
  // The clip rectangle in world units: x, y of its lower-left corner, width, height.
  float x = 0, y = 0, width = 0, height = 0;
  Vector4 softness;  // soft edges in world units: left, top, right, bottom
  int32_t maskDepth = 0;

  // The state a container with rectangle (x, y, w, h) gives its children inside `outer` (the
  // state above it): the rectangles intersect; soft edges make it soft clipping.
  static ClipState Rect(const ClipState& outer, float x, float y, float w, float h, Vector4 softness = {});
  // The state inside a mask container: one stencil level deeper, the rectangle kept.
  static ClipState Mask(const ClipState& outer);

  Vector4 clipBox() const;
  Vector4 clipSoftness() const;
  float stencil() const;
  float stencilComp() const;
  float stencilOp() const { return static_cast<float>(StencilOperation::Keep); }
  float stencilReadMask() const;

  // Writes the values and switches the keywords "CLIPPED" / "SOFT_CLIPPED" to match.
  void ApplyTo(Material& m) const;
};

}  // namespace engine::ui
