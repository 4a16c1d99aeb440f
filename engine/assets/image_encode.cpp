/*
 * Turns RGBA pixels into a PNG in memory through libpng's simplified write API, with every failure
 * leaving `out` empty.
 */
#include "engine/assets/image_encode.h"

#include <png.h>

#include <cstring>

namespace engine {

bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  if (width <= 0 || height <= 0 || !rgba) {
    if (error) *error = "empty image";
    return false;
  }
  // libpng needs the whole struct zeroed and the version set before its first call.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call sizes the output, the second writes it.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    return false;
  }
  out.resize(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr)) {
    if (error) *error = image.message;
    png_image_free(&image);
    out.clear();
    return false;
  }
  // The second call stores the number of bytes it wrote in `size`, so the buffer is cut to that.
  out.resize(size);
  png_image_free(&image);
  return true;
}

}  // namespace engine
