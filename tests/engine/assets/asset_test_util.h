#pragma once
// Temporary folders, files and images for the asset tests.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <stb_image_write.h>

#include "tests/support/temp_dir.h"

namespace asset_test {

namespace fs = std::filesystem;

// The shared temporary folder, with its path as a plain member as these tests use it.
struct TempDir {
  brask_test::TempDir dir{"brask_assets_"};
  fs::path path = dir.path();
  std::string str() const { return dir.str(); }
  std::string operator/(std::string_view rel) const { return dir / rel; }
};

using brask_test::ReadFile;
using brask_test::WriteFile;

inline void CopyTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// A w x h PNG filled with one colour.
inline std::string MakePng(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
  std::string px;
  for (int i = 0; i < w * h; ++i) px += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); }, &out, w,
      h, 4, px.data(), w * 4);
  return out;
}

inline std::string Fixtures() {
  const char* env = std::getenv("BRASK_FIXTURES");
  return env ? env : BRASK_FIXTURES;
}

}  // namespace asset_test
