#pragma once
// CPU render textures: a descriptor, texel storage in the descriptor's format, and the counters
// of texels written and memory held.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/application.h"
#include "engine/core/math.h"

namespace engine::render {

// RGBA8: 8-bit unsigned normalised; RGBA16F: half floats; B10G11R11: packed unsigned floats
// (11-bit red and green, 10-bit blue, no alpha: reads as 1).
enum class TextureFormat { RGBA8, RGBA16F, B10G11R11 };
// The engine's values.
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

int BytesPerTexel(TextureFormat f);

struct RenderTextureDescriptor {
  int width = 0, height = 0;
  TextureFormat format = TextureFormat::RGBA8;
  int depthBufferBits = 0;
  int msaaSamples = 1;
  bool useMipMap = false;
  bool autoGenerateMips = false;
  bool operator==(const RenderTextureDescriptor&) const = default;
};

// Process-wide counters, read by tests and benchmarks.
struct RenderStats {
  int64_t texelsWritten = 0;
  int64_t bytesAllocated = 0;     // held now
  int64_t bytesAllocatedPeak = 0;
  int64_t allocations = 0;        // texture storages made, ever
  static RenderStats& Get();
};

class RenderTexture : public Texture {
  BRASK_TYPE(RenderTexture, "Engine", Texture)
 public:
  // Refuses (std::invalid_argument) a side above kMaxTextureSize; sides below 1 count as 1.
  explicit RenderTexture(const RenderTextureDescriptor& d);
  RenderTexture(int w, int h, TextureFormat f = TextureFormat::RGBA8) : RenderTexture(RenderTextureDescriptor{w, h, f}) {}
  ~RenderTexture() override;

  const RenderTextureDescriptor& descriptor() const { return desc_; }
  TextureFormat format() const { return desc_.format; }
  FilterMode filterMode = FilterMode::Bilinear;

  // Storage is made on first use and given back by Release.
  void Create();
  void Release();
  bool IsCreated() const { return !data_.empty(); }

  // Texel access in linear float RGBA; rows top to bottom. Writes quantise to the format.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  // Whole rows of width × 4 floats.
  void ReadRow(int y, float* rgba) const;
  void WriteRow(int y, const float* rgba);
  void Fill(Color c);
  // The raw storage (for same-format copies).
  uint8_t* bytes() { Create(); return data_.data(); }
  const uint8_t* bytes() const { return data_.data(); }
  size_t byteSize() const { return static_cast<size_t>(width_) * height_ * BytesPerTexel(desc_.format); }

 protected:
  void OnDestroyImmediate() override { Release(); }

 private:
  RenderTextureDescriptor desc_;
  std::vector<uint8_t> data_;
};

// Packing helpers, exposed for tests.
uint16_t FloatToHalf(float f);
float HalfToFloat(uint16_t h);
uint32_t PackB10G11R11(float r, float g, float b);
void UnpackB10G11R11(uint32_t v, float* rgb);

}  // namespace engine::render
