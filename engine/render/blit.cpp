/*
 * Resamples and copies textures, either as raw bytes or through rows of RGBA floats. CopyTexture
 * tries its routes from the cheapest to the most general and ends in TransformRows, which pulls
 * each destination row through ScaledRows. Point filtering goes through Nearest wherever indices
 * are computed, and the byte shortcut for halves and doubles is written to agree with it.
 */
#include "engine/render/blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::render {

namespace {
// Maps the centre of destination texel i into the source and rounds halves up. With scale 2, i = 0
// gives f = 0.5 and so texel 1; the clamp keeps the result inside 0 to n - 1.
int Nearest(int i, float scale, int n) {
  float f = (i + 0.5f) * scale - 0.5f;
  return std::clamp(static_cast<int>(std::floor(f + 0.5f)), 0, n - 1);
}
}  // namespace

// Keeps a reference to the source, which must outlive this object. Column positions are worked out
// once here, since they are the same for every row.
ScaledRows::ScaledRows(const RenderTexture& src, int w, int h, FilterMode filter)
    : src_(src), w_(w), h_(h), same_(src.width() == w && src.height() == h), point_(filter == FilterMode::Point),
      sy_(static_cast<float>(src.height()) / h) {
  if (same_) return;
  int sw = src.width();
  float sx = static_cast<float>(sw) / w;
  cols_.resize(w);
  for (int x = 0; x < w; ++x) {
    if (point_) {
      int n = Nearest(x, sx, sw);
      cols_[x] = {n, n, 0};
    } else {
      // Going from 2 to 4 columns, x = 1 lands at 0.25 and blends texels 0 and 1 by a quarter; x =
      // 3 lands at 1.25, is clamped to 1 and reads the edge texel alone.
      float fx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, static_cast<float>(sw - 1));
      int x0 = static_cast<int>(fx);
      cols_[x] = {x0, std::min(x0 + 1, sw - 1), fx - x0};
    }
  }
  ra_.resize(static_cast<size_t>(sw) * 4);
  rb_.resize(static_cast<size_t>(sw) * 4);
}

// Two source rows converted at a time, each only once while the destination rows go down.
const float* ScaledRows::SourceRow(int y) {
  if (y == haveA_) return ra_.data();
  if (y == haveB_) return rb_.data();
  // The swap exchanges buffers, not texels, so a pointer to the row loaded last stays valid while
  // the next load overwrites the older one. Reading rows 0 and 1, then 1 and 2, loads row 1 once.
  std::swap(ra_, rb_);
  std::swap(haveA_, haveB_);
  src_.ReadRow(y, ra_.data());
  haveA_ = y;
  return ra_.data();
}

void ScaledRows::Read(int y, float* o) {
  if (same_) {
    src_.ReadRow(y, o);
    return;
  }
  int sh = src_.height(), y0, y1;
  float ty = 0;
  if (point_) {
    y0 = y1 = Nearest(y, sy_, sh);
  } else {
    float fy = std::clamp((y + 0.5f) * sy_ - 0.5f, 0.0f, static_cast<float>(sh - 1));
    y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1), ty = fy - y0;
  }
  const float* r0 = SourceRow(y0);
  // Point filtering and the bottom edge need one source row, so the second load is skipped.
  const float* r1 = y0 == y1 ? r0 : SourceRow(y1);
  for (int x = 0; x < w_; ++x) {
    const Column& c = cols_[x];
    for (int k = 0; k < 4; ++k) {
      float a = r0[c.x0 * 4 + k] + (r0[c.x1 * 4 + k] - r0[c.x0 * 4 + k]) * c.t;
      float b = r1[c.x0 * 4 + k] + (r1[c.x1 * 4 + k] - r1[c.x0 * 4 + k]) * c.t;
      o[x * 4 + k] = a + (b - a) * ty;
    }
  }
}

void LoadScaled(const RenderTexture& src, int w, int h, FilterMode filter, FloatImage& out) {
  out.Resize(w, h);
  ScaledRows rows(src, w, h, filter);
  for (int y = 0; y < h; ++y) rows.Read(y, out.row(y));
}

const std::vector<int>& NearestIndices(int n, int sourceN) {
  // Each thread keeps one table, rewritten by its next call with other sizes. A caller that needs
  // two at once must copy the first, as ForEachNearestTexel8 does.
  thread_local std::vector<int> out;
  thread_local int lastN = -1, lastSource = -1;
  if (n != lastN || sourceN != lastSource) {
    out.resize(n);
    float scale = static_cast<float>(sourceN) / n;
    for (int i = 0; i < n; ++i) out[i] = n == sourceN ? i : Nearest(i, scale, sourceN);
    lastN = n, lastSource = sourceN;
  }
  return out;
}

void StoreImage(const FloatImage& img, RenderTexture& dst) {
  for (int y = 0; y < img.height && y < dst.height(); ++y) dst.WriteRow(y, img.row(y));
}

namespace {
// Point-filtered 8-bit copies at exactly half or double the size, a 32-bit word per texel: a
// halving keeps the texel at odd coordinates (nearest to each 2 x 2 block's centre, rounding up),
// a doubling repeats each texel twice in both directions.
bool CopyNearestByHalves(const RenderTexture& src, RenderTexture& dst) {
  int sw = src.width(), sh = src.height(), w = dst.width(), h = dst.height();
  // Both axes must agree: 8 x 4 to 4 x 2 is a halving, 8 x 4 to 4 x 4 is neither and is left to
  // the caller.
  bool halve = sw == w * 2 && sh == h * 2, twice = w == sw * 2 && h == sh * 2;
  if (!halve && !twice) return false;
  const uint8_t* s = src.bytes();
  uint8_t* d = dst.bytes();
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    uint8_t* drow = d + static_cast<size_t>(y) * w * 4;
    // An odd row repeats the one just written above it, so rows must be filled from the top down.
    if (twice && y % 2 == 1) {
      std::memcpy(drow, drow - static_cast<size_t>(w) * 4, static_cast<size_t>(w) * 4);
      continue;
    }
    const uint8_t* srow = s + static_cast<size_t>(halve ? y * 2 + 1 : y / 2) * sw * 4;
    uint32_t v;
    if (halve) {
      for (int x = 0; x < w; ++x) std::memcpy(&row[x], srow + (static_cast<size_t>(x) * 2 + 1) * 4, 4);
    } else {
      for (int x = 0; x < sw; ++x) {
        std::memcpy(&v, srow + static_cast<size_t>(x) * 4, 4);
        row[x * 2] = row[x * 2 + 1] = v;
      }
    }
    std::memcpy(drow, row.data(), row.size() * 4);
  }
  RenderStats::Get().texelsWritten += static_cast<int64_t>(w) * h;
  return true;
}
}  // namespace

void CopyTexture(const RenderTexture& src, RenderTexture& dst) {
  // memcpy needs separate buffers, and a self-copy would change nothing.
  if (&src == &dst) return;
  if (src.width() == dst.width() && src.height() == dst.height() && src.format() == dst.format() && src.IsCreated()) {
    std::memcpy(dst.bytes(), src.bytes(), src.byteSize());
    RenderStats::Get().texelsWritten += static_cast<int64_t>(dst.width()) * dst.height();
    return;
  }
  if (src.format() == TextureFormat::RGBA8 && dst.format() == TextureFormat::RGBA8 && src.IsCreated() &&
      src.filterMode == FilterMode::Point && CopyNearestByHalves(src, dst))
    return;
  // Equal sizes have already been copied raw, so what this takes is point scaling at the remaining
  // ratios.
  if (ForEachNearestTexel8(src, dst, [](const uint8_t* a, uint8_t* b) { std::memcpy(b, a, 4); })) return;
  if (src.format() == TextureFormat::RGBA8 && dst.format() == TextureFormat::RGBA8 && src.IsCreated() &&
      src.width() == dst.width() * 2 && src.height() == dst.height() * 2) {
    // An exact bilinear halving samples the middle of each 2 x 2 block: their rounded mean.
    int w = dst.width(), h = dst.height();
    size_t sRow = static_cast<size_t>(src.width()) * 4;
    const uint8_t* s = src.bytes();
    uint8_t* d = dst.bytes();
    for (int y = 0; y < h; ++y) {
      const uint8_t* a = s + static_cast<size_t>(y) * 2 * sRow;
      const uint8_t* b = a + sRow;
      uint8_t* o = d + static_cast<size_t>(y) * w * 4;
      for (int i = 0; i < w * 4; ++i) {
        // Maps a destination byte to the same channel of the block's left texel: i = 5 gives x =
        // 9, and x + 4 = 13 is the right texel.
        int x = (i / 4) * 8 + i % 4;
        // Adding 2 before the shift rounds halves up: 1, 1, 2, 2 sum to 6 and give 2, not 1.
        o[i] = static_cast<uint8_t>((a[x] + a[x + 4] + b[x] + b[x + 4] + 2) >> 2);
      }
    }
    RenderStats::Get().texelsWritten += static_cast<int64_t>(w) * h;
    return;
  }
  // The empty function leaves a plain resample through float rows, which also covers differing
  // formats.
  TransformRows(src, dst, src.filterMode, [](float*) {});
}

void SampleBilinear(const FloatImage& img, float x, float y, float* out) {
  // Clamping before the cast keeps both indices in range, so the image must have at least one
  // texel.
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
