#pragma once
// The clipping state a clipping container (panel, scroll pane, mask) passes to the materials
// drawn inside it, as the UI shader reads it:
//   "_ClipBox"      (-cx / hw, -cy / hh, 1 / hw, 1 / hh) of the clip rectangle in world units
//                   (centre c, half size h), so that pos.xy * box.zw + box.xy lies in [-1, 1]
//                   inside the rectangle;
//   "_ClipSoftness" the soft edges (left, top, right, bottom) as fractions of the half size,
//                   written only with soft clipping;
//   "_Stencil", "_StencilComp", "_StencilOp", "_StencilReadMask": inside a mask at depth d (1
//                   for the outermost) the test is ref (1 << d) - 1, equal, under that read
//                   mask; the mask object itself writes that ref (replace) where the test of
//                   depth d - 1 passes, so nested masks cut each other; outside masks the test
//                   always passes.
// Nested containers intersect their rectangles; the keywords "CLIPPED" / "SOFT_CLIPPED" say
// which kind of clipping the box stands for. A material drawn outside every clipping container
// carries none of these values (the state is `none()`).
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
  bool writesStencil = false;  // the mask object itself: it writes the stencil of maskDepth

  bool none() const { return !clipped && !softClipped && maskDepth == 0; }
  bool operator==(const ClipState&) const = default;

  // The state a container with rectangle (x, y, w, h) gives its children inside `outer` (the
  // state above it): the rectangles intersect; soft edges make it soft clipping.
  static ClipState Rect(const ClipState& outer, float x, float y, float w, float h, Vector4 softness = {});
  // The state inside a mask container: one stencil level deeper, the rectangle kept.
  static ClipState Mask(const ClipState& outer);
  // The state of the mask object of a container whose state is `outer`.
  static ClipState MaskWriter(const ClipState& outer);

  Vector4 clipBox() const;
  Vector4 clipSoftness() const;
  float stencil() const;
  float stencilComp() const;
  float stencilOp() const {
    return static_cast<float>(writesStencil ? StencilOperation::Replace : StencilOperation::Keep);
  }
  float stencilReadMask() const;

  // Writes the values and switches the keywords "CLIPPED" / "SOFT_CLIPPED" to match.
  void ApplyTo(Material& m) const;
  // Takes the values and keywords off a material drawn outside every clipping container.
  static void RemoveFrom(Material& m);
};

}  // namespace engine::ui
