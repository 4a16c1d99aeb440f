/*
 * Keeps a loader per address in one of two places: the table of loaders in use, or the cache of
 * released ones. A load takes its loader through GetLoader, which brings a parked one back before
 * it makes a new one; ReleaseAsset parks a loader once its last reference is returned. _totalMem
 * covers both places and _unUsedMem the parked part, so moving a loader between them changes just
 * the second. Loads that were not already running or done end with a check of these totals.
 */
#include "brask/assets/asset_loader_manager.h"

namespace Wexa::Brask {

void AssetLoaderManager::Initialize(bool) {
  _assetLoaders.clear();
  _unUsedAssetLoaders.Clear();
  _totalMem = _unUsedMem = 0;
  thresholdMem = 471859200;
  highThresholdMem = 629145600;
  // The limits keep the order stableMem, thresholdMem, highThresholdMem, so a check that passes
  // either threshold has room to shrink down to stableMem.
  stableMem = 314572800;
  _unloadPrefabCount = 0;
}

// Adds no reference; the load call that follows does. The slot is inserted empty and filled
// through a reference.
std::shared_ptr<AssetLoader> AssetLoaderManager::GetLoader(const std::string& address) {
  auto [it, added] = _assetLoaders.try_emplace(address);
  if (!added) return it->second;
  std::shared_ptr<AssetLoader>& loader = it->second;
  if (_unUsedAssetLoaders.TryGetValue(address, loader)) {
    _unUsedAssetLoaders.Remove(address);
    loader->Revive();
    // Clamped because the totals are unsigned: taking 30 from 10 gives 0 instead of wrapping.
    _unUsedMem -= std::min(_unUsedMem, loader->size());
  } else {
    try {
      loader = std::make_shared<AssetLoader>(address);
    } catch (...) {
      // An empty slot left behind would be handed out as a null loader by the next call.
      _assetLoaders.erase(it);
      throw;
    }
  }
  return loader;
}

void AssetLoaderManager::LoadAssetAsync(const std::string& address, const engine::TypeInfo& type,
                                        AssetLoader::Completion completion) {
  auto loader = GetLoader(address);
  // A loader already loaded or loading had its size added by the request that started it, so it is
  // not added again.
  if (loader->isOld()) {
    loader->LoadAssetAsync(type, std::move(completion));
    return;
  }
  std::weak_ptr<AssetLoader> weak = loader;
  loader->LoadAssetAsync(type, [this, weak, completion = std::move(completion)](engine::Object* r) {
    if (auto l = weak.lock()) _totalMem += l->size();
    if (completion) completion(r);
    AutoCheckResource();
  });
}

engine::Object* AssetLoaderManager::LoadAssetSync(const std::string& address, const engine::TypeInfo& type) {
  // Held by value: completions run inside the load may release this address and drop it from the
  // table.
  std::shared_ptr<AssetLoader> loader = GetLoader(address);
  bool old = loader->isOld();
  engine::Object* r = loader->LoadAssetSync(type);
  if (!old) {
    _totalMem += loader->size();
    AutoCheckResource();
  }
  return r;
}

void AssetLoaderManager::ReleaseAsset(const std::string& address, uint32_t count) {
  auto it = _assetLoaders.find(address);
  if (it == _assetLoaders.end()) return;
  if (count < it->second->RefCount()) {
    it->second->Release(count);
    return;
  }
  auto loader = std::move(it->second);
  _assetLoaders.erase(it);
  loader->Release(count);
  _unUsedMem += loader->size();
  _unUsedAssetLoaders.Set(address, std::move(loader));
}

void AssetLoaderManager::ClearUnUsedAssets() {
  for (auto& [key, node] : _unUsedAssetLoaders.GetDict()) {
    AssetLoader& l = *node.Value;
    _totalMem -= std::min(_totalMem, l.size());
    _unUsedMem -= std::min(_unUsedMem, l.size());
    l.DestroyAsset();
  }
  _unUsedAssetLoaders.Clear();
}

std::shared_ptr<engine::Object> AssetLoaderManager::ClearSingleAsset(const std::string& address) {
  std::shared_ptr<AssetLoader> l;
  if (!_unUsedAssetLoaders.TryGetValue(address, l)) return nullptr;
  // Taken before DestroyAsset releases the handle, so the returned pointer keeps the asset alive.
  std::shared_ptr<engine::Object> asset = l->assetShared();
  _totalMem -= std::min(_totalMem, l->size());
  _unUsedMem -= std::min(_unUsedMem, l->size());
  l->DestroyAsset();
  _unUsedAssetLoaders.Remove(address);
  return asset;
}

void AssetLoaderManager::CheckResource() { CheckWith(thresholdMem); }
void AssetLoaderManager::AutoCheckResource() { CheckWith(highThresholdMem); }

void AssetLoaderManager::CheckWith(uint32_t threshold) {
  if (_totalMem <= threshold || _unUsedMem == 0) return;
  // With a threshold of 450, stableMem 300, a total of 500 and five parked loaders of 50, four
  // evictions would bring the total to 300 and leave one parked.
  if (_totalMem > stableMem)
    while (_totalMem > stableMem && _unUsedMem != 0) AutoClearOneAsset();
  CheckUnusedAssets();
}

void AssetLoaderManager::AutoClearOneAsset() {
  std::shared_ptr<AssetLoader> l = _unUsedAssetLoaders.PopTail();
  if (!l) {
    // An empty cache forces the sum to zero, which ends the loop in CheckWith even if the sums
    // have drifted.
    _unUsedMem = 0;
    return;
  }
  _totalMem -= std::min(_totalMem, l->size());
  _unUsedMem -= std::min(_unUsedMem, l->size());
  // Read before DestroyAsset, which clears the flag.
  if (l->prefab()) ++_unloadPrefabCount;
  l->DestroyAsset();
}

void AssetLoaderManager::CheckUnusedAssets() {
  if (_unloadPrefabCount <= 100) return;
  if (unloadUnusedAssets) unloadUnusedAssets();
  _unloadPrefabCount = 0;
}

std::string AssetLoaderManager::RecordLoaders() const {
  std::string out;
  for (auto& [address, l] : _assetLoaders) out += address + "\n";
  return out;
}

void AssetLoaderManager::ResetResEnv() {
  // Moved out first, so the table is already empty while the loaders are destroyed.
  auto inUse = std::move(_assetLoaders);
  _assetLoaders.clear();
  for (auto& [address, l] : inUse) l->DestroyAsset();
  ClearUnUsedAssets();
}

}  // namespace Wexa::Brask
