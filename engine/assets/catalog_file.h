#pragma once
// The files of an install package's catalog, under "aa/":
//
// "settings.json" (runtime settings):
//   {"version": 1, "catalog": "{RuntimePath}/catalog.json"}
//
// "catalog.json" (content catalog): locators in order, each a list of locations.
//   {"version": 2,
//    "locators": [{"id": "main",
//                  "locations": [
//                    {"key": "bundle://ui.bundle", "id": "{RuntimePath}/Android/ui.bundle",
//                     "type": "bundle", "provider": "bundle"},
//                    {"key": "UI/a.png", "id": "UI/a.png", "type": "asset",
//                     "provider": "bundled-asset", "deps": [0], "labels": ["ui"]}]}]}
//
// "{RuntimePath}" in an id stands for the catalog's runtime folder. "deps" are indexes of
// earlier locations of the same locator, in load order; a location is found by its key and by
// each of its labels. Bundle locations are keyed "bundle://" + the bundle's file name: the empty
// segment between the slashes is one no listed address has, so a bundle never shadows an asset
// ("data.bundle" at the root stays an asset). Version 1 keyed bundles by their bare file name; its
// bundle keys are read into the new form.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/resource_location.h"

namespace engine {

inline constexpr const char* kRuntimePathToken = "{RuntimePath}";
inline constexpr int kContentCatalogVersion = 2;
inline constexpr std::string_view kBundleKeyPrefix = "bundle://";

std::string BundleKeyOf(const std::string& bundleFileName);
bool IsBundleKey(std::string_view key);

// Both parsers check the text fully; false with the reason in `error`.
bool ParseRuntimeSettings(std::string_view json, const std::string& runtimePath, std::string& catalogId, std::string* error);
bool ParseContentCatalog(std::string_view json, const std::string& runtimePath,
                         std::vector<std::shared_ptr<ResourceLocationMap>>& out, std::string* error);

// One location as the packer writes it.
struct CatalogEntry {
  std::string key, id;
  ResourceType type = ResourceType::Asset;
  std::string provider;
  std::vector<int> deps;
  std::vector<std::string> labels;
};
std::string WriteRuntimeSettings(const std::string& catalogId);
std::string WriteContentCatalog(const std::string& locatorId, const std::vector<CatalogEntry>& entries);

}  // namespace engine
