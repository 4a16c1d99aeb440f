// The launcher: start-up order, SDK answers, the script start and the forwarding of frames.
#include "brask/launcher/launcher.h"

#include <gtest/gtest.h>

#include "brask/core/local_storage.h"
#include "brask/launcher/global_lua_env.h"
#include "brask/launcher/sdk_script.h"
#include "brask/launcher/skarn.h"
#include "brask/launcher/skarn_stand_in.h"
#include "brask/log/lua_exception.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "tests/brask/launcher/boot_fixture.h"

using boot_test::BootTest;
using boot_test::Log;

namespace {

// The counter is local to the chunk and comes out only through onDestroy, so "onDestroy 1" means
// that exactly one update ran in this environment.
const char* const kFullMain = R"(
  local updates = 0
  function start(l)
    CS.Probe.Record("start " .. tostring(l.hasSDKInit))
    launcher = l
  end
  function update() updates = updates + 1 CS.Probe.Record("update") end
  function lateUpdate() CS.Probe.Record("lateUpdate") end
  function onPause(p) CS.Probe.Record("pause " .. tostring(p)) end
  function onQuit() CS.Probe.Record("onQuit") end
  function onDestroy() CS.Probe.Record("onDestroy " .. updates) end
)";

class LauncherTest : public BootTest {
 protected:
  // Waking happens inside AddComponent, so the start-up steps are already in the log when this
  // returns. The returned pointer is not owning; the component lives with its object. Settings
  // such as counterAsks must be made before the call.
  Launcher* Wake(const std::string& main = kFullMain) {
    services->chunks["main.lua"] = main;
    root = engine::GameObject::Create("PersistRoot");
    return root->AddComponent<Launcher>();
  }
  // FinishAssets runs the parked callback directly, so the main script has been loaded and its
  // start called on return, without a frame being stepped.
  Launcher* WakeAndStart(const std::string& main = kFullMain) {
    Launcher* l = Wake(main);
    services->FinishAssets();
    return l;
  }
  // Declared in the derived fixture, so it is released before the engine of the base class is
  // destroyed, but after TearDown has destroyed the Lua environment.
  std::shared_ptr<engine::GameObject> root;
};

TEST_F(LauncherTest, WakingRunsTheStartUpStepsInOrder) {
  engine::LogCapture logs;
  Launcher* l = Wake();
  // counterAsks is false, so no dialog intervenes and the assets start at once. The fake does not
  // finish them, which is why the remote log steps follow and no script label appears.
  EXPECT_EQ(Log(), (std::vector<std::string>{"counter", "assets.init", "rtlog.debugConnect", "rtlog.tryConnect"}));
  EXPECT_TRUE(root->dontDestroyOnLoad());
  EXPECT_TRUE(logs.Contains(engine::LogType::Log, "[version]0 0"));
  EXPECT_EQ(engine::Screen::sleepTimeout(), engine::Screen::NeverSleep);
  EXPECT_FALSE(engine::Input::multiTouchEnabled());
  EXPECT_EQ(SkarnStandIn::Shared()->receiverObject(), "PersistRoot");
  EXPECT_EQ(SkarnStandIn::Shared()->receiverMethod(), "receiver");
  EXPECT_FALSE(l->scriptStarted());
  EXPECT_EQ(Launcher::Instance(), l);
}

TEST_F(LauncherTest, TheScriptStartRunsStartOnceWithTheLauncher) {
  Launcher* l = Wake();
  // Drops the labels of waking, so the exact comparison below covers the script start alone.
  Log().clear();
  services->FinishAssets();
  EXPECT_EQ(Log(), (std::vector<std::string>{"packet.attach", "cfg.init", "start false"}));
  EXPECT_TRUE(l->scriptStarted());
  // The function is let go after its one call; the frames below confirm that start does not run
  // again.
  EXPECT_FALSE(l->_luaStart);
  for (int i = 0; i < 3; ++i) engine.Step(0.02f);
  EXPECT_EQ(Only({"start false"}).size(), 1u);
}

TEST_F(LauncherTest, EveryFrameTicksThenDeliversThenUpdatesThenChecksTouch) {
  services->uiRoot = true;
  WakeAndStart();
  Log().clear();
  engine.Step(0.02f);
  engine.Step(0.02f);
  // Plain "net" is in the filter as a trap: a frame that delivers network messages before the
  // maintenance step would log it and break the comparison.
  EXPECT_EQ(Only({"net(after tick)", "net", "update", "touch", "lateUpdate"}),
            (std::vector<std::string>{"net(after tick)", "update", "touch", "lateUpdate", "net(after tick)", "update",
                                      "touch", "lateUpdate"}));
}

TEST_F(LauncherTest, BeforeTheScriptStartTheFrameStillDeliversAndChecksTouch) {
  services->uiRoot = true;
  Wake();
  Log().clear();
  engine.Step(0.02f);
  // There is no Lua environment yet, so the fake logs "net" without the tick. The whole log is
  // compared, which also rules out script calls.
  EXPECT_EQ(Log(), (std::vector<std::string>{"net", "touch"}));
}

TEST_F(LauncherTest, WithoutAUIRootTheTouchCheckIsSkippedWithOneWarning) {
  engine::LogCapture logs;
  WakeAndStart();
  for (int i = 0; i < 4; ++i) engine.Step(0.02f);
  // Four frames give one warning but four updates: the missing root skips the touch check only,
  // and the message is not repeated per frame.
  EXPECT_EQ(logs.Count(engine::LogType::Warning, "Launcher: no UIRoot, touch check skipped"), 1u);
  EXPECT_EQ(Only({"update"}).size(), 4u);
}

// The main script has no start function either, so this also covers a script start with nothing to
// call. The error must not stop the touch check, lateUpdate or the next frame.
TEST_F(LauncherTest, AnErrorInUpdateIsReportedAndTheFrameGoesOn) {
  services->uiRoot = true;
  std::vector<std::string> reported;
  Wexa::Brask::LuaException::luaCallback =
      Wexa::Brask::LuaExceptionCallback([&](const std::string&, const std::string& t, bool) { reported.push_back(t); });
  engine::LogCapture logs;
  WakeAndStart("function update() CS.Probe.Record('update') error('update failed') end\n"
               "function lateUpdate() CS.Probe.Record('lateUpdate') end");
  Log().clear();
  engine.Step(0.02f);
  engine.Step(0.02f);
  EXPECT_EQ(Only({"update", "touch", "lateUpdate"}),
            (std::vector<std::string>{"update", "touch", "lateUpdate", "update", "touch", "lateUpdate"}));
  EXPECT_FALSE(reported.empty());
  EXPECT_TRUE(logs.ContainsSubstring(engine::LogType::Exception, "update failed"));
  // The callback is static and captures the local vector by reference, so it has to be cleared
  // before the test returns.
  Wexa::Brask::LuaException::luaCallback = nullptr;
}

TEST_F(LauncherTest, AMainScriptWithoutLateUpdate) {
  WakeAndStart("function update() CS.Probe.Record('update') end\n"
               "function onPause(p) CS.Probe.Record('pause ' .. tostring(p)) end");
  Log().clear();
  engine.Step(0.02f);
  // Pausing reaches the script within the call; no frame is stepped between the two changes or
  // after them.
  engine.SetPaused(true);
  engine.SetPaused(false);
  EXPECT_EQ(Only({"update", "lateUpdate", "pause true", "pause false"}),
            (std::vector<std::string>{"update", "pause true", "pause false"}));
}

TEST_F(LauncherTest, QuitClosesTheRealTimeLogBeforeOnQuitAndDestroyDisposesAfterOnDestroy) {
  Launcher* l = WakeAndStart();
  engine.Step(0.02f);
  EXPECT_TRUE(l->_scriptEnv.alive());
  Log().clear();
  // Shutdown destroys the component, so its end is checked through a handle and not through the
  // raw pointer.
  engine::Handle<Launcher> handle(l);
  // A value with a finalizer, held by the game until the end.
  GlobalLuaEnv::Instance().DoString(
      "held = setmetatable({}, {__gc = function() CS.Probe.Record('finalized') end})");
  // The global keeps the table reachable, so its finalizer can run only when the Lua state is
  // closed. "finalized" after "onDestroy 1" therefore shows that the environment outlives the
  // script's last call.
  engine.Shutdown();
  EXPECT_EQ(Only({"rtlog.close", "onQuit", "onDestroy 1", "finalized"}),
            (std::vector<std::string>{"rtlog.close", "onQuit", "onDestroy 1", "finalized"}));
  EXPECT_FALSE(handle.alive());
  // 0 stands for no Lua state.
  EXPECT_EQ(GlobalLuaEnv::Instance().GetRawLuaL(), 0);
}

TEST_F(LauncherTest, DestroyDropsTheScriptTable) {
  Launcher* l = WakeAndStart();
  engine::script::LuaTable table = l->_scriptEnv;
  ASSERT_TRUE(table.alive());
  engine::Object::DestroyImmediate(l);
  // No frame was stepped, so the script's update counter is still 0.
  EXPECT_EQ(Only({"onDestroy 0"}).size(), 1u);
  EXPECT_TRUE(l->_scriptEnv.empty());
}

// The main script destroys "PersistRoot", the launcher's own object, from inside the launcher's
// calls: the launcher stops touching itself, and nothing is used after it is freed (ASan).
TEST_F(LauncherTest, TheScriptMayDestroyTheLaunchersOwnObject) {
  const std::string destroyRoot = "CS.Engine.Object.DestroyImmediate(CS.Engine.GameObject.Find('PersistRoot'))";
  // The expected lists show where destruction cuts in. In the main chunk it comes before the
  // script's functions are taken up, so not even onDestroy is recorded. In start it runs in the
  // middle of the function, so "onDestroy" precedes "start". In update, "touch" and "lateUpdate"
  // are missing because the launcher leaves the frame.
  struct Case {
    std::string where, main;
    std::vector<std::string> recorded;  // what the frame after the start records
  } cases[] = {
      {"main chunk", destroyRoot + "\nfunction start() CS.Probe.Record('start') end", {}},
      {"start", "function start() " + destroyRoot + " CS.Probe.Record('start') end\n"
                "function update() CS.Probe.Record('update') end",
       {"onDestroy", "start"}},
      {"update", "function update() CS.Probe.Record('update') " + destroyRoot + " end\n"
                 "function lateUpdate() CS.Probe.Record('lateUpdate') end",
       {"update", "onDestroy"}},
      {"onDestroy", "function update() " + destroyRoot + " end", {"onDestroy"}},
  };
  for (auto& c : cases) {
    // Called again for each case to get a new fake and an empty log. The engine is a member and
    // stays the same throughout.
    SetUp();
    services->uiRoot = true;
    // The onDestroy added to every case tries to destroy the object once more while it is already
    // being destroyed, so re-entry is covered as well.
    Wake(c.main + "\nfunction onDestroy() CS.Probe.Record('onDestroy') " + destroyRoot + " end");
    engine::Handle<engine::GameObject> handle(root);
    root.reset();  // only the scene holds it, so its destruction frees it
    Log().clear();
    // The first two cases destroy the launcher inside this call, the other two in the frame below.
    services->FinishAssets();
    engine.Step(0.02f);
    EXPECT_FALSE(handle.alive()) << c.where;
    EXPECT_EQ(Only({"start", "update", "touch", "lateUpdate", "onDestroy"}), c.recorded) << c.where;
    // Each case needs its own environment, or functions defined by the previous main script would
    // still be there.
    GlobalLuaEnv::Instance().Destroy();
  }
}

TEST_F(LauncherTest, ScriptsReachOnlyTheWhiteListedMembers) {
  engine::LogCapture logs;
  // pcall turns a call to an unexposed member into false plus a message, and tostring uses only
  // the first value, hence "SkarnCallback false". The exposed calls run without pcall, so a
  // missing one would raise in start and lose the labels after it.
  WakeAndStart(R"(
    function start(l)
      l.hasSDKInit = true
      CS.Probe.Record("sdk " .. tostring(l.hasSDKInit))
      l:ResetToLaunch()
      CS.Probe.Record("SkarnCallback " .. tostring(pcall(function() return l:SkarnCallback("a", "b", "c") end)))
      CS.Probe.Record("_initEnv " .. tostring(pcall(function() return l:_initEnv() end)))
      l:InitBugly()
    end)");
  EXPECT_EQ(Only({"sdk true", "SkarnCallback false", "_initEnv false"}),
            (std::vector<std::string>{"sdk true", "SkarnCallback false", "_initEnv false"}));
  EXPECT_TRUE(logs.Contains(engine::LogType::Log, "Reset to launch"));
  // Read from C++ to show that the script wrote the launcher's own field and not a copy in Lua.
  EXPECT_TRUE(Launcher::Instance()->hasSDKInit);
}

TEST_F(LauncherTest, InitSettingAppliesTheLastStartUpStepAlone) {
  // Both settings are first given the opposite values, so the checks cannot pass on defaults. No
  // launcher is woken, as the function is static.
  engine::Screen::set_sleepTimeout(30);
  engine::Input::set_multiTouchEnabled(true);
  Launcher::InitSetting();
  EXPECT_EQ(engine::Screen::sleepTimeout(), engine::Screen::NeverSleep);
  EXPECT_FALSE(engine::Input::multiTouchEnabled());
  EXPECT_TRUE(Log().empty()) << "no other start-up step runs";
}

// The first free port from 9966 to 9998 among the local endpoints netstat lists (TCP and UDP,
// Linux and Windows layouts, IPv6), 9966 when all are taken.
TEST_F(LauncherTest, GetAvailablePortSkipsTheLocalPortsNetstatLists) {
  std::string all;
  // Lists all 33 ports from 9966 to 9998 as taken, which leads to the fallback.
  for (int p = 9966; p <= 9998; ++p) all += "tcp 0 0 0.0.0.0:" + std::to_string(p) + " 0.0.0.0:* LISTEN\n";
  // Each output is paired with the port expected from it. In the second case 9966, 9967 and 9968
  // are taken by tcp, tcp6 and udp lines, so the search ends at 9969.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"", 9966},
      {"Active Internet connections\nProto Recv-Q Send-Q Local Address Foreign Address State\n"
       "tcp        0      0 0.0.0.0:9966            0.0.0.0:*               LISTEN\n"
       "tcp6       0      0 :::9967                 :::*                    LISTEN\n"
       "udp        0      0 127.0.0.1:9968          0.0.0.0:*\n",
       9969},
      {"  TCP    0.0.0.0:9966           0.0.0.0:0              LISTENING\n"
       "  UDP    [::]:9967              *:*\n",
       9968},
      // Only local ports count; a foreign 9966 and lines of other kinds do not.
      {"tcp 0 0 10.0.0.2:50000 10.0.0.9:9966 ESTABLISHED\nunix 2 [ ] STREAM 9966\n", 9966},
      {all, 9966},
  };
  for (const auto& [output, expected] : cases) {
    std::vector<std::string> asked;
    // The runner captures this iteration's locals by reference. The next iteration replaces it,
    // and the null after the loop removes the last one.
    Launcher::SetCommandRunner([&](const std::string& c, const std::string& a) {
      asked.push_back(c + " " + a);
      return output;
    });
    EXPECT_EQ(Launcher::GetAvailablePort(), expected) << output;
    // One query serves the whole search; the command is not run once per port.
    EXPECT_EQ(asked, std::vector<std::string>{"netstat -an"});
  }
  Launcher::SetCommandRunner(nullptr);
}

TEST_F(LauncherTest, InitBuglyInitialisesTheCrashSink) {
  auto sink = std::make_shared<engine::RecordingCrashSink>();
  // The recording sink has to be in place before InitBugly, which reports to whichever sink the
  // engine holds.
  engine.crashSink = sink;
  Launcher* l = WakeAndStart();
  l->InitBugly();
  ASSERT_EQ(sink->inits().size(), 1u);
  EXPECT_EQ(sink->inits()[0].size(), 10u);
}

TEST_F(LauncherTest, PlatformSdkAnswers) {
  Launcher* l = WakeAndStart();
  // Success is code 200 inside the JSON result. For "init" it sets the flag and any other code
  // seen here quits; for "exit" it is the other way round: 200 quits and 500 does nothing.
  l->SkarnCallback("platform_sdk", "init", "{\"code\":200}");
  EXPECT_TRUE(l->hasSDKInit);
  l->SkarnCallback("platform_sdk", "exit", "{\"code\":500}");
  l->SkarnCallback("platform_sdk", "other", "x");
  EXPECT_FALSE(engine.app.quitRequested);
  l->SkarnCallback("platform_sdk", "exit", "{\"code\":200}");
  EXPECT_TRUE(engine.app.quitRequested);
  // Lowered by hand, so that the last check can be satisfied only by the failed "init".
  engine.app.quitRequested = false;
  l->SkarnCallback("platform_sdk", "init", "{\"code\":500}");
  EXPECT_TRUE(engine.app.quitRequested);
}

TEST_F(LauncherTest, NativeAnswersArriveThroughTheReceiver) {
  engine::LogCapture logs;
  Launcher* l = WakeAndStart();
  // Posting only queues the message; the step below delivers it by object and method name. Result
  // is JSON text inside a JSON string, hence the escaped quotes.
  engine.PostNativeMessage("PersistRoot", "receiver",
                           R"({"ModuleName":"platform_sdk","FuncName":"init","Result":"{\"code\":200}"})");
  engine.Step(0.02f);
  EXPECT_TRUE(l->hasSDKInit);
  EXPECT_TRUE(logs.Contains(engine::LogType::Log, "SkarnCallback: platform_sdk init {\"code\":200}"));
}

TEST_F(LauncherTest, TheRepairDialogHoldsTheAssetsUntilItsAnswer) {
  services->counterAsks = true;
  Launcher* l = Wake();
  EXPECT_TRUE(l->waitingForRepairDialog());
  EXPECT_EQ(Only({"assets.init"}).size(), 0u);
  // Cleared so that the filter below sees only what the answer sets off.
  Log().clear();
  // The answer is the text of the pressed button. This one empties the upgrade folders first and
  // then starts the assets; the order matters, as the catalog must not start on folders about to
  // be emptied.
  l->SkarnCallback("tool_sdk", "alert", "确定");
  EXPECT_EQ(Only({"clear", "assets.init"}), (std::vector<std::string>{"clear", "assets.init"}));
  // A second answer is nobody's: nothing more starts.
  l->SkarnCallback("tool_sdk", "alert", "确定");
  // Still the two labels of the first answer: the wait ended with it.
  EXPECT_EQ(Only({"clear", "assets.init"}).size(), 2u);
}

TEST_F(LauncherTest, ACancelledRepairStartsWithoutClearing) {
  services->counterAsks = true;
  Launcher* l = Wake();
  Log().clear();
  l->SkarnCallback("tool_sdk", "alert", "取消");
  // The full log is compared, so a "clear" before the assets would fail the test.
  EXPECT_EQ(Log(), (std::vector<std::string>{"assets.init"}));
}

TEST_F(LauncherTest, OffAndroidARepairStartGoesOnWithoutClearing) {
  engine.app.platform = engine::RuntimePlatform::LinuxPlayer;
  services->counterAsks = true;
  engine::LogCapture logs;
  Launcher* l = Wake();
  // Nobody could answer a dialog here, so waiting would hold the start for ever; the assets start
  // during waking instead.
  EXPECT_FALSE(l->waitingForRepairDialog());
  EXPECT_EQ(Only({"clear", "assets.init"}), (std::vector<std::string>{"assets.init"}));
  EXPECT_TRUE(logs.ContainsSubstring(engine::LogType::Warning, "no repair dialog off Android"));
}

TEST_F(LauncherTest, TheNewVersionIsStoredOnlyWhenTheFoldersWereEmptied) {
  InstallSdkScript(LoadSdkScriptText(R"({"returns": {"tool_sdk.getVersionCode": 57}})"), engine);
  services->clearOk = false;
  Wake();
  EXPECT_EQ(Only({"clear"}).size(), 1u);
  EXPECT_EQ(Wexa::Brask::LocalStorage::ReadVersion(), std::nullopt);
  root.reset();
}

TEST_F(LauncherTest, TheRealCounterAsksForTheDialogAtSix) {
  LauncherServices::Set(nullptr);
  // From a stored 5 the first call counts to 6 and does not ask. The second call finds 6, asks for
  // the dialog and puts the counter back to 1.
  Wexa::Brask::LocalStorage::SaveUpdateCounter(5);
  EXPECT_FALSE(LauncherServices::Current().InitCounter());
  EXPECT_EQ(Wexa::Brask::LocalStorage::ReadUpdateCounter(), 6);
  auto standIn = SkarnStandIn::Shared();
  // Drops calls recorded earlier, so that the dialog is the only one counted below.
  standIn->ClearCalls();
  std::vector<std::string> reported;
  Wexa::Brask::LuaException::luaCallback =
      Wexa::Brask::LuaExceptionCallback([&](const std::string& t, const std::string&, bool) { reported.push_back(t); });
  EXPECT_TRUE(LauncherServices::Current().InitCounter());
  EXPECT_EQ(Wexa::Brask::LocalStorage::ReadUpdateCounter(), 1);
  EXPECT_EQ(reported, std::vector<std::string>{"UpdateCounter:clearUpgradeFolder"});
  auto calls = standIn->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].module, "tool_sdk");
  EXPECT_EQ(calls[0].func, "alert");
  EXPECT_EQ(calls[0].args, kRepairDialogArgs);
  Wexa::Brask::LuaException::luaCallback = nullptr;
}

}  // namespace

// The soft restart: the resets of its frame in order, the environment gone the frame after, the
// catalog restarted the frame after that, and a new script start in a new environment.
TEST_F(LauncherTest, ASoftRestartResetsThenDisposesThenStartsAgain) {
  // The main chunk records whether the global "leftover" exists. A fresh environment gives "main
  // nil"; a reused one would give "main x".
  const std::string main = R"(
    CS.Probe.Record("main " .. tostring(rawget(_G, "leftover")))
    function start(l) CS.Probe.Record("start") launcher = l end
    function update() CS.Probe.Record("update") end
    function onDestroy() CS.Probe.Record("onDestroy") end)";
  Launcher* l = WakeAndStart(main);
  GlobalLuaEnv::Instance().DoString("leftover = 'x'");
  // This callback and the Skarn listener below are installed only so that the reset has something
  // to remove.
  Wexa::Brask::LuaException::luaCallback =
      Wexa::Brask::LuaExceptionCallback([](const std::string&, const std::string&, bool) {});
  Skarn::GetInstance()->SetLuaCallBack(SkarnListener([](const std::string&, const std::string&, const std::string&) {}));
  engine.Step(0.02f);
  Log().clear();
  // The raw state is compared after the reset: the request may come from a script, so the
  // environment has to last until that call has returned.
  const intptr_t before = GlobalLuaEnv::Instance().GetRawLuaL();
  l->ResetToLaunch();
  // The script's onDestroy comes before "reset.registrations", so it still runs with its
  // registrations in place.
  EXPECT_EQ(Log(), (std::vector<std::string>{"reset.uiRoot", "reset.uiPackages", "reset.socket", "reset.emptyTexture", "reset.fonts", "onDestroy",
                                             "reset.registrations", "reset.pb", "reset.packet", "reset.downloads",
                                             "reset.cfg"}));
  EXPECT_FALSE(Skarn::GetInstance()->hostCallback);
  EXPECT_FALSE(Skarn::GetInstance()->scriptCallback);
  EXPECT_FALSE(Wexa::Brask::LuaException::luaCallback);
  // These functions belong to the old environment and must be dropped before it is destroyed.
  EXPECT_FALSE(l->_luaUpdate || l->_luaDestroy || l->_luaLateUpdate || l->_pauseEvent || l->_quitEvent || l->_luaStart);
  EXPECT_EQ(GlobalLuaEnv::Instance().GetRawLuaL(), before);
  EXPECT_TRUE(l->resetting());

  // A second request meanwhile is refused.
  Log().clear();
  l->ResetToLaunch();
  EXPECT_TRUE(Log().empty());

  // "update" is listed to show that no script update runs in either of the two frames.
  const std::vector<std::string> steps{"update", "reset.loaders", "reset.assets", "assets.init"};
  engine.Step(0.02f);
  EXPECT_EQ(Only(steps), (std::vector<std::string>{"reset.loaders", "reset.assets"}));
  EXPECT_EQ(GlobalLuaEnv::Instance().GetRawLuaL(), 0);
  Log().clear();
  engine.Step(0.02f);
  // The catalog starts only now, one frame after the old assets were released. There is still no
  // environment; the script start creates it once the assets are finished.
  EXPECT_EQ(Only(steps), (std::vector<std::string>{"assets.init"}));
  EXPECT_EQ(GlobalLuaEnv::Instance().GetRawLuaL(), 0);
  EXPECT_FALSE(l->resetting());

  Log().clear();
  services->FinishAssets();
  engine.Step(0.02f);
  EXPECT_NE(GlobalLuaEnv::Instance().GetRawLuaL(), 0);
  // "main x" and "onDestroy" are in the filter but not in the result: the new environment is clean
  // of the old global, and the old script is not told of its end twice.
  EXPECT_EQ(Only({"main nil", "main x", "start", "update", "onDestroy"}),
            (std::vector<std::string>{"main nil", "start", "update"}));
  EXPECT_TRUE(l->scriptStarted());
}

// After a soft restart the launcher's own SDK listener is gone: "exit" no longer quits.
TEST_F(LauncherTest, AfterASoftRestartAnExitAnswerDoesNotQuit) {
  Launcher* l = WakeAndStart();
  l->ResetToLaunch();
  // The first two frames dispose the environment and restart the catalog. The assets are not
  // finished, so no new script start takes place.
  for (int i = 0; i < 3; ++i) engine.Step(0.02f);
  l->receiver(R"({"ModuleName":"platform_sdk","FuncName":"exit","Result":"{\"code\":200}"})");
  engine.Step(0.02f);
  EXPECT_TRUE(engine.running());
}
