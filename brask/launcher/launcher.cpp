#include "brask/launcher/launcher.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <set>
#include <sstream>

#include "brask/core/local_storage.h"
#include "brask/core/text_codec.h"
#include "brask/launcher/global_lua_env.h"
#include "brask/launcher/launcher_services.h"
#include "brask/launcher/skarn.h"
#include "brask/log/lua_exception.h"
#include "brask/net/http_manager.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/script/lua_env.h"

using engine::Debug;
using Wexa::Brask::LocalStorage;

template <class D, class... A>
void Launcher::CallScript(const char* what, D callback, A... args) {
  if (!callback) return;
  try {
    callback(args...);
  } catch (const engine::script::LuaScriptError& e) {
    // The error reporter has seen it already; the frame goes on.
    Debug::LogException(std::string("Launcher ") + what + ": " + e.what());
  } catch (const std::exception& e) {
    // A host exception raised inside the script: reported under the callback's name, and the
    // launcher goes on as after a script error.
    const std::string name = std::string("Launcher ") + what;
    Debug::LogException(name + ": " + e.what());
    Wexa::Brask::LuaException::CountScriptError(name + ": " + e.what());
    Wexa::Brask::LuaException::ReportExcetionHost(name, e.what(), "");
  }
}

void Launcher::Awake() {
  // The launcher's object lives across scene loads.
  gameObject()->MarkDontDestroyOnLoad();
  // HTTP requests run as routines of the launcher.
  Wexa::Brask::HttpManager::SetRoutineHost(this);
  try {
    StartUp();
  } catch (const std::exception& e) {
    // A start-up step that cannot write its files (a read-only or full data folder, a folder in
    // the way of a state file): the game cannot start, and the host is told why.
    startFailure_ = std::string("start-up failed: ") + e.what();
    Debug::LogError("Launcher: " + startFailure_);
    Wexa::Brask::LuaException::ReportExcetionHost("Launcher.Awake", e.what(), "");
  }
}

void Launcher::StartUp() {
  // Stored settings first, so that clearing the packet keys keeps the others.
  LocalStorage::Read();
  // Version code against the stored version.
  const int32_t versionCode = Skarn::GetInstance()->CallInt("tool_sdk", "getVersionCode", "");
  // A stored version that is not a 32-bit decimal integer counts as 0.
  const auto storedText = LocalStorage::ReadVersion();
  const int32_t stored = storedText ? Wexa::Brask::ParseInt32(*storedText).value_or(0) : 0;
  Debug::Log("[version]" + std::to_string(versionCode) + " " + std::to_string(stored));
  // An app update or a first start empties the update and packet folders.
  if (stored >= 0 && versionCode > stored) {
    if (LauncherServices::Current().ClearUpgradeFolder()) LocalStorage::SaveVersion(std::to_string(versionCode));
    else Debug::LogError("[version] folders not emptied, version " + std::to_string(versionCode) + " not stored");
  }
  // SDK answers come to this object.
  engine::Handle<Launcher> self(this);
  Skarn::GetInstance()->Init(
      [self](const std::string& m, const std::string& f, const std::string& r) {
        if (Launcher* l = self.get()) l->SkarnCallback(m, f, r);
      },
      "PersistRoot", "receiver");
  RegisterMessage("receiver", [this](const std::string& text) { receiver(text); });
  // The start-up counter may ask for the repair dialog first.
  if (LauncherServices::Current().InitCounter()) {
    if (engine::Application::platform() == engine::RuntimePlatform::Android) {
      waitingForRepair_ = true;
      Debug::Log("Launcher: waiting for the answer to the repair dialog (tool_sdk alert) before starting the assets");
    } else {
      // No SDK answer ever comes off Android: go on without clearing.
      Debug::LogWarning("Launcher: no repair dialog off Android, starting without clearing");
      StartAssets();
    }
  } else {
    StartAssets();
  }
  // The real-time log channel.
  if (!LauncherServices::Current().RealTimeLogDebugConnect()) LauncherServices::Current().RealTimeLogTryConnect();
  InitSetting();
}

void Launcher::InitSetting() {
  // No screen sleep, single touch.
  engine::Screen::set_sleepTimeout(engine::Screen::NeverSleep);
  engine::Input::set_multiTouchEnabled(false);
}

namespace {

std::string RunCommand(const std::string& command, const std::string& args) {
  std::string out;
  FILE* p = ::popen((command + " " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

Launcher::CommandRunner& Runner() {
  static Launcher::CommandRunner runner = &RunCommand;
  return runner;
}

}  // namespace

void Launcher::SetCommandRunner(CommandRunner runner) { Runner() = runner ? std::move(runner) : CommandRunner(&RunCommand); }

int32_t Launcher::GetAvailablePort() {
  constexpr int32_t kFirst = 9966, kLast = 9998;
  std::set<int32_t> used;
  std::istringstream lines(Runner()("netstat", "-an"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string proto, word;
    words >> proto;
    std::transform(proto.begin(), proto.end(), proto.begin(), [](unsigned char c) { return std::tolower(c); });
    if (proto.rfind("tcp", 0) != 0 && proto.rfind("udp", 0) != 0) continue;
    // The local address is the first word with a port ("0.0.0.0:22", "[::]:80", ":::80").
    while (words >> word) {
      const size_t colon = word.rfind(':');
      if (colon == std::string::npos) continue;
      const auto port = Wexa::Brask::ParseInt32(word.substr(colon + 1));
      if (port && *port >= kFirst) used.insert(*port);
      break;
    }
  }
  for (int32_t p = kFirst; p <= kLast; ++p)
    if (!used.count(p)) return p;
  return kFirst;
}

void Launcher::StartAssets() {
  engine::Handle<Launcher> self(this);
  LauncherServices::Current().InitializeAssets([self] {
    if (Launcher* l = self.get()) l->_initEnv();
  });
}

void Launcher::SkarnCallback(const std::string& moduleName, const std::string& funcName, const std::string& result) {
  Debug::Log("SkarnCallback: " + moduleName + " " + funcName + " " + result);
  if (moduleName == "platform_sdk") {
    if (funcName == "init") {
      if (result.find("200") != std::string::npos) hasSDKInit = true;
      else engine::Application::Quit();
    } else if (funcName == "exit") {
      if (result.find("200") != std::string::npos) engine::Application::Quit();
    }
  } else if (moduleName == "tool_sdk" && funcName == "alert") {
    // Only the dialog the start-up asked for may clear folders and start the assets.
    if (!waitingForRepair_) return;
    waitingForRepair_ = false;
    if (result.find("确定") != std::string::npos) {
      Debug::Log("SkarnCallback: clearUpgradeFolder");
      LauncherServices::Current().ClearUpgradeFolder();
    }
    StartAssets();
  }
}

void Launcher::receiver(const std::string& message) { Skarn::GetInstance()->ReceiveNativeMsg(message); }

void Launcher::_initEnv() {
  // The main script may destroy this object while it runs: held to the end, and checked.
  auto keep = shared_from_this();
  LauncherServices& services = LauncherServices::Current();
  services.SetABLoadBeforeInit();
  GlobalLuaEnv& lua = GlobalLuaEnv::Instance();
  lua.Initialize();
  _scriptEnv = lua.LoadMain(MainLua);
  if (destroyed()) return;
  LookUpScriptFunctions();
  services.InitConfigStore();
  scriptStarted_ = true;
  // start runs once.
  auto start = std::move(_luaStart);
  _luaStart.reset();
  CallScript("start", start, static_cast<engine::Object*>(this));
}

void Launcher::Update() {
  GlobalLuaEnv::Instance().Tick(engine::Time::deltaTime());
  LauncherServices& services = LauncherServices::Current();
  services.NetworkProcess();
  // Collected objects' finalizers, network callbacks and the update may destroy this object.
  if (destroyed()) return;
  CallScript("update", _luaUpdate);
  if (destroyed()) return;
  if (services.HasUIRoot()) {
    services.CheckScreenTouch();
  } else if (!warnedNoUIRoot_) {
    warnedNoUIRoot_ = true;
    Debug::LogWarning("Launcher: no UIRoot, touch check skipped");
  }
}

void Launcher::LateUpdate() {
  CallScript("lateUpdate", _luaLateUpdate);
}

void Launcher::OnApplicationPause(bool paused) {
  CallScript("onPause", _pauseEvent, paused);
}

void Launcher::OnApplicationQuit() {
  quitting_ = true;
  LauncherServices::Current().RealTimeLogClose();
  CallScript("onQuit", _quitEvent);
}

void Launcher::OnDestroy() {
  CallScript("onDestroy", _luaDestroy);
  _luaStart.reset();
  _scriptEnv = engine::script::LuaTable();
  // At quit the environment is closed, as a soft restart closes it: its finalizers run.
  if (quitting_) GlobalLuaEnv::Instance().Destroy();
}

void Launcher::ResetToLaunch() {
  Debug::Log("Reset to launch");
  ResetEnv();
}

void Launcher::ResetEnv() {
  // One restart at a time: a second request before the catalog restarts would dispose the
  // environment twice and start the catalog twice.
  if (resetting_) {
    Debug::LogWarning("Launcher: a reset is already in progress");
    return;
  }
  resetting_ = true;
  auto keep = shared_from_this();
  LauncherServices& services = LauncherServices::Current();
  services.ResetUIRoot();
  services.RemoveAllUIPackages();
  services.CloseSocket();
  services.DisposeEmptyTexture();
  services.ClearFontCache();
  Skarn::GetInstance()->ResetEnv();
  ResetLuaDelegate();
  if (destroyed()) return;
  services.ClearScriptRegistrations();
  GlobalLuaEnv::Instance().ForceGC(true);
  services.ResetPbGenerate();
  Wexa::Brask::LuaException::ResetLuaEnv();
  services.ResetPacketManager();
  services.ResetDownloads();
  services.ResetConfigStore();
  scriptStarted_ = false;
  StartCoroutine(ResetLuaEnv());
}

void Launcher::ResetLuaDelegate() {
  CallScript("onDestroy", _luaDestroy);
  _luaStart.reset();
  _luaUpdate.reset();
  _luaLateUpdate.reset();
  _pauseEvent.reset();
  _quitEvent.reset();
  _luaDestroy.reset();
}

engine::Routine Launcher::ResetLuaEnv() {
  co_await engine::NextFrame{};
  LauncherServices& services = LauncherServices::Current();
  services.ReleaseAssetLoaders();
  GlobalLuaEnv::Instance().Destroy();
  services.ResetAssets();
  co_await engine::NextFrame{};
  resetting_ = false;
  StartAssets();
}

void Launcher::InitBugly() {
  if (engine::Engine* e = engine::Engine::Current(); e && e->crashSink) e->crashSink->Init(kCrashReporterAppId);
}
