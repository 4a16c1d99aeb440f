/*
 * Carries the launcher's requests to the asset, UI, network, config and log singletons, through
 * virtual methods that a replacement set can override. Launcher reaches them through Current, so a
 * set installed later takes effect at its next look-up. The state held here is the replacement set
 * in one shared slot; the hooks for the native SDK are stored in the asset managers. Several
 * methods are steps of the soft restart and depend on the order in which Launcher::ResetEnv, and
 * then Launcher::ResetLuaEnv, call them.
 */
#include "brask/launcher/launcher_services.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "brask/assets/asset_download_manager.h"
#include "brask/assets/asset_loader_manager.h"
#include "brask/assets/asset_manager.h"
#include "brask/assets/asset_packet_manager.h"
#include "brask/assets/asset_system.h"
#include "brask/assets/asset_update_manager.h"
#include "brask/assets/lua_asset.h"
#include "brask/config/cfg_util.h"
#include "brask/core/local_storage.h"
#include "brask/launcher/skarn.h"
#include "brask/log/local_log.h"
#include "brask/log/lua_exception.h"
#include "brask/log/real_time_log.h"
#include "brask/net/network_manager.h"
#include "brask/tools/fire.h"
#include "brask/tools/pb_generate_manager.h"
#include "brask/ui/input_brain.h"
#include "brask/ui/ui_root.h"
#include "engine/core/log.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_tween.h"

// Launcher::SkarnCallback clears the folders only when the dialog's answer contains 确定, the same
// text as the second button label here, so label and search text must change together.
const char* const kRepairDialogArgs =
    "{\"tools_content\":\"系统检测到您的客户端存在异常资源，需进行修复。点击确定将清空异常资源，并自动重新下载更新内容。"
    "是否进行修复？\",\"tools_title\":\"客户端修复\",\"tools_button\":\"取消|确定\"}";

namespace {

std::shared_ptr<LauncherServices>& Slot() {
  static std::shared_ptr<LauncherServices> s;
  return s;
}

}  // namespace

// The slot is read on each call. A reference obtained here to a replacement set must not be used
// after Set has dropped the last owner of that set.
LauncherServices& LauncherServices::Current() {
  static LauncherServices defaults;
  auto& s = Slot();
  return s ? *s : defaults;
}

void LauncherServices::Set(std::shared_ptr<LauncherServices> services) { Slot() = std::move(services); }

bool LauncherServices::InitCounter() {
  // Installed before the count starts, so the hook is in place if InitCounter asks for the dialog.
  // The user's answer comes back separately, through Launcher::SkarnCallback.
  Wexa::Brask::AssetUpdateManager::showRepairDialog = [] { Skarn::GetInstance()->Call("tool_sdk", "alert", kRepairDialogArgs); };
  return Wexa::Brask::AssetUpdateManager::InitCounter();
}

void LauncherServices::SetABLoadBeforeInit() {
  using Wexa::Brask::AssetPacketManager;
  // Both SDK queries are assigned before setABLoadBeforeInit runs. Launcher::_initEnv calls this
  // on each script start, so a soft restart assigns them again.
  AssetPacketManager::sdkVersionCode = [] { return Skarn::GetInstance()->CallInt("tool_sdk", "getVersionCode", ""); };
  AssetPacketManager::sdkNetworkType = [] { return Skarn::GetInstance()->CallString("tool_sdk", "getNetworkType", ""); };
  AssetPacketManager::Instance().setABLoadBeforeInit();
}

void LauncherServices::InitializeAssets(std::function<void()> done) {
  // The chunk kind is registered before the catalog starts, because the completion goes on to load
  // the main script. Soft restarts come through here too, so the registration is repeated within
  // one process.
  Wexa::Brask::RegisterLuaAssetKind();
  Wexa::Brask::AssetManager::Instance().Initialize(Wexa::Brask::Action(std::move(done)));
}

// Launcher::StartUp stores the new version code only on true; after false the stored version stays
// behind and the next start tries again. Without an AssetSystem nothing is deleted, yet the
// folders are still checked, and true is possible if they are already empty.
bool LauncherServices::ClearUpgradeFolder() {
  using Wexa::Brask::AssetSystem;
  if (AssetSystem* assets = AssetSystem::Instance()) assets->clearUpgradeFolder();
  // Emptied means nothing is left in any of the four folders (a missing one counts as empty).
  for (const char* folder : {AssetSystem::DOWNLOAD_FOLDER, AssetSystem::UPGRADE_FOLDER,
                             AssetSystem::PACKET_DOWNLOAD_FOLDER, AssetSystem::PACKET_FOLDER}) {
    std::error_code ec;
    const std::filesystem::path path = AssetSystem::FolderPath(folder);
    // A failing is_empty answers false, which returns here as "not emptied". A failing exists also
    // answers false but leaves ec set, which the next line catches; a missing folder leaves ec
    // clear.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_empty(path, ec)) return false;
    if (ec) return false;
  }
  return true;
}

bool LauncherServices::RealTimeLogDebugConnect() { return Wexa::Brask::RealTimeLog::DebugConnect(); }
void LauncherServices::RealTimeLogTryConnect() { Wexa::Brask::RealTimeLog::tryConnect(std::nullopt, false); }
void LauncherServices::RealTimeLogClose() { Wexa::Brask::RealTimeLog::Close(); }
bool LauncherServices::HasUIRoot() { return Wexa::Brask::UIRoot::instance() != nullptr; }

void LauncherServices::CheckScreenTouch() {
  if (auto* root = Wexa::Brask::UIRoot::instance()) root->checkScreenTouch();
}

void LauncherServices::NetworkProcess() {
  if (auto* net = Wexa::Brask::NetworkManager::instance()) net->Process();
}

void LauncherServices::InitConfigStore() { Wexa::Brask::CfgUtil::Instance().Init(); }

std::optional<std::string> LauncherServices::LoadChunk(const std::string& address) {
  auto& assets = Wexa::Brask::AssetManager::Instance();
  // Stays without a value when the asset cannot be loaded. A chunk of zero bytes gives an empty
  // string instead, so callers can tell the two apart.
  std::optional<std::string> bytes;
  if (LuaAsset* chunk = assets.LoadAssetSync<LuaAsset>(address)) {
    bytes.emplace(chunk->bytes.begin(), chunk->bytes.end());
    // Chunk assets never stay referenced once their bytes are copied.
    assets.ReleaseAsset(address, 1);
  }
  return bytes;
}

void LauncherServices::ResetUIRoot() {
  if (auto* root = Wexa::Brask::UIRoot::instance()) root->ResetEnv();
}

void LauncherServices::RemoveAllUIPackages() { engine::ui::UIPackage::RemoveAllPackages(); }

void LauncherServices::CloseSocket() {
  if (auto* net = Wexa::Brask::NetworkManager::existing()) net->CloseSocket();
}

void LauncherServices::DisposeEmptyTexture() { engine::ui::UITexture::DisposeEmpty(); }

void LauncherServices::ClearFontCache() { engine::ui::FontManager::Clear(); }

// Runs in the soft restart after the script's "onDestroy", which may still use these
// registrations, and before the forced collection, so that references dropped here can be
// collected by it.
void LauncherServices::ClearScriptRegistrations() {
  ZEditor::Fire::clear();
  engine::ui::UITween::KillScriptTweens();
  if (engine::ui::UIStage::exists()) engine::ui::UIStage::inst().timers().RemoveScriptCallbacks();
  if (auto* input = Wexa::Brask::InputBrain::existing()) input->Clear();
  if (auto* net = Wexa::Brask::NetworkManager::existing()) net->DropScriptCallbacks();
  Wexa::Brask::LocalLog::DettachAllLuaLogs();
  Wexa::Brask::RealTimeLog::s_customDispatcher.reset();
}

void LauncherServices::ResetPbGenerate() {
  if (auto* pb = Wexa::Brask::PbGenerateManager::instance()) pb->ResetLuaEnv();
}

void LauncherServices::ResetPacketManager() { Wexa::Brask::AssetPacketManager::Instance().ResetEnv(); }
void LauncherServices::ResetDownloads() { Wexa::Brask::AssetDownloadManager::ResetEnv(); }
void LauncherServices::ResetConfigStore() { Wexa::Brask::CfgUtil::Instance().ResetEnv(); }
// ReleaseAssetLoaders and ResetAssets run a frame after the other resets, on either side of the
// Lua environment's disposal: loaders first, the asset manager last, ahead of the new catalog
// start one frame later.
void LauncherServices::ReleaseAssetLoaders() { Wexa::Brask::AssetLoaderManager::Instance().ResetResEnv(); }
void LauncherServices::ResetAssets() { Wexa::Brask::AssetManager::Instance().Reset(); }
