/*
 * Picks which copy on disk the catalog reads for bundles, settings and catalog files, and starts
 * the catalog at launch. Initialize prepares the folders, hooks TransformId into the catalog and
 * then starts the StartUp coroutine, which waits for the catalog and calls the stored completion.
 * The hook has to be set before StartUp runs, so that the catalog's own start-up files can also
 * come from the upgrade or packet folder.
 */
#include "brask/assets/asset_system.h"

#include <chrono>
#include <cmath>
#include <filesystem>

#include "brask/assets/asset_packet_manager.h"
#include "brask/assets/asset_update_manager.h"
#include "brask/assets/transfer_file.h"
#include "brask/assets/lua_asset.h"
#include "brask/core/file_util.h"
#include "brask/core/local_storage.h"
#include "engine/assets/asset_catalog.h"
#include "engine/core/application.h"
#include "engine/timeline/timeline_json.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  // An empty pattern matches at every position, so the loop below would keep inserting.
  if (from.empty()) return s;
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // expanded again.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// With the error_code overload a failed lookup gives false instead of throwing; a directory gives
// false too.
bool IsFile(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

// A steady clock ignores wall-clock changes; only differences between two readings have meaning.
std::function<double()> AssetSystem::steadySeconds = [] {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
};

std::string AssetSystem::FolderPath(const char* folder) { return engine::Application::persistentDataPath() + "/" + folder; }

std::string AssetSystem::TransformId(const engine::ResourceLocation& location) {
  using engine::ResourceType;
  if (location.resourceType != ResourceType::Bundle && location.resourceType != ResourceType::RuntimeSettings &&
      location.resourceType != ResourceType::ContentCatalog)
    return location.internalId;
  const std::string runtime = engine::AssetCatalog::Get().runtimePath();
  // With runtime path "/r/aa", the id "/r/aa/x.bundle" becomes "/aa/x.bundle" under the upgrade
  // folder. That folder is tested first, so its copy wins over one in the packet folder.
  std::string upgrade = ReplaceAll(location.internalId, runtime, FolderPath(UPGRADE_FOLDER) + "/aa");
  if (IsFile(upgrade)) return upgrade;
  std::string packet = ReplaceAll(location.internalId, runtime, FolderPath(PACKET_FOLDER) + "/aa");
  if (IsFile(packet)) return packet;
  return location.internalId;
}

std::string AssetSystem::InternalIdTransformFunc(const engine::ResourceLocation& location) { return TransformId(location); }

void AssetSystem::Initialize(Action completion) {
  _completeFunc = std::move(completion);
  // Before the catalog reads a file: temporaries left by a quit before their rename go (once
  // per launch: at a soft restart older transfers may still be writing theirs), and an install
  // that did not finish is finished or undone.
  static std::string sweptFor;
  if (sweptFor != engine::Application::persistentDataPath()) {
    sweptFor = engine::Application::persistentDataPath();
    for (const char* folder : {DOWNLOAD_FOLDER, PACKET_DOWNLOAD_FOLDER, PACKET_FOLDER}) SweepTransferTemps(FolderPath(folder));
  }
  AssetUpdateManager::FinishPendingInstall();
  RegisterLuaAssetKind();
  engine::RegisterTimelineAssetKind();
  auto& catalog = engine::AssetCatalog::Get();
  catalog.InternalIdTransformFunc = &AssetSystem::TransformId;
  catalog.SetTrustedRoots({catalog.installRoot(), FolderPath(UPGRADE_FOLDER), FolderPath(PACKET_FOLDER)});
  StartCoroutine(StartUp());
}

engine::Routine AssetSystem::StartUp() {
  const double started = steadySeconds();
  engine::AsyncOperationHandle h = engine::AssetCatalog::Get().InitializeAsync();
  while (h.IsValid() && !h.IsDone()) co_await engine::NextFrame{};
  // Validity comes first, because the wait also ends when the handle turns invalid.
  if (!h.IsValid()) {
    engine::Debug::LogWarning("AssetManager: Is Not Valid.");
  } else if (h.Status() == engine::AsyncOperationStatus::Succeeded) {
    engine::Debug::Log("AssetManager: Initialize Done.");
  } else {
    engine::Debug::LogWarning("AssetManager: Initialize Failed.");
    engine::Debug::LogWarning("AssetManager: " + h.OperationException());
  }
  h.Release();
  // Rounds to whole milliseconds: 1.2346 s is logged as 1235 ms.
  auto ms = static_cast<long long>(std::llround((steadySeconds() - started) * 1000.0));
  engine::Debug::Log("AssetManager: Initialize cost " + std::to_string(ms) + " ms");
  // Runs after success, failure and an invalid handle alike, so the call itself does not tell the
  // caller that the catalog is usable.
  if (_completeFunc) _completeFunc();
}

void AssetSystem::clearUpgradeFolder() {
  FileUtil::EmptyFolder(FolderPath(DOWNLOAD_FOLDER));
  FileUtil::EmptyFolder(FolderPath(UPGRADE_FOLDER));
  clearPacketFolder();
}

void AssetSystem::clearPacketFolder() {
  FileUtil::EmptyFolder(FolderPath(PACKET_DOWNLOAD_FOLDER));
  FileUtil::EmptyFolder(FolderPath(PACKET_FOLDER));
  // The packet download is unfinished again.
  AssetPacketManager::Instance().updateDownloadFinishRecord(false);
}

// Takes in the upgrade, packet and download folders as well, since FolderPath puts them all under
// this root.
void AssetSystem::clearAll() { FileUtil::EmptyFolder(engine::Application::persistentDataPath()); }

}  // namespace Wexa::Brask
