#pragma once
// PNG and JPEG decoding of untrusted bytes, over libpng and libjpeg-turbo. The size is read from
// the header and checked against the caller's pixel cap before any pixel memory is allocated; a
// damaged or truncated image is a failure with its reason, never a partly decoded picture.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct DecodedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // 8 bits per channel, rows top to bottom
};

// False with the reason in `error`; `out` is then left empty.
bool DecodeImageBytes(const uint8_t* data, size_t size, int64_t maxPixels, DecodedImage& out, std::string* error);

}  // namespace engine
