/*
 * Keeps texels as raw bytes in one of three formats and converts them from and to linear floats at
 * each access. Storage is lazy: the constructor only settles the size, the writers call Create
 * first, and reading a texture without storage gives zeros. Create and Release keep the
 * process-wide count of bytes held, while the writers add to the count of texels. The packed
 * format is reached through half floats, so its helpers build on FloatToHalf and HalfToFloat.
 */
#include "engine/render/render_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace engine::render {

int BytesPerTexel(TextureFormat f) { return f == TextureFormat::RGBA16F ? 8 : 4; }

RenderStats& RenderStats::Get() {
  static RenderStats s;
  return s;
}

// Works on the IEEE bits and rounds to nearest, ties to even. The sign is kept throughout, also
// for zero, infinity and NaN, and any NaN becomes the single pattern 0x7E00 plus sign.
uint16_t FloatToHalf(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  uint32_t sign = (x >> 16) & 0x8000u;
  uint32_t absx = x & 0x7FFFFFFFu;
  if (absx >= 0x7F800000u) return static_cast<uint16_t>(sign | (absx > 0x7F800000u ? 0x7E00u : 0x7C00u));
  // 0x477FF000 is 65520, halfway between the largest half, 65504, and the next step, so the tie
  // already goes to infinity.
  if (absx >= 0x477FF000u) return static_cast<uint16_t>(sign | 0x7C00u);  // rounds past the largest half
  if (absx < 0x38800000u) {                                                // half subnormal or zero
    if (absx < 0x33000000u) return static_cast<uint16_t>(sign);
    uint32_t mant = (absx & 0x7FFFFFu) | 0x800000u;
    // The result counts units of 2^-24. For 2^-15 the exponent field is 112, so shift is 14 and h
    // is 0x800000 >> 14 = 512. Rounding 1023 up gives 0x400, the smallest normal half, so that
    // carry needs no case of its own.
    int shift = 126 - static_cast<int>(absx >> 23);
    uint32_t h = mant >> shift;
    uint32_t rest = mant & ((1u << shift) - 1);
    uint32_t half = 1u << (shift - 1);
    if (rest > half || (rest == half && (h & 1))) ++h;
    return static_cast<uint16_t>(sign | h);
  }
  // Subtracting 112 << 23 moves the exponent bias from 127 to 15: 1.0 is 0x3F800000, which becomes
  // 0x07800000 and then 0x3C00. A round-up past the mantissa carries into the exponent.
  uint32_t h = ((absx - 0x38000000u) >> 13);
  uint32_t rest = absx & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1))) ++h;
  return static_cast<uint16_t>(sign | h);
}

float HalfToFloat(uint16_t h) {
  uint32_t sign = (h & 0x8000u) << 16;
  uint32_t exp = (h >> 10) & 0x1Fu;
  uint32_t mant = h & 0x3FFu;
  uint32_t x;
  if (exp == 0) {
    float v = std::ldexp(static_cast<float>(mant), -24);
    return sign ? -v : v;
  }
  if (exp == 31) x = sign | 0x7F800000u | (mant << 13);
  else x = sign | ((exp + 112) << 23) | (mant << 13);
  float f;
  std::memcpy(&f, &x, 4);
  return f;
}

namespace {

// A half float cut down to an unsigned float with `mantBits` of mantissa (6 for 11-bit, 5 for 10).
uint32_t HalfToSmallFloat(float v, int mantBits) {
  if (!(v > 0)) return 0;  // negatives and NaN
  uint32_t h = FloatToHalf(v);
  int drop = 10 - mantBits;
  // Rounds by adding half a step: with 6 bits, 1.0 goes from 0x3C00 to 0x3C08 to 0x3C0. The cap is
  // 65024 for 6 bits and 64512 for 5, so even infinity is stored as a finite value.
  uint32_t r = (h + (1u << (drop - 1))) >> drop;
  uint32_t maxFinite = (30u << mantBits) | ((1u << mantBits) - 1);
  return std::min(r, maxFinite);
}

float SmallFloatToFloat(uint32_t v, int mantBits) { return HalfToFloat(static_cast<uint16_t>(v << (10 - mantBits))); }

// Branch-free so that whole rows vectorise; NaN reads as 0.
inline uint8_t ToUnorm8(float v) {
  v = v > 0 ? v : 0;
  v = v < 1 ? v : 1;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace

// Red takes bits 0 to 10, green 11 to 21 and blue 22 to 31; (1, 1, 1) packs to 0x781E03C0.
uint32_t PackB10G11R11(float r, float g, float b) {
  return HalfToSmallFloat(r, 6) | (HalfToSmallFloat(g, 6) << 11) | (HalfToSmallFloat(b, 5) << 22);
}

void UnpackB10G11R11(uint32_t v, float* rgb) {
  rgb[0] = SmallFloatToFloat(v & 0x7FFu, 6);
  rgb[1] = SmallFloatToFloat((v >> 11) & 0x7FFu, 6);
  rgb[2] = SmallFloatToFloat(v >> 22, 5);
}

RenderTexture::RenderTexture(const RenderTextureDescriptor& d) : desc_(d) {
  if (d.width > kMaxTextureSize || d.height > kMaxTextureSize)
    throw std::invalid_argument("RenderTexture: " + std::to_string(d.width) + " x " + std::to_string(d.height) +
                                " is larger than the largest render texture (" + std::to_string(kMaxTextureSize) + " on each side)");
  // With sides of at least 1, byteSize is never zero, so an empty data_ can stand for a texture
  // without storage.
  desc_.width = std::max(1, d.width);
  desc_.height = std::max(1, d.height);
  desc_.msaaSamples = std::max(1, d.msaaSamples);
  width_ = desc_.width;
  height_ = desc_.height;
}

RenderTexture::~RenderTexture() { Release(); }

void RenderTexture::Create() {
  if (!data_.empty()) return;
  data_.assign(byteSize(), 0);
  auto& s = RenderStats::Get();
  s.bytesAllocated += static_cast<int64_t>(data_.size());
  s.bytesAllocatedPeak = std::max(s.bytesAllocatedPeak, s.bytesAllocated);
  s.allocations++;
}

void RenderTexture::Release() {
  if (data_.empty()) return;
  // Subtracted while data_ still has its size. The swap then frees the memory, which clear() would
  // not, and a repeated Release returns early instead of subtracting twice.
  RenderStats::Get().bytesAllocated -= static_cast<int64_t>(data_.size());
  std::vector<uint8_t>().swap(data_);
}

// The caller keeps y within 0 to height - 1, here and in WriteRow; neither checks it.
void RenderTexture::ReadRow(int y, float* out) const {
  if (data_.empty()) {
    std::fill(out, out + static_cast<size_t>(width_) * 4, 0.0f);
    return;
  }
  const uint8_t* row = data_.data() + static_cast<size_t>(y) * width_ * BytesPerTexel(desc_.format);
  switch (desc_.format) {
    case TextureFormat::RGBA8:
      for (int i = 0; i < width_ * 4; ++i) out[i] = row[i] * (1.0f / 255.0f);
      break;
    case TextureFormat::RGBA16F: {
      const auto* h = reinterpret_cast<const uint16_t*>(row);
      for (int i = 0; i < width_ * 4; ++i) out[i] = HalfToFloat(h[i]);
      break;
    }
    case TextureFormat::B10G11R11: {
      for (int x = 0; x < width_; ++x) {
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        UnpackB10G11R11(v, out + x * 4);
        out[x * 4 + 3] = 1.0f;
      }
      break;
    }
  }
}

void RenderTexture::WriteRow(int y, const float* in) {
  Create();
  uint8_t* row = data_.data() + static_cast<size_t>(y) * width_ * BytesPerTexel(desc_.format);
  switch (desc_.format) {
    case TextureFormat::RGBA8:
      for (int i = 0; i < width_ * 4; ++i) row[i] = ToUnorm8(in[i]);
      break;
    case TextureFormat::RGBA16F: {
      auto* h = reinterpret_cast<uint16_t*>(row);
      for (int i = 0; i < width_ * 4; ++i) h[i] = FloatToHalf(in[i]);
      break;
    }
    case TextureFormat::B10G11R11:
      for (int x = 0; x < width_; ++x) {
        uint32_t v = PackB10G11R11(in[x * 4], in[x * 4 + 1], in[x * 4 + 2]);
        std::memcpy(row + x * 4, &v, 4);
      }
      break;
  }
  RenderStats::Get().texelsWritten += width_;
}

Color RenderTexture::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  if (data_.empty()) return {0, 0, 0, 0};
  const uint8_t* p = data_.data() + (static_cast<size_t>(y) * width_ + x) * BytesPerTexel(desc_.format);
  switch (desc_.format) {
    case TextureFormat::RGBA8: return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    case TextureFormat::RGBA16F: {
      uint16_t h[4];
      std::memcpy(h, p, 8);
      return {HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3])};
    }
    case TextureFormat::B10G11R11: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      float rgb[3];
      UnpackB10G11R11(v, rgb);
      return {rgb[0], rgb[1], rgb[2], 1.0f};
    }
  }
  return {};
}

void RenderTexture::SetPixel(int x, int y, Color c) {
  // Tested before Create, so a write outside allocates and counts nothing, whereas GetPixel clamps
  // to the nearest edge texel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Create();
  uint8_t* p = data_.data() + (static_cast<size_t>(y) * width_ + x) * BytesPerTexel(desc_.format);
  switch (desc_.format) {
    case TextureFormat::RGBA8:
      p[0] = ToUnorm8(c.r), p[1] = ToUnorm8(c.g), p[2] = ToUnorm8(c.b), p[3] = ToUnorm8(c.a);
      break;
    case TextureFormat::RGBA16F: {
      uint16_t h[4] = {FloatToHalf(c.r), FloatToHalf(c.g), FloatToHalf(c.b), FloatToHalf(c.a)};
      std::memcpy(p, h, 8);
      break;
    }
    case TextureFormat::B10G11R11: {
      uint32_t v = PackB10G11R11(c.r, c.g, c.b);
      std::memcpy(p, &v, 4);
      break;
    }
  }
  RenderStats::Get().texelsWritten++;
}

void RenderTexture::Fill(Color c) {
  Create();
  std::vector<float> row(static_cast<size_t>(width_) * 4);
  for (int x = 0; x < width_; ++x) row[x * 4] = c.r, row[x * 4 + 1] = c.g, row[x * 4 + 2] = c.b, row[x * 4 + 3] = c.a;
  for (int y = 0; y < height_; ++y) WriteRow(y, row.data());
}

}  // namespace engine::render
