/*
 * Loads UI packages and their atlases, sounds and translations through the asset manager, by
 * address. AddPackageEx loads a description, after that of a companion package where one applies,
 * and Build registers it with a loader callback that ends in LoadAtlas, which fills the package
 * item in place. The language names are read when an atlas address is built, so switching them
 * alone leaves loaded atlases as they are. A loaded asset's reference is either given back here or
 * left to the wrapper that records its address.
 */
#include "brask/ui/ui_package_loading.h"

#include <exception>

#include "brask/assets/asset_manager.h"
#include "brask/assets/asset_packet_manager.h"
#include "brask/log/lua_exception.h"
#include "engine/assets/text_asset.h"
#include "engine/core/log.h"
#include "engine/core/scope_guard.h"
#include "engine/ui/go_wrapper.h"
#include "engine/ui/translation_source.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

namespace Wexa::Brask {

using engine::ui::PackageItem;
using engine::ui::UIPackage;
using engine::ui::UITexture;

namespace {

AssetManager& Assets() { return AssetManager::Instance(); }

// The search resumes behind the inserted text, so a replacement that contains the pattern, such as
// "ui" to "ui2", cannot loop forever. An empty pattern would match everywhere and is refused.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Puts a loaded atlas texture into the item's wrapper; every address the wrapper took is given
// back exactly once, a missing texture's reference at once.
void ApplyTexture(PackageItem* item, engine::Texture2D* tex, const std::string& address, bool async) {
  if (!tex) {
    Assets().ReleaseAsset(address, 1);
    return;
  }
  // An existing wrapper is refilled instead of replaced, so shared pointers to it stay valid.
  if (item->texture) {
    item->texture->Unload();  // gives the previous address back
    item->texture->Reload(tex, nullptr,
                          async ? engine::Vector2{static_cast<float>(item->width), static_cast<float>(item->height)} : engine::Vector2{});
  } else {
    // The ratio of real to declared size: a 1024 wide texture for an item declared 2048 wide gives
    // 0.5. A declared size of zero falls back to 1 and avoids the division.
    const float sx = item->width > 0 ? static_cast<float>(tex->width()) / static_cast<float>(item->width) : 1;
    const float sy = item->height > 0 ? static_cast<float>(tex->height()) / static_cast<float>(item->height) : 1;
    item->texture = std::make_shared<UITexture>(tex, engine::Vector2{sx, sy});
    if (async) item->texture->destroyMethod = engine::ui::DestroyMethod::None;
  }
  item->texture->texPath = address;
}

// Every path returns null: the asset reaches the item through ApplyTexture or the sound callback,
// never through the return value.
engine::Object* LoadAtlas(const std::string& name, const std::string& extension, PackageItem* item, bool async) {
  if (!item) return nullptr;
  if (extension == ".mp3") {
    // Sounds load asynchronously in both forms; a late clip for an unloaded item goes back at once.
    const std::string address = name + extension;
    // The weak pointer detects an item destroyed during the load, and the generation one that
    // still exists but has moved on since the request. Both are captured now and compared when the
    // clip arrives.
    std::weak_ptr<PackageItem> weak = item->weak_from_this();
    const uint32_t generation = item->assetGeneration;
    item->loading = true;
    Assets().LoadAssetAsync<engine::Object>(address, engine::Delegate<void(engine::Object*)>([weak, generation, address](engine::Object* clip) {
      auto it = weak.lock();
      if (!clip || !it || !it->owner || it->assetGeneration != generation) {
        Assets().ReleaseAsset(address, 1);
        return;
      }
      it->loading = false;
      if (it->audioClip) it->audioClip->Reload(clip);
      else it->audioClip = std::make_shared<engine::ui::UISound>(clip);
      it->audioClip->clipPath = address;
      it->audioClip->destroyMethod = engine::ui::DestroyMethod::None;
    }));
    return nullptr;
  }
  const std::string packageName = item->owner ? item->owner->assetPath() : "";
  std::string address = UIPackageLoading::AtlasAddress(packageName, name + extension);
  const std::string variant = UIPackageLoading::VariantAddress(packageName, name + extension);
  // The language variant is taken only if its key exists, so an atlas without a translated form
  // keeps the default address.
  if (!variant.empty() && Assets().IsKeyExists(variant)) {
    address = variant;
    engine::Debug::Log(std::string("<color=yellow>[") + (async ? "LoadAtlasAsync" : "LoadAtlasSync") + "] " + address + "</color>");
  }
  if (!async) {
    ApplyTexture(item, Assets().LoadAssetSync<engine::Texture2D>(address), address, false);
    return nullptr;
  }
  std::weak_ptr<PackageItem> weak = item->weak_from_this();
  const uint32_t generation = item->assetGeneration;
  item->loading = true;
  Assets().LoadAssetAsync<engine::Texture2D>(address, engine::Delegate<void(engine::Texture2D*)>([weak, generation, address](engine::Texture2D* tex) {
    auto it = weak.lock();
    // A null texture is not tested here because ApplyTexture gives its reference back; the loading
    // flag is cleared in that case too.
    if (!it || !it->owner || it->assetGeneration != generation) {
      Assets().ReleaseAsset(address, 1);
      return;
    }
    it->loading = false;
    ApplyTexture(it.get(), tex, address, true);
  }));
  return nullptr;
}

}  // namespace

// Callbacks waiting for asynchronous loads, by package path. An entry appears with the first
// request and is removed when the description arrives, so its presence means a load is under way.
std::map<std::string, std::vector<AddressableLoadAsync>>& UIPackageLoading::pending() {
  static std::map<std::string, std::vector<AddressableLoadAsync>> p;
  return p;
}

std::string UIPackageLoading::DescriptionAddress(const std::string& p) { return "FGUI/" + p + "/" + p + "_fui.bytes"; }

// "shop-main" and "shop" both give "shop-com". A leading dash does not count as a separator, and
// "shop-com" gives itself, which AddPackageEx uses to stop a package from being its own companion.
std::string UIPackageLoading::CompanionName(const std::string& p) {
  const size_t dash = p.find('-');
  return (dash != std::string::npos && dash > 0 ? p.substr(0, dash) : p) + "-com";
}

std::string UIPackageLoading::AtlasAddress(const std::string& packageName, const std::string& file) {
  return "FGUI/" + packageName + "/" + file;
}

// Empty means there is no variant: a name is unset, both are equal, or the package does not start
// with the default name. With default "ui-en" and language "ui-fr", package "ui-en" and file
// "ui-en_a.png" give "FGUI/ui-fr/ui-fr_a.png".
std::string UIPackageLoading::VariantAddress(const std::string& packageName, const std::string& file) {
  if (s_langPackName.empty() || s_defaultPackName.empty() || s_langPackName == s_defaultPackName ||
      packageName.rfind(s_defaultPackName, 0) != 0)
    return "";
  return "FGUI/" + ReplaceAll(packageName, s_defaultPackName, s_langPackName) + "/" +
         ReplaceAll(file, s_defaultPackName, s_langPackName);
}

engine::Object* UIPackageLoading::LoadAtlasSync(const std::string& name, const std::string& extension, const engine::TypeInfo&,
                                                PackageItem* item) {
  return LoadAtlas(name, extension, item, false);
}

engine::Object* UIPackageLoading::LoadAtlasAsync(const std::string& name, const std::string& extension, const engine::TypeInfo&,
                                                 PackageItem* item) {
  return LoadAtlas(name, extension, item, true);
}

// A null asset or one that is not text gives null. The view borrows the asset's bytes, so callers
// release the description only after this returns.
UIPackage* UIPackageLoading::Build(engine::Object* asset, const std::string& name, bool async) {
  auto* text = dynamic_cast<engine::TextAsset*>(asset);
  if (!text) return nullptr;
  std::string_view json(reinterpret_cast<const char*>(text->bytes.data()), text->bytes.size());
  return UIPackage::AddPackage(json, name, async ? &UIPackageLoading::LoadAtlasAsync : &UIPackageLoading::LoadAtlasSync);
}

void UIPackageLoading::AddPackageEx(const std::string& assetPath, bool async, AddressableLoadAsync dele) {
  Install();
  // A registered package is reported at once, before this function returns, even for an
  // asynchronous request.
  if (UIPackage* p = UIPackage::GetByName(assetPath)) {
    if (dele) dele(assetPath, p);
    return;
  }
  // A second asynchronous request while the first is loading shares it.
  if (async) {
    auto it = pending().find(assetPath);
    if (it != pending().end()) {
      it->second.push_back(std::move(dele));
      return;
    }
  }
  std::string companion;
  if (autoLoadCommonPackage) {
    companion = CompanionName(assetPath);
    if (companion == assetPath || !Assets().IsKeyExists(DescriptionAddress(companion))) companion.clear();
  }
  const std::string address = DescriptionAddress(assetPath);
  if (!async) {
    // The companion is registered before the main package, and the inner scope gives its
    // description back before the main load starts.
    if (!companion.empty() && !UIPackage::GetByName(companion)) {
      const std::string comAddress = DescriptionAddress(companion);
      const engine::ScopeExit give([&] { Assets().ReleaseAsset(comAddress, 1); });
      Build(Assets().LoadAssetSync<engine::TextAsset>(comAddress), companion, false);
    }
    // The description's reference goes back also when the callback raises.
    const engine::ScopeExit give([&] { Assets().ReleaseAsset(address, 1); });
    UIPackage* pkg = Build(Assets().LoadAssetSync<engine::TextAsset>(address), assetPath, false);
    if (dele) dele(assetPath, pkg);
    return;
  }
  // Queued before the load starts, so the callback finds its waiters whenever it runs and later
  // requests can join them.
  pending()[assetPath].push_back(std::move(dele));
  // Captures by value, because it may run after this function has returned.
  auto loadMain = [assetPath, address] {
    Assets().LoadAssetAsync<engine::TextAsset>(address, engine::Delegate<void(engine::TextAsset*)>([assetPath, address](engine::TextAsset* t) {
      // A synchronous load may have registered it meanwhile.
      const engine::ScopeExit give([&] { Assets().ReleaseAsset(address, 1); });
      // The list is moved out and its entry erased before any callback runs, so a callback that
      // requests the same path again cannot alter the vector being walked.
      auto waiting = std::move(pending()[assetPath]);
      pending().erase(assetPath);
      UIPackage* pkg = UIPackage::GetByName(assetPath);
      if (!pkg) pkg = Build(t, assetPath, true);
      // Every waiter is called, whichever raises; the first error goes on once all were told.
      std::exception_ptr first;
      for (auto& cb : waiting) {
        if (!cb) continue;
        try {
          cb(assetPath, pkg);
        } catch (...) {
          if (!first) first = std::current_exception();
        }
      }
      if (first) std::rethrow_exception(first);
    }));
  };
  if (!companion.empty() && !UIPackage::GetByName(companion)) {
    const std::string comAddress = DescriptionAddress(companion);
    Assets().LoadAssetAsync<engine::TextAsset>(comAddress, engine::Delegate<void(engine::TextAsset*)>([companion, comAddress, loadMain](engine::TextAsset* t) {
      {
        const engine::ScopeExit give([&] { Assets().ReleaseAsset(comAddress, 1); });
        // Checked again because another request may have registered the companion during the load.
        // A companion that fails to build does not hold up the main package.
        if (!UIPackage::GetByName(companion)) Build(t, companion, true);
      }
      loadMain();
    }));
  } else {
    loadMain();
  }
}

// Stores the name only; atlases loaded from now on use it, while those already loaded wait for
// ApplyLanguageChange.
void UIPackageLoading::SwitchLanguage(const std::string& packName) {
  engine::Debug::Log("<color=yellow>[SwitchLanguage] FGUI/" + packName + "/</color>");
  s_langPackName = packName;
}

void UIPackageLoading::SetDefaultPack(const std::string& defaultPack) {
  engine::Debug::Log("<color=yellow>[SetDefaultPack] FGUI/" + defaultPack + "/</color>");
  s_defaultPackName = defaultPack;
}

void UIPackageLoading::ApplyLanguageChange() {
  if (s_defaultPackName.empty()) return;
  // Resets just the package registered under exactly the default name, although VariantAddress
  // accepts any package starting with it.
  if (UIPackage* p = UIPackage::GetByName(s_defaultPackName)) ResetAsset(p);
}

void UIPackageLoading::ResetAsset(UIPackage* pkg) {
  if (!pkg) return;
  for (auto& item : pkg->items()) {
    // Atlases that hold no texture are skipped: their address is worked out when they are first
    // loaded, with the language set by then.
    if (item->type != engine::ui::PackageItemType::Atlas || !item->texture || !item->texture->holdsTexture()) continue;
    item->texture->Unload();
    pkg->LoadAtlasAgain(item.get());
  }
}

void UIPackageLoading::SetStringSource(const std::string& name, bool async, ActionBool action) {
  auto apply = [name, action](engine::TextAsset* t) {
    // The reference goes back on every path, also when the text is not XML.
    struct Give {
      // Refers to the lambda's own copy of the name, which outlives this guard. The release comes
      // after the action has run, since the guard is destroyed last.
      const std::string& n;
      ~Give() { Assets().ReleaseAsset(n, 1); }
    } give{name};
    if (!t) {
      if (action) action(false);
      return;
    }
    engine::ui::TranslationSource::LoadFromXML(t->text());
    if (action) action(true);
  };
  if (async) Assets().LoadAssetAsync<engine::TextAsset>(name, engine::Delegate<void(engine::TextAsset*)>(apply));
  else apply(Assets().LoadAssetSync<engine::TextAsset>(name));
}

void UIPackageLoading::UnloadAssets(UIPackage* pkg) {
  if (!pkg) return;
  pkg->UnloadAssets(true);
  if (unloadBundleByFGUI) pkg->resBundle.reset();
}

void UIPackageLoading::LoadExternalPicture(engine::ui::UILoader* loader, const std::string& url) {
  // Missing bundles are fetched first; the loader tries again once they are there, unless it
  // was disposed or shows another address by then.
  AssetPacketManager& packets = AssetPacketManager::Instance();
  if (!packets.hasResDownloaded(url)) {
    // The download may outlast the loader, so the callback holds a handle and the address by
    // value, never the raw pointer.
    engine::Handle<engine::Object> weak(static_cast<engine::Object*>(loader));
    packets.downloadRes(url, ActionBool([weak, url](bool ok) {
      auto* l = static_cast<engine::ui::UILoader*>(weak.get());
      if (ok && l && l->url() == url) LoadExternalPicture(l, url);
    }));
    return;
  }
  engine::Texture2D* tex = Assets().LoadAssetSync<engine::Texture2D>(url);
  if (!tex) {
    // A failed load still counts as a reference, as in ApplyTexture, so it is given back before
    // the error state is set.
    Assets().ReleaseAsset(url, 1);
    loader->SetErrorState();
    return;
  }
  auto wrapper = std::make_shared<UITexture>(tex);
  // On success the reference is kept, and the wrapper records the address it belongs to.
  wrapper->texPath = url;
  wrapper->destroyMethod = engine::ui::DestroyMethod::None;
  loader->SetExternalTexture(wrapper);
}

// The hooks are static, so they are set once for the whole process; later calls return at once,
// which lets AddPackageEx call this each time.
void UIPackageLoading::Install() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::ui::AssetHooks::releaseAsset = [](const std::string& address, uint32_t count) {
    Assets().ReleaseAsset(address, count);
  };
  // Wrapped objects came from the asset manager's instantiation: it takes them back.
  engine::ui::GoWrapper::freeGameObject = [](engine::GameObject* go) { Assets().FreeGameObject(go); };
  engine::ui::UITimers::exceptionReporter = [](const std::string& name, const std::string& msg, const std::string& stack) {
    LuaException::ReportExcetionHost(name, msg, stack);
  };
  engine::ui::UILoader::externalLoader = &LoadExternalPicture;
}

}  // namespace Wexa::Brask
