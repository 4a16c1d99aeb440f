// libFuzzer entry: arbitrary bytes as a PNG or JPEG picture. A refusal is the usual outcome; a
// read or write outside the buffers is a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/assets/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::DecodedImage img;
  std::string error;
  // A small cap keeps each run quick; sizes above it are refused from the header.
  if (engine::DecodeImageBytes(data, size, int64_t{1} << 20, img, &error) &&
      img.rgba.size() != static_cast<size_t>(img.width) * img.height * 4)
    __builtin_trap();
  return 0;
}
