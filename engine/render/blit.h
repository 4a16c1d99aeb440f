#pragma once
// Texel transfers between render textures: copies that scale with the source's filter mode, and
// a float image that shaders compute on.
#include <vector>

#include "engine/render/render_texture.h"

namespace engine::render {

// RGBA floats, rows top to bottom.
struct FloatImage {
  int width = 0, height = 0;
  std::vector<float> px;
  void Resize(int w, int h) {
    width = w, height = h;
    px.resize(static_cast<size_t>(w) * h * 4);
  }
  float* row(int y) { return px.data() + static_cast<size_t>(y) * width * 4; }
  const float* row(int y) const { return px.data() + static_cast<size_t>(y) * width * 4; }
};

// The source resampled to w × h: texel centres mapped, nearest texel for point filtering,
// bilinear with clamped edges otherwise.
void LoadScaled(const RenderTexture& src, int w, int h, FilterMode filter, FloatImage& out);
void StoreImage(const FloatImage& img, RenderTexture& dst);
// A plain copy: raw when size and format agree, else scaled with the source's filter mode.
void CopyTexture(const RenderTexture& src, RenderTexture& dst);
// For RGBA8 to RGBA8 with point filtering (any sizes): fn(source texel, destination texel) on
// bytes for every destination texel, with its nearest source texel. False when not applicable.
bool ForEachNearestTexel8(const RenderTexture& src, RenderTexture& dst, void (*fn)(const uint8_t*, uint8_t*, const void*),
                          const void* ctx);
// Bilinear read at fractional texel coordinates (texel centres at integers), edges clamped.
void SampleBilinear(const FloatImage& img, float x, float y, float* out);

}  // namespace engine::render
