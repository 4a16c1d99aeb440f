#pragma once
// The framework's package loading on top of the toolkit's registry: packages by address with
// their "-com" companions, atlases and sounds through the asset manager with language variants,
// language switching, the translation source, and unloading that gives every address back.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brask/core/delegates.h"
#include "brask/ui/ui_callbacks.h"
#include "engine/ui/ui_package.h"

namespace engine::ui {
class UILoader;
}

namespace Wexa::Brask {

class UIPackageLoading {
 public:
  static inline bool unloadBundleByFGUI = true;
  static inline bool autoLoadCommonPackage = true;
  static inline std::string s_langPackName;
  static inline std::string s_defaultPackName;

  // "FGUI/" + p + "/" + p + "_fui.bytes"
  static std::string DescriptionAddress(const std::string& packageName);
  // p's text before its first "-" (when that is not the first character), else p, + "-com".
  static std::string CompanionName(const std::string& packageName);
  // The atlas address of an item file of a package, and its language variant ("" when none applies).
  static std::string AtlasAddress(const std::string& packageName, const std::string& file);
  static std::string VariantAddress(const std::string& packageName, const std::string& file);

  // Loads a package by name (sync or async) with its companion; `dele(name, package or null)`.
  static void AddPackageEx(const std::string& assetPath, bool async, AddressableLoadAsync dele);
  // The resource loaders handed to packages made here.
  static engine::Object* LoadAtlasSync(const std::string& name, const std::string& extension, const engine::TypeInfo& type,
                                       engine::ui::PackageItem* item);
  static engine::Object* LoadAtlasAsync(const std::string& name, const std::string& extension, const engine::TypeInfo& type,
                                        engine::ui::PackageItem* item);

  static void SwitchLanguage(const std::string& packName);
  static void SetDefaultPack(const std::string& defaultPack);
  static void ApplyLanguageChange();
  // Unloads the package's loaded atlases and loads them again (the variant when it exists).
  static void ResetAsset(engine::ui::UIPackage* pkg);
  static void SetStringSource(const std::string& name, bool async, ActionBool action);
  static void UnloadAssets(engine::ui::UIPackage* pkg);

  // A loader's external picture: its missing bundles downloaded first, then the address loaded
  // as a texture; a texture that does not load puts the loader in its error state.
  static void LoadExternalPicture(engine::ui::UILoader* loader, const std::string& url);
  // Installs the toolkit hooks (address release, default loader, external pictures). Idempotent.
  static void Install();
  // Loads still waiting for their description (tests and the soft restart).
  static size_t pendingCount() { return pending().size(); }

 private:
  static engine::ui::UIPackage* Build(engine::Object* asset, const std::string& name, bool async);
  static std::map<std::string, std::vector<AddressableLoadAsync>>& pending();
};

}  // namespace Wexa::Brask
