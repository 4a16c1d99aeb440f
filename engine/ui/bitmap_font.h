#pragma once
// Bitmap fonts of UI packages: glyphs cut from an atlas, scaled from their authored size. A font
// keeps its atlas loaded for good (it retains the atlas item once and never releases it).
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/package_description.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_texture.h"

namespace engine::ui {

class BitmapFont : public BaseFont {
 public:
  explicit BitmapFont(std::shared_ptr<const BitmapFontDesc> desc) : desc_(std::move(desc)) {}
  // Code points without a glyph take no room.
  GlyphMetrics Glyph(uint32_t codePoint, int32_t size) const override;
  const BitmapFontDesc& desc() const { return *desc_; }
  // The atlas the glyphs are cut from.
  std::shared_ptr<UITexture> texture;
  // The names it is registered under with the font manager.
  std::vector<std::string> registeredNames;

 private:
  std::shared_ptr<const BitmapFontDesc> desc_;
};

// The font for a text field's font name: a registered font, a package's bitmap font by its
// "ui://" address (loaded on first use), else the default font.
BaseFont* ResolveFont(const std::string& name);

}  // namespace engine::ui
