#include "engine/render/blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::render {

void LoadScaled(const RenderTexture& src, int w, int h, FilterMode filter, FloatImage& out) {
  out.Resize(w, h);
  int sw = src.width(), sh = src.height();
  if (sw == w && sh == h) {
    for (int y = 0; y < h; ++y) src.ReadRow(y, out.row(y));
    return;
  }
  thread_local FloatImage whole;
  whole.Resize(sw, sh);
  for (int y = 0; y < sh; ++y) src.ReadRow(y, whole.row(y));
  float sx = static_cast<float>(sw) / w, sy = static_cast<float>(sh) / h;
  for (int y = 0; y < h; ++y) {
    float* o = out.row(y);
    float fy = (y + 0.5f) * sy - 0.5f;
    for (int x = 0; x < w; ++x) {
      float fx = (x + 0.5f) * sx - 0.5f;
      if (filter == FilterMode::Point) {
        int ix = std::clamp(static_cast<int>(std::floor(fx + 0.5f)), 0, sw - 1);
        int iy = std::clamp(static_cast<int>(std::floor(fy + 0.5f)), 0, sh - 1);
        std::memcpy(o + x * 4, whole.row(iy) + ix * 4, 16);
      } else {
        SampleBilinear(whole, fx, fy, o + x * 4);
      }
    }
  }
}

void StoreImage(const FloatImage& img, RenderTexture& dst) {
  for (int y = 0; y < img.height && y < dst.height(); ++y) dst.WriteRow(y, img.row(y));
}

void CopyTexture(const RenderTexture& src, RenderTexture& dst) {
  if (&src == &dst) return;
  if (src.width() == dst.width() && src.height() == dst.height() && src.format() == dst.format() && src.IsCreated()) {
    std::memcpy(dst.bytes(), src.bytes(), src.byteSize());
    RenderStats::Get().texelsWritten += static_cast<int64_t>(dst.width()) * dst.height();
    return;
  }
  thread_local FloatImage img;
  LoadScaled(src, dst.width(), dst.height(), src.filterMode, img);
  StoreImage(img, dst);
}

void SampleBilinear(const FloatImage& img, float x, float y, float* out) {
  x = std::clamp(x, 0.0f, static_cast<float>(img.width - 1));
  y = std::clamp(y, 0.0f, static_cast<float>(img.height - 1));
  int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  int x1 = std::min(x0 + 1, img.width - 1), y1 = std::min(y0 + 1, img.height - 1);
  float tx = x - x0, ty = y - y0;
  const float* a = img.row(y0) + x0 * 4;
  const float* b = img.row(y0) + x1 * 4;
  const float* c = img.row(y1) + x0 * 4;
  const float* d = img.row(y1) + x1 * 4;
  for (int i = 0; i < 4; ++i) {
    float top = a[i] + (b[i] - a[i]) * tx;
    float bot = c[i] + (d[i] - c[i]) * tx;
    out[i] = top + (bot - top) * ty;
  }
}

}  // namespace engine::render
