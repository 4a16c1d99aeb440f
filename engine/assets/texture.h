#pragma once
// CPU textures decoded from PNG or JPEG, and sprites over them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Texture : public Object {
  BRASK_TYPE(Texture, "Engine", Object)
 public:
  int width() const { return width_; }
  int height() const { return height_; }

 protected:
  int width_ = 0, height_ = 0;
};

class Texture2D : public Texture {
  BRASK_TYPE(Texture2D, "Engine", Texture)
 public:
  Texture2D(int w, int h) { width_ = w; height_ = h; pixels.assign(static_cast<size_t>(w) * h * 4, 0); }
  // RGBA, 8 bits per channel, rows top to bottom.
  std::vector<uint8_t> pixels;
  Color32 GetPixel32(int x, int y) const;

  // Images above this many pixels are refused before decoding.
  static int64_t maxDecodePixels;
  // Decodes PNG or JPEG bytes. nullptr with the reason in `error` when the bytes are not a sound
  // PNG or JPEG image or hold more pixels than the cap (checked from the header, before decoding).
  static std::shared_ptr<Texture2D> Decode(const uint8_t* data, size_t size, std::string* error);
};

class Sprite : public Object {
  BRASK_TYPE(Sprite, "Engine", Object)
 public:
  std::shared_ptr<Texture2D> texture;
  Rect rect;
  Vector2 pivot{0.5f, 0.5f};
  // A sprite over the whole texture.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> tex);
};

}  // namespace engine
