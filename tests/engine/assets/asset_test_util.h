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

namespace asset_test {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "brask_assets_XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string str() const { return path.string(); }
  std::string operator/(std::string_view rel) const { return (path / rel).string(); }
};

inline void WriteFile(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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
