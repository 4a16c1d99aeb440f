/*
 * Reads a texture row by row as four floats per pixel, converts it to bytes and writes the PNG
 * with stb. The define must come before the stb header, which then supplies its function bodies
 * here.
 */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "tests/support/png_out.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace brask_test {

std::string SavePng(const engine::render::RenderTexture& t, const std::string& name) {
  const char* env = std::getenv("BRASK_TEST_OUTPUT");
  std::filesystem::path dir = env && *env ? env : BRASK_TEST_OUTPUT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int w = t.width(), h = t.height();
  std::vector<float> row(static_cast<size_t>(w) * 4);
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    t.ReadRow(y, row.data());
    // Clamped before the cast, then rounded to nearest: 0.5 gives 127.5 + 0.5 = 128.
    for (int i = 0; i < w * 4; ++i) px[static_cast<size_t>(y) * w * 4 + i] = static_cast<unsigned char>(std::clamp(row[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  }
  std::string file = (dir / (name + ".png")).string();
  return stbi_write_png(file.c_str(), w, h, 4, px.data(), w * 4) ? file : std::string();
}

}  // namespace brask_test
