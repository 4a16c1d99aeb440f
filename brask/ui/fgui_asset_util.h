#pragma once
// Fonts by address for the UI toolkit: loads a font asset, registers a dynamic font named after
// the file name without extension, and sets the toolkit's default font name.
#include <string>
#include <vector>

#include "brask/core/delegates.h"
#include "engine/core/object.h"

namespace Wexa::Brask {

// A font file as an asset (".ttf", ".otf"): its bytes.
class FontAsset : public engine::Object {
  BRASK_TYPE(FontAsset, "Engine", engine::Object)
 public:
  std::vector<uint8_t> bytes;
};

// Makes ".ttf" and ".otf" addresses load as FontAsset (idempotent).
void RegisterFontAssetKind();

class FGUIAssetUtil {
 public:
  // "HYWenHei-65W" for "UI/Font/HYWenHei-65W.ttf".
  static std::string FontName(const std::string& path);
  static void RegisterFont(const std::string& path, Action onComplete);
  static void RegisterFontSync(const std::string& path);
  static void SetDefaultFont(const std::string& path);
};

}  // namespace Wexa::Brask
