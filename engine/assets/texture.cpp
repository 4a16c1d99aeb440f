/*
 * Turns encoded image bytes into a CPU texture and wraps textures in sprites.
 */
#include "engine/assets/texture.h"

#include "engine/assets/image_decode.h"

namespace engine {

int64_t Texture2D::maxDecodePixels = int64_t{8192} * 8192;

Color32 Texture2D::GetPixel32(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  // Four bytes per pixel, row by row: at width 10, the pixel (3, 2) starts at (2 * 10 + 3) * 4 =
  // 92. The cast comes first so the product is not computed in int.
  size_t i = (static_cast<size_t>(y) * width_ + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

std::shared_ptr<Texture2D> Texture2D::Decode(const uint8_t* data, size_t size, std::string* error) {
  DecodedImage img;
  if (!DecodeImageBytes(data, size, maxDecodePixels, img, error)) return nullptr;
  auto tex = MakeObject<Texture2D>(0, 0);
  tex->width_ = img.width;
  tex->height_ = img.height;
  tex->pixels = std::move(img.rgba);
  return tex;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> tex) {
  auto s = MakeObject<Sprite>();
  // The size has to be read before the move below empties tex; a null texture leaves rect at its
  // default.
  if (tex) s->rect = Rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()));
  s->texture = std::move(tex);
  return s;
}

}  // namespace engine
