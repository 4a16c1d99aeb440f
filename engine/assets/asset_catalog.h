#pragma once
// The addressable asset catalog: locators loaded from an install package's content catalog (or
// made from a plain source folder), an id transform applied to every location before use, load
// handles, and bundle files opened once and counted by the handles that use them.
//
// The install package is Application::streamingAssetsPath(); the runtime folder is its "aa"
// subfolder. Every file the catalog reads (runtime settings, content catalog, bundles, loose
// files) must, after the transform, lie under one of the trusted roots.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/async_operation.h"
#include "engine/assets/bundle_file.h"
#include "engine/assets/resource_location.h"
#include "engine/core/delegate.h"

namespace engine {

// (type, path): raised just before a bundle file is opened; type 0 for local files.
using ABLoadCB = Delegate<void(int32_t, const std::string&)>;

class AssetCatalog {
 public:
  static AssetCatalog& Get();

  // The runtime folder; streamingAssetsPath + "/aa" unless set.
  std::string runtimePath() const;
  const std::string& installRoot() const;
  void set_installRoot(std::string root) { installRoot_ = std::move(root); }

  // Applied to every location before its id is used; the identity when unset.
  std::function<std::string(const ResourceLocation&)> InternalIdTransformFunc;
  std::string TransformInternalId(const ResourceLocation& loc) const;
  // Folders the transformed ids must stay under; the install package when never set.
  void SetTrustedRoots(std::vector<std::string> roots) { trustedRoots_ = std::move(roots); }

  // Reads the runtime settings and the content catalog (or lists the source folder) on a later
  // frame. While a start has begun, a further start answers with the earlier one's outcome.
  AsyncOperationHandle InitializeAsync();
  bool hasStartedInitialization() const { return hasStartedInitialization_; }
  // The reason the last start failed; "" while none failed.
  const std::string& startError() const { return firstStartError_; }
  void updateStartedInitialization(bool initialized) { hasStartedInitialization_ = initialized; }

  const std::vector<std::shared_ptr<IResourceLocator>>& ResourceLocators() const { return locators_; }
  void AddResourceLocator(std::shared_ptr<IResourceLocator> l) { locators_.push_back(std::move(l)); }
  void ClearResourceLocators() { locators_.clear(); }
  // The first locator, in order, that has the key decides; nullptr when none has it.
  LocationPtr LocateFirst(const std::string& key, const TypeInfo& type) const;

  bool hasKey(const std::string& key) const;
  // Internal ids of the dependencies of the key's first location, as stored (not transformed).
  std::vector<std::string> getDependentABByKey(const std::string& key) const;

  AsyncOperationHandle LoadAssetAsync(const std::string& key, const TypeInfo& type);
  AsyncOperationHandle LoadAssetAsync(LocationPtr loc, const TypeInfo& type);
  // Already complete when it returns; a failure is a failed handle, never an exception.
  AsyncOperationHandle LoadAssetSync(const std::string& key, const TypeInfo& type);
  AsyncOperationHandle LoadAssetSync(LocationPtr loc, const TypeInfo& type);

  // Raised just before a local bundle file is opened.
  static MulticastDelegate<void(int32_t, const std::string&)> abLoadCB;

  // Diagnostics and tests.
  int openBundleCount() const { return static_cast<int>(bundles_.size()); }
  // Bundles whose table of contents is kept after their last user let go.
  int keptBundleCount() const { return static_cast<int>(recentlyClosed_.size()); }
  int bundleRefCount(const std::string& bundleKey) const;
  // Loads the catalog has provided (run), since the process started.
  int provideCount() const { return provideCount_; }
  static std::string InvalidKeyError(const std::string& key, const TypeInfo& type);

  // Forgets locators, open bundles and the start state (process restart in tests and tools).
  void ResetForTests();

 private:
  struct OpenBundle {
    std::shared_ptr<BundleFile> file;
    int refs = 0;
  };
  void RunInitialize(AsyncOperationState& st);
  void RunLoad(AsyncOperationState& st, const LocationPtr& loc, const TypeInfo& type);
  // The transformed path of a file location, refused when it leaves the trusted roots.
  bool ResolveFile(const ResourceLocation& loc, std::string& path, std::string* error) const;
  using Bundles = std::unordered_map<std::string, OpenBundle>;
  std::shared_ptr<BundleFile> AcquireBundle(const ResourceLocation& loc);
  void ReleaseBundle(const std::string& key);

  std::string installRoot_;
  std::vector<std::string> trustedRoots_;
  std::vector<std::shared_ptr<IResourceLocator>> locators_;
  Bundles bundles_;
  // Recently closed bundles by path, newest first: a bundle opened again soon after it was
  // closed keeps its parsed table, once its file is shown to be still the same (a removed or
  // replaced file is opened afresh). Kept as the open table's own entries, so reopening allocates
  // nothing. A new catalog start drops them. Bounded in bundles and in table entries.
  std::vector<Bundles::node_type> recentlyClosed_;
  size_t recentlyClosedEntries_ = 0;
  static constexpr size_t kKeptBundles = 16;
  static constexpr size_t kKeptEntries = size_t{1} << 20;
  int provideCount_ = 0;
  bool hasStartedInitialization_ = false;
  AsyncOperationStatus firstStartStatus_ = AsyncOperationStatus::None;
  std::string firstStartError_;
};

}  // namespace engine
