#include "engine/assets/texture.h"

#include <limits>

#include <stb_image.h>

namespace engine {

int64_t Texture2D::maxDecodePixels = int64_t{8192} * 8192;

Color32 Texture2D::GetPixel32(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  size_t i = (static_cast<size_t>(y) * width_ + x) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

std::shared_ptr<Texture2D> Texture2D::Decode(const uint8_t* data, size_t size, std::string* error) {
  auto fail = [&](std::string why) -> std::shared_ptr<Texture2D> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return fail("image too large");
  int w = 0, h = 0, comp = 0;
  // The header alone gives the size: refuse before anything is decoded.
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp))
    return fail(std::string("not a PNG or JPEG image: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown"));
  if (w <= 0 || h <= 0) return fail("image has no pixels");
  if (int64_t{w} * h > maxDecodePixels)
    return fail("image of " + std::to_string(w) + "x" + std::to_string(h) + " exceeds the pixel cap of " +
                std::to_string(maxDecodePixels));
  unsigned char* px = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
  if (!px) return fail(std::string("image decode failed: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown"));
  auto tex = MakeObject<Texture2D>(w, h);
  std::copy(px, px + static_cast<size_t>(w) * h * 4, tex->pixels.begin());
  stbi_image_free(px);
  return tex;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> tex) {
  auto s = MakeObject<Sprite>();
  if (tex) s->rect = Rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()));
  s->texture = std::move(tex);
  return s;
}

}  // namespace engine
