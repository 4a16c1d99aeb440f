#pragma once
// The one entry point for loading, instantiating, preloading and releasing assets by address.
// It holds no state: loads go to the loader table, queries to the catalog.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brask/assets/asset_loader_manager.h"
#include "brask/assets/ui_package_host.h"
#include "brask/core/delegates.h"
#include "brask/core/singleton.h"
#include "engine/assets/texture.h"
#include "engine/core/game_object.h"

namespace Wexa::Brask {

using ActionSprite = engine::Delegate<void(engine::Sprite*)>;

class AssetManager : public Singleton<AssetManager> {
 public:
  // Loads
  void LoadAssetAsync(const std::string& address, ActionObject completion);
  template <class T>
  void LoadAssetAsync(const std::string& address, engine::Delegate<void(T*)> completion) {
    AssetLoaderManager::Instance().LoadAssetAsync<T>(address, [completion](T* t) {
      if (completion) completion(t);
    });
  }
  engine::Object* LoadAssetSync(const std::string& address);
  template <class T>
  T* LoadAssetSync(const std::string& address) {
    return AssetLoaderManager::Instance().LoadAssetSync<T>(address);
  }
  template <class T>
  std::vector<T*> LoadAssetsSync(const std::vector<std::string>& addresses) {
    return AssetLoaderManager::Instance().LoadAssetsSync<T>(addresses);
  }
  engine::Sprite* LoadSpriteSync(const std::string& address);
  void LoadSpriteAsync(const std::string& address, ActionSprite completion);
  engine::GameObject* InstantiateSync(const std::string& address);
  void InstantiateAsync(const std::string& address, ActionObject completion);

  // Preloads
  void PreloadAsset(const std::string& address, Action completion);
  void PreloadAssets(const std::vector<std::string>& addresses, Action completion);
  void PreloadAssets(const std::string& label, Action completion);
  void PreloadUIPackages(const std::vector<std::string>& packageNames, bool async, ActionInt progress);
  void PreloadShaderVariants();

  // Queries
  bool IsKeyExists(const std::string& address);
  std::vector<std::string> getDependentABByKey(const std::string& address);
  static int32_t GetUsedPssMemory();

  // Release and clearing
  void ReleaseAsset(const std::string& address, uint32_t count);
  void FreeGameObject(engine::GameObject* go);
  void ClearUnUsedAssets();
  std::shared_ptr<engine::Object> ClearSingleAsset(const std::string& address);
  void CheckResource();

  // Life cycle (the framework's, not the scripts')
  void Initialize(Action completion);
  // The singleton's own first-use hook stays callable beside it.
  using Singleton<AssetManager>::Initialize;
  void Reset();

  // The UI layer registers itself here; PreloadUIPackages needs it.
  static void SetUIPackageHost(std::shared_ptr<IUIPackageHost> host);
};

}  // namespace Wexa::Brask
