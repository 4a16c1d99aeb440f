/*
 * Converts resource types to and from their catalog text, and answers keys from the map that Add
 * fills.
 */
#include "engine/assets/resource_location.h"

namespace engine {

const char* ResourceTypeName(ResourceType t) {
  switch (t) {
    case ResourceType::Asset: return "asset";
    case ResourceType::Bundle: return "bundle";
    case ResourceType::RuntimeSettings: return "settings";
    case ResourceType::ContentCatalog: return "catalog";
  }
  return "asset";
}

// Compares against ResourceTypeName, so both directions share one spelling; a new type has to join
// this list as well. Unknown text leaves out untouched.
bool ParseResourceType(const std::string& s, ResourceType& out) {
  for (ResourceType t : {ResourceType::Asset, ResourceType::Bundle, ResourceType::RuntimeSettings, ResourceType::ContentCatalog})
    if (s == ResourceTypeName(t)) {
      out = t;
      return true;
    }
  return false;
}

bool ResourceLocationMap::Locate(const std::string& key, const TypeInfo&, std::vector<LocationPtr>& out) const {
  auto it = map_.find(key);
  if (it == map_.end() || it->second.empty()) return false;
  // Appends, so locations the caller has already collected stay in front.
  out.insert(out.end(), it->second.begin(), it->second.end());
  return true;
}

// The pointer refers into the map's own vector, so a later Add for the same key can invalidate it.
const LocationPtr* ResourceLocationMap::First(const std::string& key) const {
  auto it = map_.find(key);
  return it == map_.end() || it->second.empty() ? nullptr : &it->second.front();
}

}  // namespace engine
