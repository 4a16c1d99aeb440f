#pragma once
// One loader per address: owns the catalog's load handle of that address and counts the
// references callers hold.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/assets/async_operation.h"
#include "engine/core/object.h"

namespace Wexa::Brask {

enum class AssetLoaderStatus : int32_t { NONE = 0, LOADED = 1, LOADING = 2, DISPOSED = 3 };

class AssetLoader : public std::enable_shared_from_this<AssetLoader> {
 public:
  // Gets the result already taken as the asked type (nullptr when it is not one).
  using Completion = std::function<void(engine::Object*)>;

  explicit AssetLoader(std::string address) : _assetName(std::move(address)) {}

  AssetLoaderStatus loaderStatus() const { return _loaderStatus; }
  uint32_t RefCount() const { return _refCount; }
  uint32_t size() const { return _size; }
  engine::Object* asset() const { return _opHandle.Result(); }
  std::shared_ptr<engine::Object> assetShared() const { return _opHandle.ResultShared(); }
  bool isOld() const { return _loaderStatus == AssetLoaderStatus::LOADED || _loaderStatus == AssetLoaderStatus::LOADING; }
  bool prefab() const { return isPrefab; }
  const std::string& assetName() const { return _assetName; }
  const engine::AsyncOperationHandle& opHandle() const { return _opHandle; }

  void LoadAssetAsync(const engine::TypeInfo& type, Completion completion);
  engine::Object* LoadAssetSync(const engine::TypeInfo& type);
  void Release(uint32_t count);
  void DestroyAsset();
  void Reuse() { _loaderStatus = AssetLoaderStatus::LOADED; }
  // Back in use after being parked, by the state of its handle: succeeded gives LOADED, still
  // running LOADING, failed or invalid NONE (the next request loads anew).
  void Revive();

  // `obj` when it is of `type`, else nullptr.
  static engine::Object* AsType(engine::Object* obj, const engine::TypeInfo& type) {
    return obj && obj->GetType().IsA(type) ? obj : nullptr;
  }

 private:
  void Attach(const engine::TypeInfo& type, Completion completion);
  void StartLoad(engine::AsyncOperationHandle h);
  void calcAssetSize() {}  // sizes are not measured

  AssetLoaderStatus _loaderStatus = AssetLoaderStatus::NONE;
  engine::AsyncOperationHandle _opHandle;
  std::string _assetName;
  uint32_t _refCount = 0;
  uint32_t _size = 0;
  bool isPrefab = false;
  // Bumped whenever every reference is given back: completions of callers from before then
  // are not called.
  uint64_t generation_ = 0;
};

}  // namespace Wexa::Brask
