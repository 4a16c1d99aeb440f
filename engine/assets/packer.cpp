#include "engine/assets/packer.h"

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

bool WriteAtomically(const fs::path& path, const std::string& text, std::string* error) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + tmp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    if (error) *error = "cannot rename " + tmp.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool IsInside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(inner, ec), b = fs::weakly_canonical(outer, ec);
  auto ai = a.begin(), bi = b.begin();
  for (; bi != b.end() && !bi->empty(); ++ai, ++bi)
    if (ai == a.end() || *ai != *bi) return false;
  return true;
}

}  // namespace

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
  if (IsInside(outDir, sourceDir)) return fail("the output folder must not lie inside the source folder");
  std::vector<SourceFile> files;
  PackManifest manifest;
  std::string err;
  if (!ListSourceFiles(sourceDir, files, &err)) return fail(err);
  if (!manifest.Load(sourceDir, &err)) return fail(err);

  // bundle file name -> its assets, both in sorted order.
  std::map<std::string, std::vector<const SourceFile*>> bundles;
  std::map<std::string, std::string> groupOfBundle;
  for (auto& f : files) {
    std::string group = manifest.GroupOf(f.relative);
    std::string name = BundleFileNameOf(group);
    auto [it, fresh] = groupOfBundle.emplace(name, group);
    if (!fresh && it->second != group)
      return fail("groups \"" + it->second + "\" and \"" + group + "\" both make the bundle " + name);
    bundles[name].push_back(&f);
  }

  fs::path aa = fs::path(outDir) / "aa";
  fs::path platform = aa / kPlatformFolder;
  std::error_code ec;
  fs::create_directories(platform, ec);
  if (ec) return fail("cannot create " + platform.string() + ": " + ec.message());

  std::vector<CatalogEntry> entries;
  std::map<std::string, int> bundleIndex;
  PackResult res;
  for (auto& [name, assets] : bundles) {
    BundleWriter w;
    for (const SourceFile* f : assets) {
      w.Add(f->relative, f->path);
      res.bytes += f->size;
    }
    if (!w.Write((platform / name).string(), &err)) return fail(err);
    bundleIndex[name] = static_cast<int>(entries.size());
    entries.push_back({name, std::string(kRuntimePathToken) + "/" + kPlatformFolder + "/" + name, ResourceType::Bundle,
                       kBundleProvider, {}, {}});
    ++res.bundles;
  }
  // Bundles left from an earlier pack of other input would be read by nothing: remove them.
  for (auto& e : fs::directory_iterator(platform, ec))
    if (e.path().extension() == ".bundle" && !bundles.count(e.path().filename().string())) fs::remove(e.path(), ec);

  for (auto& f : files) {
    std::string name = BundleFileNameOf(manifest.GroupOf(f.relative));
    entries.push_back({f.relative, f.relative, ResourceType::Asset, kBundledAssetProvider, {bundleIndex[name]},
                       manifest.LabelsOf(f.relative)});
    ++res.assets;
  }
  if (!WriteAtomically(aa / "catalog.json", WriteContentCatalog("AddressablesMainContentCatalog", entries), &err))
    return fail(err);
  if (!WriteAtomically(aa / "settings.json", WriteRuntimeSettings(std::string(kRuntimePathToken) + "/catalog.json"), &err))
    return fail(err);
  if (result) *result = res;
  return true;
}

}  // namespace engine
