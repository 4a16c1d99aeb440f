#pragma once
// Pictures of the UI root on disk: the "picture" folder under the persistent data folder, and
// render-texture crops saved there as PNG files.
#include <optional>
#include <string>
#include <vector>

#include "brask/core/delegates.h"
#include "engine/render/render_texture.h"
#include "engine/ui/ui_widgets.h"

namespace Wexa::Brask {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

class UIRootPictures {
 public:
  // The picture folder itself for an empty name; else the folder joined with the name, or ""
  // (logged) for a name that would leave the folder.
  static std::string GetPicPath(const std::string& picName);
  // The texture rectangle for `offset` = [x, y, width, height] in device screen pixels (top-left
  // origin), scaled from the screen to the texture and clamped to it; the whole texture without
  // an offset. A screen side of 0 counts as 1.
  static PixelRect CropRect(int texWidth, int texHeight, const std::optional<std::vector<float>>& offset,
                            int screenWidth, int screenHeight);
  // Writes the crop as PNG to GetPicPath(path) through a temporary file and a rename. False
  // (logged) when the name is refused, the crop is empty, or encoding or writing fails.
  // Shows the picture at the http(s) URL `path` in `loader` (held weakly). With `localName` the
  // picture is cached in the picture folder under that name (each run of ':' or '/' becomes one
  // '_') and read from there next time. Pictures above Texture2D::maxDecodePixels or that do not
  // decode call back false and leave no cache file; the cache file lands through a rename.
  static void LoadWebTexture(const std::string& path, engine::ui::UILoader* loader, ActionBool downloadSuccess,
                             const std::optional<std::string>& localName);
  // The cache file name for a local name: runs of ':' and '/' as one '_'.
  static std::string CacheName(const std::string& localName);
  static bool SaveTexture(const std::string& path, const engine::render::RenderTexture* renderTexture,
                          const std::optional<std::vector<float>>& offset);
};

}  // namespace Wexa::Brask
