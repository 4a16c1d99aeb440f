/*
 * Packs a source folder into the "aa" folder of the output: one bundle per group, a catalog that
 * maps addresses to bundles, and a settings file. PackInstallPackage sorts the files into bundles,
 * writes everything into a staging folder and as its last step lets MoveIntoPlace swap that folder
 * in. An error before the swap leaves the current "aa" as it was and removes the staging folder.
 */
#include "engine/assets/packer.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/assets/bundle_file.h"
#include "engine/assets/catalog_file.h"
#include "engine/assets/pack_manifest.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlatformFolder = "Android";

// Lies beside "aa" in the output folder, because rename cannot cross file systems.
constexpr const char* kStagingName = "aa.tmp";

bool WriteText(const fs::path& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushed before the check so that errors of buffered writes show up; a failed open leaves the
  // stream failed too, so one test covers both.
  out.flush();
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// Puts the finished `staging` folder in the place of `aa` in one rename. An older package is
// swapped out whole (it stays complete until that moment) and then removed; a kill at any point
// leaves the old package or the new one.
bool MoveIntoPlace(const fs::path& staging, const fs::path& aa, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot move the package into " + aa.string() + ": " + why;
    return false;
  };
  std::error_code ec;
  // Looks at the name itself without following it, so a link that leads nowhere still counts as
  // present.
  if (!fs::exists(fs::symlink_status(aa, ec))) {
    if (::rename(staging.c_str(), aa.c_str()) != 0) return fail(std::strerror(errno));
    return true;
  }
  // The exchange swaps the two names in one step; a plain rename cannot replace a folder that has
  // files in it.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, aa.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return fail(std::strerror(errno));
    // A file system without exchange: the shortest gap this allows.
    fs::path old = aa;
    old += ".old.tmp";
    fs::remove_all(old, ec);
    if (::rename(aa.c_str(), old.c_str()) != 0 || ::rename(staging.c_str(), aa.c_str()) != 0)
      return fail(std::strerror(errno));
    fs::remove_all(old, ec);
    return true;
  }
  fs::remove_all(staging, ec);  // now the old package
  return true;
}

// Compares whole path components, so /src/game2 is not inside /src/game, while a folder counts as
// inside itself. weakly_canonical also takes an output folder that does not exist yet.
bool IsInside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(inner, ec), b = fs::weakly_canonical(outer, ec);
  auto ai = a.begin(), bi = b.begin();
  // A trailing slash adds an empty last component, which ends the comparison.
  for (; bi != b.end() && !bi->empty(); ++ai, ++bi)
    if (ai == a.end() || *ai != *bi) return false;
  return true;
}

}  // namespace

// Different groups can get one file name: "UI Kit" and "ui_kit" both give "ui_kit.bundle".
// PackInstallPackage refuses such a pair.
std::string BundleFileNameOf(const std::string& group) {
  std::string s;
  for (unsigned char c : group) {
    c = static_cast<unsigned char>(std::tolower(c));
    s.push_back((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ? static_cast<char>(c) : '_');
  }
  return s + ".bundle";
}

bool PackInstallPackage(const std::string& sourceDir, const std::string& outDir, PackResult* result, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Otherwise the next pack would list its own output as source files.
  if (IsInside(outDir, sourceDir)) return fail("the output folder must not lie inside the source folder");
  std::vector<SourceFile> files;
  PackManifest manifest;
  std::string err;
  if (!ReadSourceFolder(sourceDir, files, manifest, &err)) return fail(err);

  // bundle file name -> its assets, both in sorted order.
  std::map<std::string, std::vector<const SourceFile*>> bundles;
  std::map<std::string, std::string> groupOfBundle;
  for (auto& f : files) {
    std::string group = manifest.GroupOf(f.relative);
    std::string name = BundleFileNameOf(group);
    // emplace keeps the first group seen for a file name; meeting the same group again is normal,
    // a different one is an error.
    auto [it, fresh] = groupOfBundle.emplace(name, group);
    if (!fresh && it->second != group)
      return fail("groups \"" + it->second + "\" and \"" + group + "\" both make the bundle " + name);
    // Points into `files`, which must not grow or be reordered from here on.
    bundles[name].push_back(&f);
  }

  // The package is built beside the current one and replaces it whole. A folder left by an
  // interrupted pack is thrown away first.
  fs::path aa = fs::path(outDir) / "aa";
  fs::path staging = fs::path(outDir) / kStagingName;
  fs::path platform = staging / kPlatformFolder;
  std::error_code ec;
  fs::remove_all(staging, ec);
  fs::path oldSwap = aa;
  oldSwap += ".old.tmp";
  fs::remove_all(oldSwap, ec);
  // Errors of the removals are dropped; what counts is whether the folder can be created.
  ec.clear();
  fs::create_directories(platform, ec);
  if (ec) return fail("cannot create " + platform.string() + ": " + ec.message());
  // Removes the staging folder on every early return below; clearing `dir` after the move turns it
  // off.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code e;
      if (!dir.empty()) fs::remove_all(dir, e);
    }
  } cleanup{staging};

  std::vector<CatalogEntry> entries;
  std::map<std::string, int> bundleIndex;
  PackResult res;
  for (auto& [name, assets] : bundles) {
    BundleWriter w;
    for (const SourceFile* f : assets) w.Add(f->relative, f->path);
    uint64_t bytes = 0;
    if (!w.Write((platform / name).string(), &err, &bytes)) return fail(err);
    res.bytes += bytes;
    // The position of the bundle's entry in the catalog, which asset entries use to name their
    // bundle. Bundles are therefore added first: with two of them, they are 0 and 1 and the assets
    // start at 2.
    bundleIndex[name] = static_cast<int>(entries.size());
    entries.push_back({BundleKeyOf(name), std::string(kRuntimePathToken) + "/" + kPlatformFolder + "/" + name,
                       ResourceType::Bundle, kBundleProvider, {}, {}});
    ++res.bundles;
  }
  for (auto& f : files) {
    std::string name = BundleFileNameOf(manifest.GroupOf(f.relative));
    entries.push_back({f.relative, f.relative, ResourceType::Asset, kBundledAssetProvider, {bundleIndex[name]},
                       manifest.LabelsOf(f.relative)});
    ++res.assets;
  }
  if (!WriteText(staging / "catalog.json", WriteContentCatalog("AddressablesMainContentCatalog", entries), &err))
    return fail(err);
  if (!WriteText(staging / "settings.json", WriteRuntimeSettings(std::string(kRuntimePathToken) + "/catalog.json"), &err))
    return fail(err);
  if (!MoveIntoPlace(staging, aa, &err)) return fail(err);
  cleanup.dir.clear();
  // Filled in only on success.
  if (result) *result = res;
  return true;
}

}  // namespace engine
