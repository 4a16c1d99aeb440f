/*
 * Loads font files through the asset manager and registers them with the UI toolkit under their
 * bare file name. Both load forms first make sure the font extensions have a factory, then pass
 * the loaded asset to one helper, which wraps it in a font object that shares its ownership.
 * Choosing the default font merely records a name.
 */
#include "brask/ui/fgui_asset_util.h"

#include <memory>

#include "brask/assets/asset_manager.h"
#include "engine/assets/asset_kinds.h"
#include "engine/ui/text_layout.h"

namespace Wexa::Brask {

namespace {

// Headless glyph metrics over the loaded file, which it keeps alive: a registered font stays
// loaded for the process.
class DynamicFont : public engine::ui::FixedMetricsFont {
 public:
  DynamicFont(std::string fontName, std::shared_ptr<engine::Object> asset) : asset_(std::move(asset)) {
    name = std::move(fontName);
    dynamic = true;
  }

 private:
  std::shared_ptr<engine::Object> asset_;
};

void Register(const std::string& path, FontAsset* font) {
  // A failed or destroyed load registers nothing, so the synchronous form can pass its result
  // straight in.
  if (!font || font->destroyed()) return;
  engine::ui::FontManager::RegisterFont(
      std::make_shared<DynamicFont>(FGUIAssetUtil::FontName(path), font->shared_from_this()));
}

}  // namespace

void RegisterFontAssetKind() {
  // The initializer of a local static runs once, even with concurrent callers, so the factories
  // are registered a single time however often this is called.
  static const bool done = [] {
    for (const char* ext : {".ttf", ".otf"})
      engine::AssetKindRegistry::Register(
          ext, [](const std::string& address, std::vector<uint8_t>&& bytes, const engine::TypeInfo&, std::string*) {
            auto f = engine::MakeObject<FontAsset>();
            f->set_name(FGUIAssetUtil::FontName(address));
            f->bytes = std::move(bytes);
            return std::static_pointer_cast<engine::Object>(f);
          });
    return true;
  }();
  (void)done;
}

std::string FGUIAssetUtil::FontName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.find_last_of('.');
  // Only the last extension goes: "a.b.ttf" gives "a.b". A dot in first place is kept, so ".ttf"
  // does not become an empty name.
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return file;
}

void FGUIAssetUtil::RegisterFont(const std::string& path, Action onComplete) {
  RegisterFontAssetKind();
  AssetManager::Instance().LoadAssetAsync<FontAsset>(path, engine::Delegate<void(FontAsset*)>([path, onComplete](FontAsset* f) {
    // `onComplete` is not called when the load fails; a caller must not count on it to end a wait.
    if (!f) return;
    Register(path, f);
    if (onComplete) onComplete();
  }));
}

void FGUIAssetUtil::RegisterFontSync(const std::string& path) {
  RegisterFontAssetKind();
  Register(path, AssetManager::Instance().LoadAssetSync<FontAsset>(path));
}

// Nothing is loaded here: the font itself has to be registered from a path with the same file
// name.
void FGUIAssetUtil::SetDefaultFont(const std::string& path) { engine::ui::FontManager::defaultFont = FontName(path); }

}  // namespace Wexa::Brask
