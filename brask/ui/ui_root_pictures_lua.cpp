// The UI root's picture members for scripts, added to CS.Wexa.Brask.UIRoot.
#include <optional>
#include <string>
#include <vector>

#include "brask/ui/ui_root_pictures.h"
#include "brask/ui/ui_root_extras_lua.h"

namespace Wexa::Brask {

// Exposes the picture functions to scripts as UI root methods, although none of them uses the
// root. Optional trailing arguments are offered as separate overloads that pass std::nullopt, so
// the defaults are decided in UIRootPictures.
void BindUIRootPictures(engine::script::ClassBinder<UIRoot>& b) {
  b.Method("GetPicPath", [](UIRoot&, const std::string& name) { return UIRootPictures::GetPicPath(name); })
      .Method("SaveTexture",
              [](UIRoot&, const std::string& path, engine::render::RenderTexture* rt, std::optional<std::vector<float>> offset) {
                return UIRootPictures::SaveTexture(path, rt, offset);
              })
      .Method("SaveTexture", [](UIRoot&, const std::string& path, engine::render::RenderTexture* rt) {
        // No offset here means CropRect returns the full texture.
        return UIRootPictures::SaveTexture(path, rt, std::nullopt);
      })
      .Method("LoadWebTexture", [](UIRoot&, const std::string& path, engine::ui::UILoader* loader, ActionBool cb,
                                   std::optional<std::string> localName) {
        UIRootPictures::LoadWebTexture(path, loader, std::move(cb), localName);
      })
      .Method("LoadWebTexture", [](UIRoot&, const std::string& path, engine::ui::UILoader* loader, ActionBool cb) {
        // Without a local name the picture is downloaded on each call and never cached.
        UIRootPictures::LoadWebTexture(path, loader, std::move(cb), std::nullopt);
      });
}

}  // namespace Wexa::Brask
