/*
 * Measures glyphs by scaling a font's authored metrics to the requested size, and turns font names
 * into fonts. A package font is loaded on its first lookup and registered under the address used,
 * so later lookups by that address skip the package.
 */
#include "engine/ui/bitmap_font.h"

#include "engine/ui/ui_package.h"

namespace engine::ui {

GlyphMetrics BitmapFont::Glyph(uint32_t cp, int32_t size) const {
  const float scale = static_cast<float>(size) / static_cast<float>(desc_->size);
  // Authored at size 20 with lineHeight 24, a request for 30 gives scale 1.5 and height 36.
  const float h = desc_->lineHeight * scale;
  auto it = desc_->glyphs.find(cp);
  return {it == desc_->glyphs.end() ? 0 : it->second.advance * scale, h, h * 0.8f};
}

BaseFont* ResolveFont(const std::string& name) {
  if (!FontManager::HasFont(name) && name.rfind("ui://", 0) == 0) {
    PackageItem* item = UIPackage::GetItemByURL(name);
    if (item && item->type == PackageItemType::Font && item->owner) {
      item->owner->GetItemAsset(item);
      // Also known by the address the field used ("ui://package/item").
      if (auto* f = dynamic_cast<BitmapFont*>(item->bitmapFont.get()); f && !FontManager::HasFont(name)) {
        FontManager::RegisterFont(item->bitmapFont, name);
        f->registeredNames.push_back(name);
      }
    }
  }
  return FontManager::GetFont(name);
}

}  // namespace engine::ui
