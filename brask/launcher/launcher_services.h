#pragma once
// What the launcher asks of other services. Each call goes to the real class where it exists;
// where a service is not built yet the default does what an absent service would. Tests replace
// the whole set with a recording one.
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LauncherServices {
 public:
  virtual ~LauncherServices() = default;

  // The set in use; Set(nullptr) restores the defaults.
  static LauncherServices& Current();
  static void Set(std::shared_ptr<LauncherServices> services);

  // AssetManager.Initialize with a completion that runs once the catalog start has ended.
  virtual void InitializeAssets(std::function<void()> done);
  // AssetSystem.clearUpgradeFolder: empties "download", "upgrade", "packet_download" and
  // "packet", marks the packet download unfinished; true when all four were emptied.
  virtual bool ClearUpgradeFolder();
  // AssetUpdateManager.InitCounter: true when the repair dialog was asked for.
  virtual bool InitCounter();
  // AssetPacketManager.setABLoadBeforeInit; also points the packet manager at the native SDK.
  virtual void SetABLoadBeforeInit();
  // RealTimeLog.DebugConnect / tryConnect(no list, false) / Close.
  virtual bool RealTimeLogDebugConnect();
  virtual void RealTimeLogTryConnect();
  virtual void RealTimeLogClose();
  // The UI root and its touch check.
  virtual bool HasUIRoot();
  virtual void CheckScreenTouch();
  // NetworkManager.Process on its instance.
  virtual void NetworkProcess();
  // Creates the configuration table store and calls its Init.
  virtual void InitConfigStore();
  // The soft restart's resets, in the order it calls them. UIRoot.ResetEnv on the instance; the
  // UI toolkit's package registry; NetworkManager.CloseSocket; the toolkit's shared empty
  // texture; its font cache.
  virtual void ResetUIRoot();
  virtual void RemoveAllUIPackages();
  virtual void CloseSocket();
  virtual void DisposeEmptyTexture();
  virtual void ClearFontCache();
  // Script registrations other services keep that would outlive the environment: the event bus,
  // the UI toolkit's tweens and timers made from script functions, the input listeners, the
  // network's status and data callbacks, the script log listeners and the real-time log's
  // dispatcher.
  virtual void ClearScriptRegistrations();
  // PbGenerateManager.ResetLuaEnv, AssetPacketManager.ResetEnv, AssetDownloadManager.ResetEnv,
  // CfgUtil.ResetEnv.
  virtual void ResetPbGenerate();
  virtual void ResetPacketManager();
  virtual void ResetDownloads();
  virtual void ResetConfigStore();
  // AssetLoaderManager.ResetResEnv; AssetManager.Reset (the catalog can start again).
  virtual void ReleaseAssetLoaders();
  virtual void ResetAssets();
  // Loads the chunk asset at `address` (a LuaAsset) and gives its reference back at once.
  virtual std::optional<std::string> LoadChunk(const std::string& address);
};

// The start-up counter's repair dialog (module "tool_sdk", function "alert").
extern const char* const kRepairDialogArgs;
