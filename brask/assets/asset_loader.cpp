/*
 * Serves requests for one address from a single load handle: a first request starts a catalog
 * operation, and later ones join it while it runs or read its result. The status goes from NONE to
 * LOADING, then to LOADED, or back to NONE on failure. When the count reaches zero the status
 * becomes DISPOSED but the handle stays, so Revive can take the asset back without a new load;
 * DestroyAsset lets the handle go. generation_ ties a pending completion to the period of use in
 * which it was requested.
 */
#include "brask/assets/asset_loader.h"

#include "engine/assets/asset_catalog.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

// Why a load gave nothing: the operation's error, or an asset of another type than asked.
std::string FailureReason(const engine::AsyncOperationHandle& h, const engine::TypeInfo& type) {
  if (h.Status() == engine::AsyncOperationStatus::Succeeded && h.Result())
    return "the asset is a " + h.Result()->GetType().fullName() + ", not a " + type.fullName();
  if (!h.OperationException().empty()) return h.OperationException();
  return h.IsValid() ? "the load gave no asset" : "the load was released";
}

}  // namespace

void AssetLoader::StartLoad(engine::AsyncOperationHandle h) {
  engine::AsyncOperationHandle old = _opHandle;
  _opHandle = std::move(h);
  old.Release();  // a failed earlier load still holds what it acquired
}

// The weak pointer keeps a running operation from holding the loader alive, and needs a loader
// owned by a shared_ptr. `type` is captured by address, so it must outlive the operation.
void AssetLoader::Attach(const engine::TypeInfo& type, Completion completion) {
  std::weak_ptr<AssetLoader> weak = weak_from_this();
  uint64_t gen = generation_;
  const engine::TypeInfo* t = &type;
  _opHandle.AddCompleted([weak, gen, t, completion = std::move(completion)](const engine::AsyncOperationHandle& h) {
    auto self = weak.lock();
    if (!self) return;
    // The status alone is not enough: a load requested at generation 0, released (now 1) and
    // revived is LOADING again, yet the first caller has given its reference back and must not be
    // called.
    if (self->_loaderStatus == AssetLoaderStatus::DISPOSED || gen != self->generation_) {
      engine::Debug::Log(self->_assetName + " assetLoader is disposed.");
      return;
    }
    if (h.Status() != engine::AsyncOperationStatus::Succeeded) {
      // Set before the completion runs, so a completion that asks again starts a new load. The
      // failed request still counts as a reference.
      self->_loaderStatus = AssetLoaderStatus::NONE;
      // Taken before the completion, which may clear the name or replace the handle.
      std::string name = self->_assetName, reason = FailureReason(h, *t);
      if (completion) completion(nullptr);
      engine::Debug::LogError("LoadAssetAsync " + name + " fail.");
      engine::Debug::LogError(reason);
      return;
    }
    self->_loaderStatus = AssetLoaderStatus::LOADED;
    engine::Object* r = AsType(h.Result(), *t);
    self->calcAssetSize();
    if (completion) completion(r);
  });
}

void AssetLoader::LoadAssetAsync(const engine::TypeInfo& type, Completion completion) {
  ++_refCount;
  switch (_loaderStatus) {
    case AssetLoaderStatus::LOADING:
      Attach(type, std::move(completion));
      break;
    case AssetLoaderStatus::LOADED:
      if (completion) completion(AsType(_opHandle.Result(), type));
      break;
    case AssetLoaderStatus::NONE:
    case AssetLoaderStatus::DISPOSED:
      _loaderStatus = AssetLoaderStatus::LOADING;
      StartLoad(engine::AssetCatalog::Get().LoadAssetAsync(_assetName, type));
      Attach(type, std::move(completion));
      break;
  }
}

engine::Object* AssetLoader::LoadAssetSync(const engine::TypeInfo& type) {
  ++_refCount;
  if (_loaderStatus == AssetLoaderStatus::LOADED) return AsType(_opHandle.Result(), type);
  if (_loaderStatus == AssetLoaderStatus::NONE || _loaderStatus == AssetLoaderStatus::DISPOSED) {
    _loaderStatus = AssetLoaderStatus::LOADING;
    StartLoad(engine::AssetCatalog::Get().LoadAssetSync(_assetName, type));
  }
  // Also a running asynchronous load: finish it now (its waiting completions run first).
  if (_opHandle.IsValid() && !_opHandle.IsDone()) _opHandle.WaitForCompletion();
  bool succeeded = _opHandle.Status() == engine::AsyncOperationStatus::Succeeded;
  engine::Object* r = succeeded ? AsType(_opHandle.Result(), type) : nullptr;
  if (r) {
    calcAssetSize();
  } else {
    engine::Debug::LogError("LoadAssetSync " + _assetName + " fail");
    engine::Debug::LogError(FailureReason(_opHandle, type));
  }
  // An asset of another type than asked stays loaded for the callers that hold it.
  _loaderStatus = succeeded ? AssetLoaderStatus::LOADED : AssetLoaderStatus::NONE;
  return r;
}

// With 3 references, a count of 2 leaves 1, while a count of 3 or more ends at zero; the unsigned
// count cannot wrap. The handle is kept for Revive.
void AssetLoader::Release(uint32_t count) {
  if (count < _refCount) {
    _refCount -= count;
    return;
  }
  _refCount = 0;
  _loaderStatus = AssetLoaderStatus::DISPOSED;
  ++generation_;
}

void AssetLoader::DestroyAsset() {
  _opHandle.Release();
  _assetName.clear();
  _refCount = 0;
  _size = 0;
  isPrefab = false;
  _loaderStatus = AssetLoaderStatus::DISPOSED;
  ++generation_;
}

// Rebuilds just the status. The count stays at the zero Release left, and completions from before
// the release stay silent.
void AssetLoader::Revive() {
  if (_opHandle.IsValid() && _opHandle.IsDone() && _opHandle.Status() == engine::AsyncOperationStatus::Succeeded)
    _loaderStatus = AssetLoaderStatus::LOADED;
  else if (_opHandle.IsValid() && !_opHandle.IsDone())
    _loaderStatus = AssetLoaderStatus::LOADING;
  else
    _loaderStatus = AssetLoaderStatus::NONE;
}

}  // namespace Wexa::Brask
