#pragma once
// Texel transfers between render textures: copies that scale with the source's filter mode, and
// a float image that shaders compute on.
#include <cstdint>
#include <cstring>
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

// The same resampling one destination row at a time (w × 4 floats), holding two source rows, so
// a pass over a large texture needs no float copy of it. Rows are cheapest read in order.
class ScaledRows {
 public:
  ScaledRows(const RenderTexture& src, int w, int h, FilterMode filter);
  void Read(int y, float* out);
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  struct Column {
    int x0, x1;
    float t;
  };
  const float* SourceRow(int y);
  const RenderTexture& src_;
  int w_, h_;
  bool same_, point_;
  float sy_;
  std::vector<Column> cols_;
  std::vector<float> ra_, rb_;
  int haveA_ = -1, haveB_ = -1;
};
void StoreImage(const FloatImage& img, RenderTexture& dst);
// The source resampled to the destination's size row by row, fn(row of width × 4 floats) run on
// each row before it is stored.
template <class F>
void TransformRows(const RenderTexture& src, RenderTexture& dst, FilterMode filter, F fn);
// A plain copy: raw when size and format agree, else scaled with the source's filter mode.
void CopyTexture(const RenderTexture& src, RenderTexture& dst);
// The nearest source texel index under each of n destination texels (texel centres mapped).
const std::vector<int>& NearestIndices(int n, int sourceN);

// For RGBA8 to RGBA8, same size or point filtering: fn(source texel, destination texel) on bytes
// for every destination texel with its nearest source texel; fn must depend on the source texel
// alone (a row repeating the previous source row is copied). False when not applicable.
template <class F>
bool ForEachNearestTexel8(const RenderTexture& src, RenderTexture& dst, F fn) {
  bool same = src.width() == dst.width() && src.height() == dst.height();
  if (src.format() != TextureFormat::RGBA8 || dst.format() != TextureFormat::RGBA8 || !src.IsCreated() ||
      (!same && src.filterMode != FilterMode::Point))
    return false;
  int w = dst.width(), h = dst.height(), sw = src.width();
  std::vector<int> xs = NearestIndices(w, sw);
  const std::vector<int>& ys = NearestIndices(h, src.height());
  const uint8_t* s = src.bytes();
  uint8_t* d = dst.bytes();
  size_t rowBytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    uint8_t* drow = d + static_cast<size_t>(y) * rowBytes;
    if (y > 0 && ys[y] == ys[y - 1]) {
      std::memcpy(drow, drow - rowBytes, rowBytes);
      continue;
    }
    const uint8_t* srow = s + static_cast<size_t>(ys[y]) * sw * 4;
    if (same) {
      for (int x = 0; x < w; ++x) fn(srow + x * 4, drow + x * 4);
    } else {
      for (int x = 0; x < w; ++x) fn(srow + xs[x] * 4, drow + x * 4);
    }
  }
  RenderStats::Get().texelsWritten += static_cast<int64_t>(w) * h;
  return true;
}

template <class F>
void TransformRows(const RenderTexture& src, RenderTexture& dst, FilterMode filter, F fn) {
  ScaledRows rows(src, dst.width(), dst.height(), filter);
  std::vector<float> row(static_cast<size_t>(dst.width()) * 4);
  for (int y = 0; y < dst.height(); ++y) {
    rows.Read(y, row.data());
    fn(row.data());
    dst.WriteRow(y, row.data());
  }
}

// Bilinear read at fractional texel coordinates (texel centres at integers), edges clamped.
void SampleBilinear(const FloatImage& img, float x, float y, float* out);

}  // namespace engine::render
