/*
 * Turns an asset key into a decoded object and keeps the bundles it is read from open by reference
 * count. Initialization fills an ordered list of locators, from a packed catalog or from a plain
 * source folder; a load then looks the key up there, acquires the location's bundle dependencies,
 * reads the bytes and decodes them. Settings, catalog, bundle and loose asset files go through
 * ResolveFile, which applies the id transform and checks the folder. A bundle that loses its last
 * reference moves from the open table to a bounded list of kept bundles, where the next acquire
 * can take it back.
 */
#include "engine/assets/asset_catalog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/assets/asset_kinds.h"
#include "engine/assets/catalog_file.h"
#include "engine/assets/pack_manifest.h"
#include "engine/core/application.h"
#include "engine/core/log.h"

namespace engine {

namespace fs = std::filesystem;

MulticastDelegate<void(int32_t, const std::string&)> AssetCatalog::abLoadCB;

namespace {

// 256 MiB, the limit for the settings file and for the catalog file.
constexpr uint64_t kMaxCatalogFileSize = uint64_t{256} << 20;

bool ReadWholeFile(const std::string& path, uint64_t cap, std::vector<uint8_t>& out, std::string* error) {
  std::error_code ec;
  uint64_t size = fs::file_size(path, ec);
  if (ec) {
    if (error) *error = "cannot read " + path + ": " + ec.message();
    return false;
  }
  // The size is checked before the buffer is resized, so an oversized file fails without a large
  // allocation.
  if (size > cap) {
    if (error) *error = "file too large: " + path;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out.resize(static_cast<size_t>(size));
  // An empty file skips the read and succeeds with an empty buffer.
  if (!in || (size && !in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size)))) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  return true;
}

// An absolute path without empty, "." or ".." segments is already in normal form.
bool IsPlainAbsolute(const std::string& p) {
  if (p.empty() || p[0] != '/') return false;
  // Common case first, slash to slash: no segment that is empty or begins with a dot.
  const char* const end = p.data() + p.size();
  bool plain = true;
  for (const char* q = p.data(); q && plain; q = static_cast<const char*>(std::memchr(q + 1, '/', end - q - 1)))
    plain = q + 1 == end || (q[1] != '/' && q[1] != '.');
  if (plain) return true;
  // The exact pass, for paths the quick one turned down. A segment such as ".cache" begins with a
  // dot but is neither "." nor "..", so "/data/.cache/x" is still plain. One trailing slash is
  // accepted too, and Normal strips it.
  for (size_t i = 1, start = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    const size_t len = i - start;
    if ((len == 0 && i < p.size()) || (len == 1 && p[start] == '.') || (len == 2 && p[start] == '.' && p[start + 1] == '.'))
      return false;
    start = i + 1;
  }
  return true;
}

// The normal form of `p`: a view of `p` itself in the common case, else built in `storage`.
std::string_view Normal(const std::string& p, std::string& storage) {
  // The returned view points into `p` or `storage`, so both must outlive it unchanged. That is why
  // ResolveFile keeps separate storage for the path and for the roots.
  std::string_view s = p;
  if (!IsPlainAbsolute(p)) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(p), ec);
    storage = (ec ? fs::path(p) : abs).lexically_normal().generic_string();
    s = storage;
  }
  while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
  return s;
}

}  // namespace

AssetCatalog& AssetCatalog::Get() {
  static AssetCatalog c;
  return c;
}

const std::string& AssetCatalog::installRoot() const {
  return installRoot_.empty() ? Application::streamingAssetsPath() : installRoot_;
}

std::string AssetCatalog::runtimePath() const { return installRoot() + "/aa"; }

std::string AssetCatalog::TransformInternalId(const ResourceLocation& loc) const {
  return InternalIdTransformFunc ? InternalIdTransformFunc(loc) : loc.internalId;
}

bool AssetCatalog::ResolveFile(const ResourceLocation& loc, std::string& path, std::string* error) const {
  // `path` is filled before the check and stays filled on failure, which lets AcquireBundle name
  // it in its log.
  path = TransformInternalId(loc);
  std::string pathStorage, rootStorage;
  const std::string_view norm = Normal(path, pathStorage);
  auto under = [&](const std::string& root) {
    const std::string_view nr = Normal(root, rootStorage);
    // The character after the prefix must be a slash, or a sibling folder would match: with root
    // "/data/aa", the path "/data/aab/x" has 'b' there and is refused, while "/data/aa/x" passes.
    // The root "/" already ends in its slash and is accepted separately.
    return !nr.empty() && (norm == nr || (norm.size() > nr.size() && norm.compare(0, nr.size(), nr) == 0 &&
                                          (norm[nr.size()] == '/' || nr == "/")));
  };
  // The install root is used only while the list of roots is empty; once the list has entries, the
  // install root must be among them to be accepted.
  if (trustedRoots_.empty() ? under(installRoot()) : std::any_of(trustedRoots_.begin(), trustedRoots_.end(), under))
    return true;
  if (error)
    *error = "location \"" + loc.primaryKey + "\" resolves to \"" + path +
             "\", outside the install package and the upgrade and packet folders";
  return false;
}

LocationPtr AssetCatalog::LocateFirst(const std::string& key, const TypeInfo& type) const {
  // Locators are asked in the order they were added, and the first match wins. For a
  // ResourceLocationMap the lookup goes by key alone and ignores `type`; a wrong type shows up
  // only at decoding.
  for (auto& l : locators_) {
    if (auto* map = dynamic_cast<const ResourceLocationMap*>(l.get())) {
      if (const LocationPtr* p = map->First(key)) return *p;
      continue;
    }
    std::vector<LocationPtr> found;
    if (l->Locate(key, type, found) && !found.empty()) return found.front();
  }
  return nullptr;
}

bool AssetCatalog::hasKey(const std::string& key) const { return LocateFirst(key, Object::StaticType()) != nullptr; }

std::vector<std::string> AssetCatalog::getDependentABByKey(const std::string& key) const {
  std::vector<std::string> out;
  if (LocationPtr loc = LocateFirst(key, Object::StaticType()))
    for (auto& d : loc->dependencies) out.push_back(d->internalId);
  return out;
}

std::string AssetCatalog::InvalidKeyError(const std::string& key, const TypeInfo& type) {
  return "InvalidKeyException: No Location found for Key=" + key + ", Type=" + type.fullName();
}

int AssetCatalog::bundleRefCount(const std::string& bundleKey) const {
  auto it = bundles_.find(bundleKey);
  // Counts open bundles only: one that waits in the kept list answers 0.
  return it == bundles_.end() ? 0 : it->second.refs;
}

void AssetCatalog::ResetForTests() {
  locators_.clear();
  // Entries go regardless of their counts. A handle released after this finds no entry in
  // ReleaseBundle, which then does nothing.
  bundles_.clear();
  recentlyClosed_.clear();
  recentlyClosedEntries_ = 0;
  hasStartedInitialization_ = false;
  firstStartStatus_ = AsyncOperationStatus::None;
  firstStartError_.clear();
  trustedRoots_.clear();
  installRoot_.clear();
  InternalIdTransformFunc = nullptr;
  abLoadCB.Clear();
}

// --- start-up ----------------------------------------------------------------------------------

AsyncOperationHandle AssetCatalog::InitializeAsync() {
  // The catalog is read once. Later calls get a handle that repeats the stored outcome, so a
  // failed start stays failed until the flag is reset.
  if (hasStartedInitialization_) {
    return AsyncOperationHandle::Start("InitializationOperation", [this](AsyncOperationState& st) {
      if (firstStartStatus_ == AsyncOperationStatus::Succeeded) st.Succeed(nullptr);
      else st.Fail(firstStartError_.empty() ? "the earlier catalog start failed" : firstStartError_);
    });
  }
  hasStartedInitialization_ = true;
  firstStartStatus_ = AsyncOperationStatus::None;
  firstStartError_.clear();
  return AsyncOperationHandle::Start("InitializationOperation", [this](AsyncOperationState& st) {
    RunInitialize(st);
    // The outcome is copied out of the operation's state because later calls answer from these
    // fields, not from the first handle.
    firstStartStatus_ = st.status;
    firstStartError_ = st.error;
  });
}

void AssetCatalog::RunInitialize(AsyncOperationState& st) {
  // The kept bundles are dropped so that a fresh start opens its bundle files anew.
  recentlyClosed_.clear();
  recentlyClosedEntries_ = 0;
  const std::string runtime = runtimePath();
  ResourceLocation settings{runtime + "/settings.json", "AddressablesRuntimeSettings", ResourceType::RuntimeSettings,
                            kJsonProvider, {}};
  std::string path, err;
  if (!ResolveFile(settings, path, &err)) return st.Fail(err);
  std::error_code ec;
  // The presence of settings.json chooses the mode: with it the packed catalog is read, without it
  // the install root is listed as loose files.
  if (!fs::is_regular_file(path, ec)) {
    // No packed catalog: a plain source folder, every file an asset at its relative path.
    std::string root = installRoot();
    if (!fs::is_directory(root, ec)) return st.Fail("install package not found: " + root);
    std::vector<SourceFile> files;
    PackManifest manifest;
    if (!ReadSourceFolder(root, files, manifest, &err)) return st.Fail(err);
    auto map = std::make_shared<ResourceLocationMap>("SourceFolder");
    for (auto& f : files) {
      auto loc = std::make_shared<ResourceLocation>();
      loc->primaryKey = f.relative;
      loc->internalId = root + "/" + f.relative;
      loc->resourceType = ResourceType::Asset;
      loc->providerId = kFileProvider;
      map->Add(loc->primaryKey, loc);
      // Each label leads to the same location object as the file's own path, so several files can
      // stand under one label.
      for (auto& label : manifest.LabelsOf(f.relative)) map->Add(label, loc);
      map->AddLocation(loc);
    }
    locators_.push_back(std::move(map));
    return st.Succeed(nullptr);
  }
  std::vector<uint8_t> bytes;
  std::string catalogId;
  if (!ReadWholeFile(path, kMaxCatalogFileSize, bytes, &err)) return st.Fail(err);
  if (!ParseRuntimeSettings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), runtime,
                            catalogId, &err))
    return st.Fail(path + ": " + err);
  ResourceLocation catalog{catalogId, "AddressablesMainContentCatalog", ResourceType::ContentCatalog, kJsonProvider, {}};
  if (!ResolveFile(catalog, path, &err)) return st.Fail(err);
  if (!ReadWholeFile(path, kMaxCatalogFileSize, bytes, &err)) return st.Fail(err);
  std::vector<std::shared_ptr<ResourceLocationMap>> maps;
  if (!ParseContentCatalog(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), runtime, maps,
                           &err))
    return st.Fail(path + ": " + err);
  // The maps join the locators only after the whole catalog has parsed, so a failed parse leaves
  // the list as it was.
  for (auto& m : maps) locators_.push_back(std::move(m));
  st.Succeed(nullptr);
}

// --- bundles -----------------------------------------------------------------------------------

std::shared_ptr<BundleFile> AssetCatalog::AcquireBundle(const ResourceLocation& loc) {
  auto it = bundles_.find(loc.primaryKey);
  if (it != bundles_.end()) {
    // Already open: only the count goes up, and neither the path check nor the bundle-loaded
    // callback runs again.
    ++it->second.refs;
    return it->second.file;
  }
  std::string path, err;
  if (!ResolveFile(loc, path, &err)) {
    Debug::LogError(err);
    Debug::LogError("the bundle failed " + path);
    return nullptr;
  }
  if (!abLoadCB.empty()) {
    try {
      // The callback runs before the kept list is searched, so it also hears of bundles that are
      // reopened from there. A standard exception from it is logged and the load goes on.
      abLoadCB(0, path);
    } catch (const std::exception& e) {
      Debug::LogException(std::string("bundle-loaded callback failed: ") + e.what());
    }
  }
  // The bundle-loaded callback may have opened the same bundle meanwhile: then that one is used.
  auto hold = [&](Bundles::iterator open) {
    ++open->second.refs;
    return open->second.file;
  };
  for (auto kept = recentlyClosed_.begin(); kept != recentlyClosed_.end(); ++kept) {
    const BundleFile& f = *kept->mapped().file;
    // Kept bundles are matched by resolved path and not by key, since the id transform decides
    // which file a key stands for.
    if (f.path() != path) continue;
    // Subtracted before the check because the entry leaves the kept list either way: reused when
    // the file is still current, erased and opened again when it is not.
    recentlyClosedEntries_ -= f.entryCount();
    if (!f.StillCurrent()) {
      recentlyClosed_.erase(kept);
      break;
    }
    // The kept entry goes back into the open table as it is: no allocation.
    Bundles::node_type node = std::move(*kept);
    recentlyClosed_.erase(kept);
    // The kept entry may have been stored under another key with the same path, so it is renamed
    // before it goes back into the table.
    node.key() = loc.primaryKey;
    return hold(bundles_.insert(std::move(node)).position);
  }
  std::shared_ptr<BundleFile> file = BundleFile::Open(path, &err);
  if (!file) {
    Debug::LogError(err);
    Debug::LogError("the bundle failed " + path);
    return nullptr;
  }
  // The new entry starts at 0 and `hold` makes it 1. If the key is already in the table,
  // try_emplace leaves that entry alone and `hold` counts on it.
  return hold(bundles_.try_emplace(loc.primaryKey, OpenBundle{std::move(file), 0}).first);
}

void AssetCatalog::ReleaseBundle(const std::string& key) {
  auto it = bundles_.find(key);
  if (it == bundles_.end()) return;
  if (--it->second.refs > 0) return;
  Bundles::node_type node = bundles_.extract(it);
  recentlyClosedEntries_ += node.mapped().file->entryCount();
  // The newest goes to the front, so the trimming below takes the longest-kept bundles from the
  // back.
  recentlyClosed_.insert(recentlyClosed_.begin(), std::move(node));
  // Both the number of bundles and the sum of their entries are bounded. A single bundle with more
  // entries than kKeptEntries pushes out all the others and then goes itself.
  while (!recentlyClosed_.empty() &&
         (recentlyClosed_.size() > kKeptBundles || recentlyClosedEntries_ > kKeptEntries)) {
    recentlyClosedEntries_ -= recentlyClosed_.back().mapped().file->entryCount();
    recentlyClosed_.pop_back();
  }
}

// --- loads -------------------------------------------------------------------------------------

void AssetCatalog::RunLoad(AsyncOperationState& st, const LocationPtr& loc, const TypeInfo& type) {
  ++provideCount_;
  if (st.location != loc) st.location = loc;
  const auto& deps = loc->dependencies;
  // The indices are stored in ascending order, which lets `fail` walk them side by side with the
  // dependencies.
  std::vector<size_t> missed;         // dependencies not held, in order; empty (no allocation) normally
  std::shared_ptr<BundleFile> first;  // the bundle a bundled asset is read from
  for (size_t i = 0; i < deps.size(); ++i) {
    const ResourceLocation& dep = *deps[i];
    if (dep.resourceType != ResourceType::Bundle || dep.providerId != kBundleProvider) {
      missed.push_back(i);
      Debug::LogError("dependency \"" + dep.primaryKey + "\" of \"" + loc->primaryKey + "\" is not a bundle");
      continue;
    }
    auto f = AcquireBundle(dep);
    if (!f) {
      // The loop goes on after a miss, so one failed load logs every dependency that is
      // unavailable.
      missed.push_back(i);
      continue;
    }
    // A bundled asset is read from its first dependency, so the order of the dependencies matters;
    // the others are only held open.
    if (!first) first = std::move(f);
  }
  // The handle keeps its bundles open until it is released; it only lives on with every one held.
  // The state holds the location, so a plain pointer to it stays valid (and fits the function).
  st.onRelease = [this, l = loc.get()] {
    for (auto& d : l->dependencies) ReleaseBundle(d->primaryKey);
  };
  // Gives back just the bundles that were acquired. With three dependencies and missed = {1},
  // indices 0 and 2 are released and 1 is skipped.
  auto fail = [&](std::string why) {
    for (size_t i = 0, m = 0; i < deps.size(); ++i) {
      if (m < missed.size() && missed[m] == i) ++m;
      else ReleaseBundle(deps[i]->primaryKey);
    }
    // Cleared because the bundles have just been given back; releasing the failed handle would
    // otherwise lower their counts a second time.
    st.onRelease = nullptr;
    st.Fail(std::move(why));
  };
  if (!missed.empty()) return fail("Unable to load dependent bundle from location " + loc->internalId);

  std::vector<uint8_t> bytes;
  std::string err;
  if (loc->providerId == kBundledAssetProvider) {
    // Reached when the location lists no dependencies: nothing was missed, yet there is no bundle
    // to read from.
    if (!first) return fail("Unable to load dependent bundle from location " + loc->internalId);
    if (!first->Read(loc->internalId, bytes, &err)) return fail(err);
  } else if (loc->providerId == kFileProvider || loc->providerId == kJsonProvider) {
    std::string path;
    if (!ResolveFile(*loc, path, &err)) return fail(err);
    if (!ReadWholeFile(path, uint64_t{4} << 30, bytes, &err)) return fail(err);
  } else {
    return fail("no provider \"" + loc->providerId + "\" for location " + loc->internalId);
  }
  auto obj = AssetKindRegistry::Decode(loc->primaryKey, std::move(bytes), type, &err);
  // When the decoder gives no reason, a general message with the key is used, so the failure has a
  // text.
  if (!obj) return fail(err.empty() ? "cannot load " + loc->primaryKey : err);
  st.Succeed(std::move(obj));
}

AsyncOperationHandle AssetCatalog::LoadAssetAsync(const std::string& key, const TypeInfo& type) {
  LocationPtr loc = LocateFirst(key, type);
  if (!loc) {
    std::string err = InvalidKeyError(key, type);
    // An unknown key still gives a handle, which fails with the message, so callers handle it like
    // other load errors.
    return AsyncOperationHandle::Start("LoadAssetAsync " + key, [err](AsyncOperationState& st) { st.Fail(err); });
  }
  return LoadAssetAsync(std::move(loc), type);
}

AsyncOperationHandle AssetCatalog::LoadAssetAsync(LocationPtr loc, const TypeInfo& type) {
  // The type is kept by address until the operation runs, so the TypeInfo must live at least that
  // long.
  const TypeInfo* t = &type;
  return AsyncOperationHandle::Start("LoadAssetAsync " + loc->primaryKey,
                                     [this, loc, t](AsyncOperationState& st) { RunLoad(st, loc, *t); });
}

AsyncOperationHandle AssetCatalog::LoadAssetSync(const std::string& key, const TypeInfo& type) {
  LocationPtr loc = LocateFirst(key, type);
  if (!loc) {
    std::string err = InvalidKeyError(key, type);
    return AsyncOperationHandle::RunNow("LoadAssetSync " + key, [err](AsyncOperationState& st) { st.Fail(err); });
  }
  return LoadAssetSync(std::move(loc), type);
}

AsyncOperationHandle AssetCatalog::LoadAssetSync(LocationPtr loc, const TypeInfo& type) {
  // The location is handed to the operation's state and read back from there, so RunLoad finds it
  // already set.
  return AsyncOperationHandle::RunNow("LoadAssetSync", std::move(loc),
                                      [this, &type](AsyncOperationState& st) { RunLoad(st, st.location, type); });
}

}  // namespace engine
