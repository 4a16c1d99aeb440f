#pragma once
// The boot component on "PersistRoot": the start-up sequence, the SDK answers, the script start,
// and the forwarding of every frame, late update, pause, quit and destroy to the main script.
#include <cstdint>
#include <functional>
#include <string>

#include "brask/core/delegates.h"
#include "brask/core/singleton.h"
#include "engine/core/routine.h"
#include "engine/script/lua_ref.h"

class Launcher : public Wexa::Brask::SingletonBehaviour<Launcher> {
  BRASK_TYPE(Launcher, "", engine::MonoBehaviour)

 public:
  static constexpr const char* MainLua = "main.lua";

  engine::script::LuaTable _scriptEnv;
  Wexa::Brask::ActionObject _luaStart;
  Wexa::Brask::Action _luaUpdate;
  Wexa::Brask::Action _luaLateUpdate;
  Wexa::Brask::ActionBool _pauseEvent;
  Wexa::Brask::Action _quitEvent;
  Wexa::Brask::Action _luaDestroy;
  bool hasSDKInit = false;

  // Engine entry points. Start stays the base's (it marks the type as started).
  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

  // The native SDK's answers, delivered to "PersistRoot"/"receiver".
  void receiver(const std::string& message);
  void SkarnCallback(const std::string& moduleName, const std::string& funcName, const std::string& result);
  // The completion of asset initialisation: the Lua environment and the main script.
  void _initEnv();

  // Script-facing.
  void ResetToLaunch();
  void InitBugly();

  // Unused start helpers (nothing calls them; scripts cannot reach them). InitSetting is the
  // start-up's last step alone: no screen sleep, single touch. GetAvailablePort answers the
  // first port from 9966 to 9998 that no TCP or UDP endpoint of "netstat -an" uses locally, or
  // 9966 when all are taken.
  static void InitSetting();
  static int32_t GetAvailablePort();
  // Runs a command with its arguments and answers what it printed (empty when it cannot run).
  using CommandRunner = std::function<std::string(const std::string& command, const std::string& args)>;
  static void SetCommandRunner(CommandRunner runner);

  // The soft restart: resets every service that holds script state in this frame, then runs
  // ResetLuaEnv's routine: the next frame disposes the environment, the one after restarts the
  // catalog, whose completion is the script start again.
  void ResetEnv();
  // The script's "onDestroy", then all six callbacks dropped.
  void ResetLuaDelegate();
  engine::Routine ResetLuaEnv();
  // From ResetEnv until the catalog is asked to start again.
  bool resetting() const { return resetting_; }

  // The crash reporter's application identifier (a build setting).
  static constexpr const char* kCrashReporterAppId = "5a1c0e93b7";

  // Where a start is (for the host and tests).
  bool waitingForRepairDialog() const { return waitingForRepair_; }
  bool scriptStarted() const { return scriptStarted_; }
  // Why the start-up could not complete (empty when it did); nothing else starts then.
  const std::string& startFailure() const { return startFailure_; }

 private:
  // The start-up sequence of Awake; throws when one of its file writes fails.
  void StartUp();
  void StartAssets();
  // Fills the six script callbacks from _scriptEnv (launcher_lua.cpp).
  void LookUpScriptFunctions();
  // Calls a script callback; a script error or a host exception is reported and the caller goes on. The callback
  // is a copy: the script may replace the launcher's own, or destroy the launcher.
  template <class D, class... A>
  void CallScript(const char* what, D callback, A... args);

  bool waitingForRepair_ = false;
  bool scriptStarted_ = false;
  bool warnedNoUIRoot_ = false;
  bool resetting_ = false;
  bool quitting_ = false;  // the application quits: the destroy that follows closes the environment
  std::string startFailure_;
};
