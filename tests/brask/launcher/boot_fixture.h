/*
 * Fake service calls and script calls append short labels to one shared log, so a test can compare
 * the order of both in a single vector. Asset initialisation only parks its callback; the test
 * decides when the script start runs by calling FinishAssets. Script text comes from an in-memory
 * map that the test fills beforehand. SetUp points the engine at the temporary folder before it
 * resets the storage state, and TearDown destroys the Lua environment while the fake is still
 * installed.
 */
#pragma once
// A recording stand-in for the services the launcher and the Lua environment call, an engine
// with a temporary data folder, and a probe class scripts use to record what they see.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/launcher/global_lua_env.h"
#include "brask/launcher/launcher_services.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/script/class_binder.h"
#include "tests/support/temp_dir.h"

namespace boot_test {

// The static inside an inline function is one vector for the whole program, so it outlives each
// test and has to be cleared in SetUp.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// CS.Probe.Record(text) from scripts.
struct Probe {
  static void Record(const std::string& s) { Log().push_back(s); }
};

inline void BindProbe() {
  engine::script::ClassBinder<Probe>("", "Probe").StaticMethod("Record", &Probe::Record);
}

class FakeServices : public LauncherServices {
 public:
  std::map<std::string, std::string> chunks;
  // Holds every address asked for, including those without a chunk, because LoadChunk records
  // before it looks up.
  std::vector<std::string> loads;
  std::function<void()> pendingInit;
  bool counterAsks = false, clearOk = true, uiRoot = false;

  void InitializeAssets(std::function<void()> done) override {
    Log().push_back("assets.init");
    // Kept, not called: nothing after the catalog start happens until FinishAssets. A second call
    // before that replaces the first callback.
    pendingInit = std::move(done);
  }
  bool ClearUpgradeFolder() override {
    Log().push_back("clear");
    return clearOk;
  }
  bool InitCounter() override {
    Log().push_back("counter");
    return counterAsks;
  }
  void SetABLoadBeforeInit() override { Log().push_back("packet.attach"); }
  bool RealTimeLogDebugConnect() override {
    Log().push_back("rtlog.debugConnect");
    return false;
  }
  void RealTimeLogTryConnect() override { Log().push_back("rtlog.tryConnect"); }
  void RealTimeLogClose() override { Log().push_back("rtlog.close"); }
  bool HasUIRoot() override { return uiRoot; }
  void CheckScreenTouch() override { Log().push_back("touch"); }
  void NetworkProcess() override {
    // The maintenance step ran first in this frame when its time stamp is the frame's time.
    const bool ticked = GlobalLuaEnv::Instance().LuaEnv() && GlobalLuaEnv::Instance().lastGcTime() == engine::Time::time();
    Log().push_back(ticked ? "net(after tick)" : "net");
  }
  void InitConfigStore() override { Log().push_back("cfg.init"); }
  void ResetUIRoot() override { Log().push_back("reset.uiRoot"); }
  void RemoveAllUIPackages() override { Log().push_back("reset.uiPackages"); }
  void CloseSocket() override { Log().push_back("reset.socket"); }
  void DisposeEmptyTexture() override { Log().push_back("reset.emptyTexture"); }
  void ClearFontCache() override { Log().push_back("reset.fonts"); }
  void ClearScriptRegistrations() override { Log().push_back("reset.registrations"); }
  void ResetPbGenerate() override { Log().push_back("reset.pb"); }
  void ResetPacketManager() override { Log().push_back("reset.packet"); }
  void ResetDownloads() override { Log().push_back("reset.downloads"); }
  void ResetConfigStore() override { Log().push_back("reset.cfg"); }
  void ReleaseAssetLoaders() override { Log().push_back("reset.loaders"); }
  void ResetAssets() override { Log().push_back("reset.assets"); }
  std::optional<std::string> LoadChunk(const std::string& address) override {
    loads.push_back(address);
    auto it = chunks.find(address);
    if (it == chunks.end()) return std::nullopt;
    return it->second;
  }
  // Ends the catalog start: the launcher's script start runs.
  void FinishAssets() {
    // The member is emptied before the call, so a callback that starts the assets again can park a
    // new one without it being wiped. With nothing parked the call does nothing.
    auto done = std::move(pendingInit);
    pendingInit = nullptr;
    if (done) done();
  }
};

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.app.persistentDataPath = dataDir.string();
    engine.app.streamingAssetsPath = dataDir.string();
    Wexa::Brask::PlatformInterface::ResetInstance();
    Wexa::Brask::LocalStorage::ResetState();
    services = std::make_shared<FakeServices>();
    LauncherServices::Set(services);
    BindProbe();
    Log().clear();
  }
  void TearDown() override {
    GlobalLuaEnv::Instance().Destroy();
    // Null puts the framework's own services back for whatever runs next.
    LauncherServices::Set(nullptr);
  }
  // The entries of the log that are in `wanted`, in order.
  static std::vector<std::string> Only(const std::vector<std::string>& wanted) {
    // The result follows the order of the log, not of `wanted`. Labels that must not occur can be
    // listed too: they then show up and fail the comparison.
    std::vector<std::string> out;
    for (auto& e : Log())
      for (auto& w : wanted)
        if (e == w) out.push_back(e);
    return out;
  }

  // Members are built in this order and destroyed in reverse: dataDir needs tmp, and the engine
  // goes before the temporary folder object.
  brask_test::TempDir tmp{"brask_boot_"};
  const std::filesystem::path dataDir = tmp.path();
  engine::Engine engine;
  std::shared_ptr<FakeServices> services;
};

}  // namespace boot_test
