#pragma once
// The loader table: one reference-counted loader per address in use, and the released loaders
// parked in a least-recently-used cache until unused assets are cleared.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "brask/assets/asset_loader.h"
#include "brask/assets/lru_cache.h"
#include "brask/core/singleton.h"

namespace Wexa::Brask {

class AssetLoaderManager : public Singleton<AssetLoaderManager> {
 public:
  void Initialize(bool again) override;

  std::shared_ptr<AssetLoader> GetLoader(const std::string& address);
  bool HasLoader(const std::string& address) const { return _assetLoaders.count(address) != 0; }

  void LoadAssetAsync(const std::string& address, const engine::TypeInfo& type, AssetLoader::Completion completion);
  engine::Object* LoadAssetSync(const std::string& address, const engine::TypeInfo& type);
  template <class T>
  void LoadAssetAsync(const std::string& address, std::function<void(T*)> completion) {
    LoadAssetAsync(address, T::StaticType(), [completion = std::move(completion)](engine::Object* o) {
      if (completion) completion(static_cast<T*>(o));
    });
  }
  template <class T>
  T* LoadAssetSync(const std::string& address) {
    return static_cast<T*>(LoadAssetSync(address, T::StaticType()));
  }
  template <class T>
  std::vector<T*> LoadAssetsSync(const std::vector<std::string>& addresses) {
    std::vector<T*> out;
    out.reserve(addresses.size());
    for (auto& a : addresses) out.push_back(LoadAssetSync<T>(a));
    return out;
  }

  void ReleaseAsset(const std::string& address, uint32_t count);
  void ClearUnUsedAssets();
  // The parked loader's asset, which stays valid while the caller holds it; nullptr when the
  // address is not parked.
  std::shared_ptr<engine::Object> ClearSingleAsset(const std::string& address);
  void CheckResource();
  void AutoCheckResource();
  void AutoClearOneAsset();
  void CheckUnusedAssets();
  std::string RecordLoaders() const;
  void ResetResEnv();

  // Asked for when many template loaders were evicted; the engine has nothing to unload yet.
  std::function<void()> unloadUnusedAssets;

  const std::unordered_map<std::string, std::shared_ptr<AssetLoader>>& loadersInUse() const { return _assetLoaders; }
  LRUCache<std::shared_ptr<AssetLoader>>& parkedLoaders() { return _unUsedAssetLoaders; }
  uint32_t totalMem() const { return _totalMem; }
  uint32_t unUsedMem() const { return _unUsedMem; }

  uint32_t thresholdMem = 471859200;
  uint32_t highThresholdMem = 629145600;
  uint32_t stableMem = 314572800;

 private:
  void CheckWith(uint32_t threshold);

  std::unordered_map<std::string, std::shared_ptr<AssetLoader>> _assetLoaders;
  LRUCache<std::shared_ptr<AssetLoader>> _unUsedAssetLoaders;
  uint32_t _totalMem = 0;
  uint32_t _unUsedMem = 0;
  uint32_t _unloadPrefabCount = 0;
};

}  // namespace Wexa::Brask
