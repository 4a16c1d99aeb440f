#pragma once
// Locations of the catalog: what a key resolves to, where its bytes come from and which bundles
// must be open first; locators answer keys (addresses and labels) with locations.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"

namespace engine {

enum class ResourceType { Asset, Bundle, RuntimeSettings, ContentCatalog };

// Text forms in the catalog file: "asset", "bundle", "settings", "catalog".
const char* ResourceTypeName(ResourceType t);
bool ParseResourceType(const std::string& s, ResourceType& out);

// Provider ids: how a location's bytes are produced.
inline constexpr const char* kBundleProvider = "bundle";              // a bundle file on disk
inline constexpr const char* kBundledAssetProvider = "bundled-asset"; // an entry of the first dependency bundle
inline constexpr const char* kFileProvider = "file";                  // a loose file on disk
inline constexpr const char* kJsonProvider = "json";                  // settings and catalog files

struct ResourceLocation {
  std::string internalId;  // file path for bundles and loose files, entry name for bundled assets
  std::string primaryKey;  // the address
  ResourceType resourceType = ResourceType::Asset;
  std::string providerId;
  std::vector<std::shared_ptr<const ResourceLocation>> dependencies;  // in load order
  bool HasDependencies() const { return !dependencies.empty(); }
};
using LocationPtr = std::shared_ptr<const ResourceLocation>;

class IResourceLocator {
 public:
  virtual ~IResourceLocator() = default;
  virtual const std::string& LocatorId() const = 0;
  // Appends the locations of `key` for `type` to `out`; false when it has none.
  virtual bool Locate(const std::string& key, const TypeInfo& type, std::vector<LocationPtr>& out) const = 0;
};

// Keys (addresses and labels) mapped to locations, in the order they were added.
class ResourceLocationMap : public IResourceLocator {
 public:
  explicit ResourceLocationMap(std::string id) : id_(std::move(id)) {}
  const std::string& LocatorId() const override { return id_; }
  bool Locate(const std::string& key, const TypeInfo& type, std::vector<LocationPtr>& out) const override;
  // The first location of `key`, nullptr when none: the fast path of single-asset loads.
  const LocationPtr* First(const std::string& key) const;
  void Add(const std::string& key, LocationPtr loc) { map_[key].push_back(std::move(loc)); }
  size_t keyCount() const { return map_.size(); }
  const std::vector<LocationPtr>& locations() const { return all_; }
  void AddLocation(LocationPtr loc) { all_.push_back(std::move(loc)); }

 private:
  std::string id_;
  std::unordered_map<std::string, std::vector<LocationPtr>> map_;
  std::vector<LocationPtr> all_;
};

}  // namespace engine
