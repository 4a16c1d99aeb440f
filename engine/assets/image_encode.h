#pragma once
// PNG encoding of 8-bit RGBA pixels over libpng.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// `rgba` holds width × height × 4 bytes, rows top to bottom. False with the reason in `error`.
bool EncodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out, std::string* error);

}  // namespace engine
