#pragma once
// Packages: the registry of loaded UI packages, their items, and object creation from items.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/package_description.h"
#include "engine/ui/ui_texture.h"

namespace engine::ui {

class UIPackage;
class UIObject;

class PackageItem : public std::enable_shared_from_this<PackageItem> {
 public:
  UIPackage* owner = nullptr;
  PackageItemType type = PackageItemType::Misc;
  std::string id, name;
  std::string file;  // the asset file name: the package's asset-name prefix, "_", the authored file
  int32_t width = 0, height = 0;
  Rect rect;
  std::shared_ptr<PackageItem> atlasItem;  // images, movie clips and bitmap fonts
  std::shared_ptr<ComponentDesc> component;
  std::shared_ptr<UITexture> texture;
  std::shared_ptr<UISound> audioClip;
  // The item after branch and high-resolution selection (this build has neither: itself).
  PackageItem* refItem() { return this; }
  // Bumped whenever the item's assets are given back, so a late load can tell.
  uint32_t assetGeneration = 0;
  bool loading = false;

  // For an image item whose texture was built: the atlas item it was cut from, retained once.
  std::shared_ptr<PackageItem> atlasRef;
  // Font items: the glyphs, and the font once loaded (it holds its atlas for good).
  std::shared_ptr<const BitmapFontDesc> fontDesc;
  std::shared_ptr<BaseFont> bitmapFont;

  int32_t refCount() const { return refCount_; }
  void retain() { ++refCount_; }
  // Never below 0. The last user gone, the item's own texture goes and the atlas loses a user;
  // an atlas without users gives its texture (and so its address) back.
  void release();

 private:
  int32_t refCount_ = 0;
};

// Loads an item's asset: (file name without extension, extension, wanted type, item). For the
// description itself the item is null and the loader answers the text asset; for atlases and
// sounds it fills the item's wrapper itself (now, or when an asynchronous load completes).
using LoadResource = std::function<Object*(const std::string& name, const std::string& extension,
                                           const TypeInfo& type, PackageItem* item)>;

// Owned by the registry; scripts hold packages weakly (removed, they read as destroyed).
class UIPackage : public std::enable_shared_from_this<UIPackage> {
 public:
  UIPackage() = default;
  UIPackage(const UIPackage&) = delete;
  UIPackage& operator=(const UIPackage&) = delete;
  ~UIPackage();

  // Builds a package from description bytes; registers it by id, name and the given name.
  // nullptr with `error` (naming the package and the JSON offset) when it does not parse; then
  // nothing is registered.
  static UIPackage* AddPackage(std::string_view description, const std::string& assetPath, LoadResource loader,
                               std::string* error = nullptr);
  // Loads the description "assetPath_fui.bytes" through the loader, then as above.
  static UIPackage* AddPackage(const std::string& assetPath, LoadResource loader, std::string* error = nullptr);
  // The loader scripts' AddPackage(name) uses; the framework sets it.
  static LoadResource defaultLoader;

  static UIPackage* GetById(const std::string& id);
  static UIPackage* GetByName(const std::string& name);
  static std::vector<UIPackage*> GetPackages();
  static void RemovePackage(const std::string& idOrName);
  static void RemoveAllPackages();

  // Objects from component items ("" when not found or not a component: nullptr).
  static std::shared_ptr<UIObject> CreateObject(const std::string& packageName, const std::string& resName);
  static std::shared_ptr<UIObject> CreateObjectFromURL(const std::string& url);
  std::shared_ptr<UIObject> CreateObject(const std::string& resName);
  std::shared_ptr<UIObject> CreateObjectFromItem(PackageItem* item);
  // "ui://" + package id + item id, or "ui://package/item".
  static PackageItem* GetItemByURL(const std::string& url);

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& assetPath() const { return assetPath_; }
  const std::string& assetNamePrefix() const { return assetPath_; }
  const std::vector<std::shared_ptr<PackageItem>>& items() const { return items_; }
  PackageItem* GetItem(const std::string& itemId) const;
  PackageItem* GetItemByName(const std::string& itemName) const;
  std::shared_ptr<PackageItem> ItemPtr(const PackageItem* item) const;

  // Loads what the item needs to be shown (its atlas texture, its sound).
  void GetItemAsset(PackageItem* item);
  // Asks the loader for the atlas again (a language switch); the loader picks the address.
  void LoadAtlasAgain(PackageItem* atlas);
  // Gives textures and sounds back; the package stays registered. `releaseSoundPaths` also
  // gives the sounds' addresses back.
  void UnloadAssets(bool releaseSoundPaths = true);
  const LoadResource& loader() const { return loader_; }

  // A resource bundle the package came from (none for packages loaded by address).
  std::shared_ptr<Object> resBundle;

 private:
  void Build(PackageDesc&& desc);
  void LoadBitmapFont(PackageItem* item);
  std::string id_, name_, assetPath_;
  LoadResource loader_;
  std::vector<std::shared_ptr<PackageItem>> items_;
  std::unordered_map<std::string, PackageItem*> byId_, byName_;
};

}  // namespace engine::ui
