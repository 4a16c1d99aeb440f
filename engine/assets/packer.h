#pragma once
// Builds an install package from a source folder: OUT/aa/settings.json, OUT/aa/catalog.json and
// the bundles under OUT/aa/Android/. The same input gives the same bytes: files are taken in
// address order and nothing time-dependent is written. Files are streamed into their bundles.
// The new "aa" folder is built beside the old one ("aa.tmp") and takes its place in one rename,
// so an interrupted pack leaves the old package or the new one; the next pack removes what an
// interrupted one left.
#include <cstdint>
#include <string>

namespace engine {

struct PackResult {
  int assets = 0;
  int bundles = 0;
  uint64_t bytes = 0;  // asset bytes packed
};

// False with the reason in `error`.
bool PackInstallPackage(const std::string& sourceDir, const std::string& outDir, PackResult* result, std::string* error);

// The bundle file name of a group: lower case, characters outside [a-z0-9_-] turned into "_".
std::string BundleFileNameOf(const std::string& group);

}  // namespace engine
