// `brask run` end to end: options, exit codes, output, and the start-up on fixture games.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>

#include "brask/core/file_util.h"
#include "brask/core/local_storage.h"
#include "brask/core/text_codec.h"
#include "brask/core/platform_interface.h"
#include "engine/assets/texture.h"
#include "engine/core/engine.h"
#include "tests/app/brask_process.h"

namespace fs = std::filesystem;
using namespace brask_test;

namespace {

// A start that clears must empty all four of these, and one that does not must leave all four
// alone; the tests check them as a group.
const char* const kFolders[] = {"download", "upgrade", "packet_download", "packet"};

// A game folder and a data folder in one temporary place.
class RunFixture : public ::testing::Test {
 protected:
  // Creates the data folder but not the game folder. Each test fills that by a copy or a pack, and
  // the missing-folder test relies on it being absent.
  void SetUp() override {
    game = tmp.path() / "game";
    data = tmp.path() / "data";
    fs::create_directories(data);
  }
  // Calls within one test share the data folder, so counters and settings stored by one run are
  // there for the next.
  RunResult Run(std::vector<std::string> extra, const std::map<std::string, std::string>& env = {},
                const fs::path& cwd = {}) {
    std::vector<std::string> args{"run", game.string(), "--data", data.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBrask(args, env, cwd);
  }
  // Puts a marker file into each folder; FolderSeeded later tells by that marker whether the start
  // cleared the folder.
  void SeedFolders() {
    for (const char* f : kFolders) WriteFile(data / f / "stale.bin", "old");
  }
  bool FolderSeeded(const char* f) const { return fs::exists(data / f / "stale.bin"); }
  // The stored global settings through the framework's own reader.
  template <class F>
  void WithStorage(F&& f) {
    // Works in the test process, not in a child. The resets before f drop state cached by an
    // earlier call, so Read takes the file as it is on disk now. The resets after it clear the
    // shared state again before this local engine goes away. f may also set values and save them,
    // to prepare a run.
    engine::Engine e;
    e.app.persistentDataPath = data.string();
    Wexa::Brask::PlatformInterface::ResetInstance();
    Wexa::Brask::LocalStorage::ResetState();
    Wexa::Brask::LocalStorage::Read();
    f();
    Wexa::Brask::LocalStorage::ResetState();
    Wexa::Brask::PlatformInterface::ResetInstance();
  }
  // The script always has the same name, so a second call in one test replaces the first. It lies
  // beside the data folder, outside what a start may clear.
  fs::path WriteSdk(const std::string& json) {
    fs::path p = tmp.path() / "sdk.json";
    WriteFile(p, json);
    return p;
  }

  TempDir tmp;
  fs::path game, data;
};

// Returns the offset instead of a bool, so one result serves both for presence (npos or not) and
// for comparing the order of two lines.
size_t Find(const std::string& text, const std::string& part) { return text.find(part); }

}  // namespace

TEST(RunUsage, HelpDocumentsEveryOptionAndTheSdkScript) {
  // Help that was asked for goes to standard output with exit code 0, while the usage text after a
  // mistake goes to standard error with code 2.
  RunResult r = RunBrask({"run", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* part : {"--data", "--frames", "--dt", "--platform", "android", "ios", "editor", "standalone",
                           "--sdk", "--start", "story-editor", "\"returns\"", "\"answers\"", "\"on\"", "\"frame\"", "exit status"})
    EXPECT_NE(Find(r.out, part), std::string::npos) << part;
}

TEST_F(RunFixture, AMissingGameFolderCannotStart) {
  // Nothing has created the game folder at this point. The command line itself is valid, hence
  // exit code 1 and not 2.
  RunResult r = Run({"--frames", "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Find(r.err, "does not exist"), std::string::npos) << r.err;
}

TEST_F(RunFixture, AFolderWithoutMainLuaCannotStart) {
  CopyFixtureGame("nomain", game);
  RunResult r = Run({"--frames", "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Find(r.err, "no main.lua"), std::string::npos) << r.err;
}

TEST_F(RunFixture, FramesRunThenQuitThenDestroy) {
  CopyFixtureGame("probe", game);
  RunResult r = Run({"--frames", "5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The offsets are kept because the order counts too: start, then onQuit, then onDestroy.
  const size_t start = Find(r.out, "start frame="), quit = Find(r.out, "onQuit updates="),
               destroy = Find(r.out, "onDestroy");
  ASSERT_NE(start, std::string::npos) << r.out;
  ASSERT_NE(quit, std::string::npos) << r.out;
  ASSERT_NE(destroy, std::string::npos) << r.out;
  EXPECT_LT(start, quit);
  EXPECT_LT(quit, destroy);
  EXPECT_NE(Find(r.out, "main: UNITY_ANDROID=true UNITY_EDITOR=false"), std::string::npos);
  EXPECT_NE(Find(r.out, "module: probe.util"), std::string::npos);
  // Engine log lines go to standard error, script prints to standard output.
  EXPECT_NE(Find(r.err, "[Log] [version]0 0"), std::string::npos) << r.err;
  // The two streams must not mix: a log line on standard output would get in among the script's
  // own prints.
  EXPECT_EQ(Find(r.out, "[Log]"), std::string::npos);
  // The start scene carries the UI root, so the touch check runs without a warning.
  EXPECT_TRUE(LinesWith(r.err, "no UIRoot").empty()) << r.err;
}

TEST_F(RunFixture, TheScriptsQuitTheGame) {
  CopyFixtureGame("probe", game);
  // 1000 frames is just an upper bound. The script asks to quit at update 3, and "onQuit
  // updates=3" shows that no further update ran after the request.
  RunResult r = Run({"--frames", "1000"}, {{"PROBE_QUIT_AT", "3"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Find(r.out, "quit at update 3"), std::string::npos) << r.out;
  EXPECT_NE(Find(r.out, "onQuit updates=3"), std::string::npos) << r.out;
}

TEST_F(RunFixture, RealTimeRunEndsWhenTheScriptsQuit) {
  CopyFixtureGame("probe", game);
  auto t0 = std::chrono::steady_clock::now();
  // With no --frames the run has no end of its own and relies on the script's quit. Five steps of
  // 0.01 s are about 0.05 s of play, so the 60 s bound below leaves wide room for a slow machine.
  RunResult r = Run({"--dt", "0.01"}, {{"PROBE_QUIT_AT", "5"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Find(r.out, "onQuit updates=5"), std::string::npos) << r.out;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
}

TEST_F(RunFixture, AMainScriptErrorIsAWarningAndStartStillRuns) {
  CopyFixtureGame("broken", game);
  RunResult r = Run({"--frames", "3"});
  ASSERT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(Find(r.err, "[Warning] xLua Error: "), std::string::npos) << r.err;
  EXPECT_NE(Find(r.err, "broken on purpose"), std::string::npos) << r.err;
  EXPECT_NE(Find(r.out, "start despite the error"), std::string::npos) << r.out;
  EXPECT_NE(Find(r.err, "brask run: 1 script error; first: main.lua:5: broken on purpose\n"), std::string::npos) << r.err;
}

// Script errors do not stop the game, but the run ends with status 3 and says how many there were.
struct ScriptErrorCase {
  const char* name;
  const char* mode;
  const char* count;     // the line at exit, after "brask run: "
  const char* shownOnce;  // an error shown in full once on the console
  int reported;           // what the scripts' error callback saw in 10 frames (9 updates)
  size_t distinct;        // tracebacks on the console
  int later = -1;         // calls of the frame-list callback after the raising one, if any
};
// Named in test listings by its name, not by its bytes.
void PrintTo(const ScriptErrorCase& c, std::ostream* os) { *os << c.name; }

class ScriptErrors : public RunFixture, public ::testing::WithParamInterface<ScriptErrorCase> {};

TEST_P(ScriptErrors, FailTheRunWithACountAndShowARepeatOnce) {
  const ScriptErrorCase& c = GetParam();
  CopyFixtureGame("script_errors", game);
  RunResult r = Run({"--frames", "10"}, {{"SCRIPT_ERROR", c.mode}});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  // The game went on after each error.
  EXPECT_NE(Find(r.out, "onQuit after 9 updates, " + std::to_string(c.reported) + " reported"), std::string::npos)
      << r.out;
  const auto last = LinesWith(r.err, "brask run: ");
  ASSERT_EQ(last.size(), 1u) << r.err;
  EXPECT_EQ(last[0], std::string("brask run: ") + c.count);
  EXPECT_EQ(r.err.substr(r.err.size() - last[0].size() - 1), last[0] + "\n") << "the count is the last line";
  EXPECT_EQ(LinesWith(r.err, c.shownOnce).size(), 1u) << r.err;
  EXPECT_EQ(LinesWith(r.err, "stack traceback").size(), c.distinct) << r.err;
  if (c.later >= 0) {
    EXPECT_NE(Find(r.out, ", " + std::to_string(c.later) + " later callbacks"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Where, ScriptErrors,
    ::testing::Values(
        ScriptErrorCase{"Main", "main", "1 script error; first: main.lua:27: main fails",
                        "[Warning] xLua Error: main.lua:27: main fails", 1, 1},
        ScriptErrorCase{"Start", "start", "1 script error; first: main.lua:13: start fails",
                        "[Exception] Launcher start: main.lua:13: start fails", 1, 1},
        // The reporter passes on an error whose first line repeats the last one only once.
        ScriptErrorCase{"EveryUpdate", "update",
                        "9 script errors; first: main.lua:19: update fails (8 repeated error lines not shown)",
                        "[Exception] Launcher update: main.lua:19: update fails", 1, 1},
        ScriptErrorCase{"TwoInTurn", "alternate",
                        "9 script errors; first: main.lua:20: odd update fails (7 repeated error lines not shown)",
                        "[Exception] Launcher update: main.lua:20: even update fails", 9, 2},
        // A raising callback of the UI's frame lists is a script error like any other; the
        // callbacks after it still run every frame.
        ScriptErrorCase{"LateUpdateCallback", "late-update",
                        "10 script errors; first: main.lua:34: late-update fails (9 repeated error lines not shown)",
                        "[Exception] UIRoot late-update callback 1 of 2: main.lua:34: late-update fails", 1, 1, 10},
        ScriptErrorCase{"AfterUpdateCallback", "after-update",
                        "10 script errors; first: main.lua:37: after-update fails (9 repeated error lines not shown)",
                        "[Exception] UI stage after-update callback 2 of 3: main.lua:37: after-update fails", 1, 1, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFixture, ColourTagsAreLeftOutOfTheConsoleWhenItIsNoTerminal) {
  CopyFixtureGame("script_errors", game);
  RunResult r = Run({"--frames", "2"}, {{"SCRIPT_ERROR", "colour"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(LinesWith(r.err, "[Log] plain yellow red <b>bold</b>").size(), 1u) << r.err;
  EXPECT_EQ(Find(r.err, "\x1b["), std::string::npos) << r.err;
}

TEST_F(RunFixture, DesktopPlatformsWriteUnderTheDataFolder) {
  CopyFixtureGame("probe", game);
  // The three starts share one data folder, so the files checked after the loop are what they left
  // together. The script sees UNITY_ANDROID=true on each of them, ios included.
  for (const char* platform : {"editor", "standalone", "ios"}) {
    RunResult r = Run({"--frames", "2", "--platform", platform});
    EXPECT_EQ(r.exitCode, 0) << platform << r.err;
    EXPECT_NE(Find(r.out, "main: UNITY_ANDROID=true"), std::string::npos) << platform;
  }
  // The counter file of every start landed inside the data folder, never beside it.
  EXPECT_TRUE(fs::exists(data / "test" / "data" / "updatecounter.txt"));
  // The counter's place depends on the platform; across these starts both forms appear, and both
  // lie inside the data folder.
  EXPECT_TRUE(fs::exists(data / "data" / "updatecounter.txt"));
  EXPECT_FALSE(fs::exists(tmp.path() / "test"));
}

// The version check of the start-up against a scripted version code of 57.
struct VersionCase {
  const char* name;
  // The text of version.txt before the start; nullopt means there is no such file.
  std::optional<std::string> stored;
  // Whether the start counts as an update, which empties the four folders and sets the packet
  // flags back to "false".
  bool cleared;
  // The exact text expected in version.txt afterwards.
  std::string versionAfter;
};
// Named in test listings by its name, not by its bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

// TEST_P needs a fixture with the parameter interface; building on RunFixture gives each table row
// fresh folders.
class VersionCheck : public RunFixture, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCheck, ClearsAndStoresOnlyForANewerVersionCode) {
  const VersionCase& c = GetParam();
  CopyFixtureGame("probe", game);
  SeedFolders();
  // "keep.me" must survive in either case, while the finished flag has to turn to "false" when the
  // folders are cleared. Both are saved to disk, since the run is another process.
  WithStorage([] {
    Wexa::Brask::LocalStorage::SetValue("keep.me", std::string("yes"));
    Wexa::Brask::LocalStorage::SetValue("PACKET_DOWNLOAD_FINISH", std::string("true"));
    Wexa::Brask::LocalStorage::Save();
  });
  const fs::path version = data / "data" / "version.txt";
  std::optional<fs::file_time_type> before;
  if (c.stored) {
    WriteFile(version, *c.stored);
    // Moves the write time back an hour, so that even a rewrite with the same text would show. The
    // time is then read back, because the file system may round it.
    fs::last_write_time(version, fs::last_write_time(version) - std::chrono::hours(1));
    before = fs::last_write_time(version);
  }
  RunResult r = Run({"--frames", "3", "--sdk", WriteSdk(R"({"returns": {"tool_sdk.getVersionCode": 57}})").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* f : kFolders) EXPECT_EQ(FolderSeeded(f), !c.cleared) << f;
  EXPECT_EQ(ReadFile(version), c.versionAfter);
  // Checked only where a file existed and had to stay; in the other rows the start writes it.
  if (!c.cleared && before) {
    EXPECT_EQ(fs::last_write_time(version), *before) << "version.txt rewritten";
  }
  // Reads the settings afresh from disk after the child has ended, so these are the values it
  // saved.
  WithStorage([&] {
    EXPECT_EQ(Wexa::Brask::LocalStorage::GetValue("keep.me"), std::optional<std::string>("yes"));
    EXPECT_EQ(Wexa::Brask::LocalStorage::GetValue("PACKET_DOWNLOAD_FINISH"),
              std::optional<std::string>(c.cleared ? "false" : "true"));
    // The setup never stored this flag, so a value here was written by the clearing itself.
    if (c.cleared) {
      EXPECT_EQ(Wexa::Brask::LocalStorage::GetValue("PACKET_DOWNLOAD_INTEGRITY_CHECK"), std::optional<std::string>("false"));
    }
  });
}

// Against version code 57, a stored 56 leads to clearing, while 57 and 58 do not, and a downgrade
// keeps the stored 58. A missing file, "abc" and " +56" with a line break all count as older.
INSTANTIATE_TEST_SUITE_P(Table, VersionCheck,
                         ::testing::Values(VersionCase{"Update", "56", true, "57"},
                                           VersionCase{"FirstStart", std::nullopt, true, "57"},
                                           VersionCase{"Same", "57", false, "57"}, VersionCase{"Downgrade", "58", false, "58"},
                                           VersionCase{"NotANumber", "abc", true, "57"},
                                           VersionCase{"SignAndSpace", " +56\n", true, "57"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The start-up counter at 6: the repair dialog, the wait for its answer, the clearing.
struct RepairCase {
  // Becomes the last part of the test name, where GoogleTest takes letters and digits but no
  // spaces.
  const char* name;
  // The button text that the scripted dialog sends back; the first row confirms the repair and the
  // second cancels it.
  std::string answer;
  bool cleared;
};
// Named in test listings by its name, not by its bytes.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class RepairPath : public RunFixture, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(RepairPath, WaitsForTheDialogAnswer) {
  CopyFixtureGame("probe", game);
  SeedFolders();
  // A stored count of 6 is what makes this start show the repair dialog.
  WriteFile(data / "data" / "updatecounter.txt", "6");
  // The answer is set for frame 8, so there is a time in which the game has to wait. The text is
  // pasted into the JSON without escaping, so a new row must not hold quotes or backslashes.
  const std::string sdk = R"({"answers": [{"frame": 8, "ModuleName": "tool_sdk", "FuncName": "alert", "Result": ")" +
                          GetParam().answer + R"("}]})";
  RunResult r = Run({"--frames", "20", "--sdk", WriteSdk(sdk).string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto starts = LinesWith(r.out, "start frame=");
  // The start has to come exactly once: not skipped after the wait, and not repeated by the
  // answer.
  ASSERT_EQ(starts.size(), 1u) << r.out << r.err;
  // Takes the number after the equals sign: "start frame=9" gives 9, which is later than the
  // answer at 8.
  const int frame = std::stoi(starts[0].substr(starts[0].find('=') + 1));
  EXPECT_GT(frame, 8) << "assets started before the dialog's answer";
  for (const char* f : kFolders) EXPECT_EQ(FolderSeeded(f), !GetParam().cleared) << f;
  // Either answer leaves 1 here, not 6 or 7, so the next start does not show the dialog again.
  EXPECT_EQ(ReadFile(data / "data" / "updatecounter.txt"), "1");
  // Clearing is logged once for a confirmed repair and not at all for a cancelled one.
  EXPECT_EQ(LinesWith(r.err, "SkarnCallback: clearUpgradeFolder").size(), GetParam().cleared ? 1u : 0u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Answers, RepairPath,
                         ::testing::Values(RepairCase{"Confirm", "确定", true}, RepairCase{"Cancel", "取消", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFixture, AnAlertNobodyAskedForStartsNothing) {
  CopyFixtureGame("probe", game);
  SeedFolders();
  // This is the text that confirms a repair, but no counter was stored, so no dialog is open. The
  // answer must neither clear the folders nor cause a second start.
  const std::string sdk =
      R"({"answers": [{"frame": 4, "ModuleName": "tool_sdk", "FuncName": "alert", "Result": "确定"}]})";
  RunResult r = Run({"--frames", "10", "--sdk", WriteSdk(sdk).string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(LinesWith(r.out, "start frame=").size(), 1u);
  for (const char* f : kFolders) EXPECT_TRUE(FolderSeeded(f)) << f;
}

TEST_F(RunFixture, ASuccessfulSdkInitIsSeenByTheScripts) {
  CopyFixtureGame("probe", game);
  // Result is itself JSON inside a JSON string, which is why its quotes carry backslashes; the raw
  // literal hands them on unchanged.
  const std::string sdk =
      R"({"answers": [{"frame": 1, "ModuleName": "platform_sdk", "FuncName": "init", "Result": "{\"code\":200}"}]})";
  RunResult r = Run({"--frames", "10", "--sdk", WriteSdk(sdk).string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Find(r.out, "hasSDKInit=true"), std::string::npos) << r.out << r.err;
}

TEST_F(RunFixture, AFailedSdkInitQuits) {
  CopyFixtureGame("probe", game);
  // The same answer as a successful init but with code 500, sent at frame 8, once the game is
  // already running.
  const std::string sdk =
      R"({"answers": [{"frame": 8, "ModuleName": "platform_sdk", "FuncName": "init", "Result": "{\"code\":500}"}]})";
  RunResult r = Run({"--frames", "50", "--sdk", WriteSdk(sdk).string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto quit = LinesWith(r.out, "onQuit updates=");
  ASSERT_EQ(quit.size(), 1u) << r.out;
  // The run was allowed 50 frames, so fewer than 20 updates shows that the failed init ended it
  // and not the frame limit.
  EXPECT_LT(std::stoi(quit[0].substr(quit[0].find('=') + 1)), 20);
}

TEST_F(RunFixture, ABadSdkScriptCannotStart) {
  CopyFixtureGame("probe", game);
  RunResult r = Run({"--frames", "2", "--sdk", WriteSdk("{ not json").string()});
  // The options are well formed and the file is at fault, so this is exit code 1 and not the usage
  // code 2.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Find(r.err, "SDK script"), std::string::npos) << r.err;
}

TEST_F(RunFixture, APackedGamePlaysLikeItsSourceFolder) {
  // Packs from "src" into the folder that Run plays, so the same helper now starts a package
  // instead of plain files.
  fs::path src = tmp.path() / "src";
  CopyFixtureGame("probe", src);
  RunResult pack = RunBrask({"pack", src.string(), game.string()});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  ASSERT_TRUE(fs::exists(game / "aa" / "settings.json"));
  RunResult r = Run({"--frames", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Find(r.out, "module: probe.util"), std::string::npos) << r.out << r.err;
  EXPECT_NE(Find(r.out, "onDestroy"), std::string::npos);
}

TEST_F(RunFixture, APackedGameWithoutMainLuaCannotStart) {
  fs::path src = tmp.path() / "src";
  CopyFixtureGame("nomain", src);
  // Packing accepts a folder without main.lua; the refusal comes when the package is started.
  ASSERT_EQ(RunBrask({"pack", src.string(), game.string()}).exitCode, 0);
  RunResult r = Run({"--frames", "10"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Find(r.err, "no main.lua"), std::string::npos) << r.err;
}

// A packed UI package: the window goes onto its layer, reads back and closes; its atlas goes
// back with the last image that used it, and the package unloads once the script released it.
TEST_F(RunFixture, AWindowFromAPackedUIPackageShowsClosesAndUnloads) {
  fs::path src = tmp.path() / "src";
  CopyFixtureGame("ui_window", src);
  ASSERT_EQ(RunBrask({"pack", src.string(), game.string()}).exitCode, 0);
  // 30 frames leave room for the steps the script takes at updates 3 and 4.
  RunResult r = Run({"--frames", "30"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The entry ending in "atlas: \n" takes in the line break, so it matches only when no atlas name
  // is printed, that is, once the atlas is gone. The unload is expected one update after the
  // release.
  for (const char* line : {"shown: Window under Order_Normal data order=2;popup=1", "title: Inventory", "sorting order: 2000",
                           "package refs: 1, atlas: FGUI/Hud/Hud_atlas0.png", "released at update 3, atlas: \n",
                           "unloaded at update 4, still registered: true"})
    EXPECT_NE(Find(r.out, line), std::string::npos) << line << "\n" << r.out << r.err;
  EXPECT_EQ(LinesWith(r.err, "[Exception]").size(), 0u) << r.err;
}

// UI values kept past their lifetime read as destroyed (packages, items, controllers, event
// listeners, display containers, the UI root's scene objects), and raising handlers and callbacks leave relations and the frame's
// callback lists working.
TEST_F(RunFixture, UIValuesKeptPastTheirLifetimeReadAsDestroyed) {
  fs::path src = tmp.path() / "src";
  CopyFixtureGame("ui_lifetimes", src);
  ASSERT_EQ(RunBrask({"pack", src.string(), game.string()}).exitCode, 0);
  RunResult r = Run({"--frames", "10"});
  // The fixture's handlers and callbacks raise on purpose, so the run reports script errors.
  EXPECT_EQ(r.exitCode, 3) << r.err;
  for (const char* line : {"alive: Life bg tabs", "late child order: 2000, its child: 2000", "raising follower: ",
                           "follower x after the raise: 35", "isDisposed: true",
                           "controller after dispose: attempt to use a destroyed Engine.UI.Controller",
                           "listener after dispose: attempt to use a destroyed Engine.UI.EventListener",
                           "container after dispose: attempt to use a destroyed Engine.UI.Container",
                           "ShowComponent under a disposed parent: attempt to use a destroyed Engine.UI.UIComponent",
                           "package after remove: attempt to use a destroyed Engine.UI.UIPackage",
                           "item after remove: attempt to use a destroyed Engine.UI.PackageItem",
                           "main camera after destroy: nil", "capture after its object went: ok", "capture object: nil",
                           "late-update calls after the raising one: 4, after-update: 4"})
    EXPECT_NE(Find(r.out, line), std::string::npos) << line << "\n" << r.out << r.err;
  EXPECT_EQ(Find(r.out, "shown under a disposed parent\n"), std::string::npos) << r.out;
  EXPECT_NE(Find(r.err, "UIRoot late-update callback 1 of 2: "), std::string::npos) << r.err;
  EXPECT_NE(Find(r.err, "UI stage after-update callback 2 of 3: "), std::string::npos) << r.err;
}

// An effect on a window: the unit and its signals reach the script, and the window's image ends
// at its end values when played through, with long frames, and when stopped early.
TEST_F(RunFixture, AnEffectOnAWindowEndsAtItsEndValues) {
  fs::path src = tmp.path() / "src";
  CopyFixtureGame("effect_window", src);
  ASSERT_EQ(RunBrask({"pack", src.string(), game.string()}).exitCode, 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::vector<const char*> lines;
  } cases[] = {
      {"played through", {"--frames", "40", "--dt", "0.05"}, {},
       {"start values: alpha 0.00 x 0.0 y 0.0", "created: ui_fade depth 1", "signal: half (half)",
        "signal: final (final)", "end values: alpha 1.00 x 100.0 y 50.0"}},
      {"long frames", {"--frames", "8", "--dt", "2"}, {},
       {"created: ui_fade depth 1", "signal: half (half)", "signal: final (final)", "end values: alpha 1.00 x 100.0 y 50.0"}},
      {"stopped early", {"--frames", "12", "--dt", "0.05"}, {{"EFFECT_STOP_AT", "6"}},
       {"stopping at update 6: alpha below 1: true", "end values: alpha 1.00 x 100.0 y 50.0"}},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.args, c.env);
    ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.out << r.err;
    for (const char* line : c.lines) EXPECT_NE(Find(r.out, line), std::string::npos) << c.what << ": " << line << "\n" << r.out << r.err;
    EXPECT_EQ(LinesWith(r.err, "[Exception]").size(), 0u) << r.err;
    EXPECT_EQ(LinesWith(r.err, "[Error]").size(), 0u) << r.err;
  }
}

// Both captures end in loaders of a window: the blurred frame at the UI's size, the screen capture
// at half the screen through its UV rectangle, rendered by the UI root's capture camera.
TEST_F(RunFixture, ScriptsShowBothCapturesInLoadersOfAWindow) {
  fs::path src = tmp.path() / "src";
  CopyFixtureGame("captures", src);
  ASSERT_EQ(RunBrask({"pack", src.string(), game.string()}).exitCode, 0);
  RunResult r = Run({"--frames", "10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The full frame is 1280x720. The screen capture is 640x360, half of that each way, and its UV
  // rectangle ends at 0.5 to match. After the destroy the loader keeps its size but has no
  // texture.
  for (const char* line : {"capture shown at start: false", "capture pending: false",
                           "frame: 1280x720 uv 0 0 1 1 shader '' texture FrameCapture",
                           "screen: 640x360 uv 0 0 0.5 0.5 shader 'UI/Image Linear' texture ScreenCapture",
                           "capture camera: ScreenCapture, shown: true", "after stop shown: false",
                           "frame after destroy: 1280x720 uv 0 0 1 1 shader '' texture none"})
    EXPECT_NE(Find(r.out, line), std::string::npos) << line << "\n" << r.out << r.err;
  EXPECT_EQ(LinesWith(r.err, "[Exception]").size(), 0u) << r.err;
  EXPECT_EQ(LinesWith(r.err, "[Error]").size(), 0u) << r.err;
}

// A script reaches a post-processing effect end to end: the start scene's cameras, a volume it
// adds, the invert effect; the blurred frame capture it saves holds the inverted background.
TEST_F(RunFixture, ScriptsInvertTheFrameThroughAVolumeTheyAdd) {
  CopyFixtureGame("post_effects", game);
  RunResult r = Run({"--frames", "10"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* line : {"volume global: true", "capture pending: false", "saved: true"})
    EXPECT_NE(Find(r.out, line), std::string::npos) << line << "\n" << r.out << r.err;
  fs::path png;
  for (auto& e : fs::recursive_directory_iterator(data))
    if (e.path().filename() == "post_effects.png") png = e.path();
  ASSERT_FALSE(png.empty()) << r.out << r.err;
  std::string bytes = ReadFile(png), error;
  auto tex = engine::Texture2D::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error);
  ASSERT_NE(tex, nullptr) << error;
  // The background (0.2, 0.4, 0.6) inverted and blurred: a flat colour stays itself.
  for (auto [x, y] : {std::pair{0, 0}, {tex->width() / 2, tex->height() / 2}, {tex->width() - 1, tex->height() - 1}}) {
    engine::Color32 c = tex->GetPixel32(x, y);
    EXPECT_NEAR(c.r, 204, 2);
    EXPECT_NEAR(c.g, 153, 2);
    EXPECT_NEAR(c.b, 102, 2);
  }
  EXPECT_EQ(LinesWith(r.err, "[Exception]").size(), 0u) << r.err;
  EXPECT_EQ(LinesWith(r.err, "[Error]").size(), 0u) << r.err;
}

// What `make run` does: pack the staged demo, play it for 120 frames; it quits by itself.
TEST_F(RunFixture, TheDemoPlaysAndQuitsByItself) {
  ASSERT_EQ(RunBrask({"pack", BRASK_DEMO_DIR, game.string()}).exitCode, 0);
  for (int run = 1; run <= 2; ++run) {
    RunResult r = Run({"--frames", "120"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(Find(r.out, "UNITY_ANDROID=true"), std::string::npos) << r.out;
    EXPECT_NE(Find(r.out, "run number " + std::to_string(run)), std::string::npos) << r.out;
    EXPECT_NE(Find(r.out, "hello, brask"), std::string::npos) << r.out;
    EXPECT_NE(Find(r.out, "motd: Welcome"), std::string::npos) << r.out;
    // Its tables, read through CfgUtil by id, text key and composite key.
    EXPECT_NE(Find(r.out, "item by id 1001: 1001 Bronze Sword price 50 big 9007199254740993 bonus 1x5"), std::string::npos) << r.out;
    EXPECT_NE(Find(r.out, "item by key \"potion\": 1003 Small Potion price 15 big - bonus -"), std::string::npos) << r.out;
    EXPECT_NE(Find(r.out, "level by key {1, 2}: world 1 stage 2, 4 enemies, Old Bridge"), std::string::npos) << r.out;
    // Its window, before and after the switch to English.
    EXPECT_NE(Find(r.out, "ui: window title \"欢迎来到 brask\" (layer Order_Normal, sorting order 2000, atlas FGUI/demo-ch/demo-ch_atlas0.png)"),
              std::string::npos) << r.out;
    EXPECT_NE(Find(r.out, "ui: after switching to English, window title \"Welcome to brask\" (layer Order_Normal, sorting order 2000, "
                          "atlas FGUI/demo-en/demo-en_atlas0.png)"),
              std::string::npos) << r.out;
    // Its effect on the window: a fade and a move, with the signals it sends; sparks clipped by the
    // window's soft-edged scroll pane; three coins landed on their bags.
    for (const char* line : {"effect: demo_fade bound, 0.8 s", "effect: signal \"shown\"",
                             "effect: sparks in the tray soft-clipped, clip box (-3.0000, 8.5000, 0.0100, 0.0250), stencil test 8",
                             "effect: signal \"final\" (frame alpha 1.00, title y 20.0)",
                             "effect: coin 0 landed at (520.0, -120.0), bag0 at (520.0, -120.0)",
                             "effect: coin 2 landed at (560.0, -120.0), bag2 at (560.0, -120.0)"})
      EXPECT_NE(Find(r.out, line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(Find(r.out, "quitting after 90 frames"), std::string::npos) << r.out;
    EXPECT_EQ(LinesWith(r.err, "[Exception]").size(), 0u) << r.err;
  }
  // The demo clears the start-up counter once it runs.
  EXPECT_EQ(ReadFile(data / "data" / "updatecounter.txt"), "0");
}

TEST_F(RunFixture, SigintAndSigtermEndARealTimeRunWithANormalQuit) {
  CopyFixtureGame("probe", game);
  for (int signal : {SIGINT, SIGTERM}) {
    fs::remove(tmp.path() / "ready");
    RunResult r = RunBraskUntilInterrupted({"run", game.string(), "--data", data.string()}, tmp.path() / "ready", signal);
    EXPECT_EQ(r.exitCode, 0) << signal << r.err;
    EXPECT_NE(Find(r.out, "onQuit updates="), std::string::npos) << signal << r.out;
    EXPECT_NE(Find(r.out, "onDestroy"), std::string::npos) << signal << r.out;
  }
}

// ---- games that cannot start, or start badly -------------------------------------------------

TEST_F(RunFixture, AStrictGlobalTableNeverAbortsTheStart) {
  CopyFixtureGame("strict_global", game);
  RunResult r = Run({"--frames", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Find(r.out, "strict start"), std::string::npos) << r.out;
  // A second update shows that the game keeps running after its start.
  EXPECT_NE(Find(r.out, "strict update 2"), std::string::npos) << r.out;
  // Lua prints PANIC when an error is raised outside a protected call, just before it aborts the
  // process.
  EXPECT_EQ(Find(r.err, "PANIC"), std::string::npos) << r.err;
  // The names the script does not define are simply absent: no error for them.
  EXPECT_EQ(Find(r.err, "undefined global"), std::string::npos) << r.err;
}

// A stored settings file nested 150,000 deep with a valid digest is damaged, not a crash.
TEST_F(RunFixture, DeeplyNestedSettingsAreKeptAsBadAndDefaultsUsed) {
  CopyFixtureGame("probe", game);
  // The brackets are balanced, so the text is valid JSON and its depth is the one thing wrong with
  // it.
  const std::string json = "{\"a\":" + std::string(150000, '[') + std::string(150000, ']') + "}";
  const std::string b64 = Wexa::Brask::Base64Encode(json);
  // The file is the digest of the Base64 text followed by that text. With a matching digest the
  // damage cannot be noticed before the JSON is parsed.
  const std::string wrapped = Wexa::Brask::FileUtil::GetSteamingMd5(b64) + b64;
  WriteFile(data / "data" / "storage.json", wrapped);
  RunResult r = Run({"--frames", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Find(r.out, "start frame="), std::string::npos) << r.out;
  // The damaged file is kept byte for byte under another name, so its contents are not lost when
  // defaults take over.
  EXPECT_EQ(ReadFile(data / "data" / "storage.json.bad"), wrapped);
}

TEST_F(RunFixture, ADeeplyNestedSdkScriptIsRefusedWithItsName) {
  CopyFixtureGame("probe", game);
  const std::string deep = std::string(150000, '[') + std::string(150000, ']');
  // The deep value sits inside an otherwise ordinary answer, so nothing but the nesting can cause
  // the refusal.
  const fs::path sdk = WriteSdk(R"({"answers": [{"frame": 1, "ModuleName": "m", "FuncName": "f", "Result": )" + deep + "}]}");
  RunResult r = Run({"--frames", "2", "--sdk", sdk.string()});
  // Unlike a damaged settings file, which is set aside, a bad SDK script stops the start.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Find(r.err, "SDK script '" + sdk.string() + "'"), std::string::npos) << r.err;
  EXPECT_NE(Find(r.err, "nesting deeper than"), std::string::npos) << r.err;
}

// A start-up write that fails: exit 1 with the reason, nothing of the game runs.
struct BlockedWriteCase {
  const char* name;
  const char* file;   // under data/, a folder is put in its way
  bool newVersion;    // a version code of 57, so the folders are cleared and the version stored
};
// Named in test listings by its name, not by its bytes.
void PrintTo(const BlockedWriteCase& c, std::ostream* os) { *os << c.name; }

// Gives each blocked file its own game and data folder, so a folder put in the way in one row does
// not affect another.
class BlockedStartUpWrite : public RunFixture, public ::testing::WithParamInterface<BlockedWriteCase> {};

TEST_P(BlockedStartUpWrite, ExitsOneWithTheReason) {
  CopyFixtureGame("probe", game);
  // Makes the file's path a folder that is not empty. It cannot be opened for writing, and neither
  // renaming a file onto it nor a plain remove gets it out of the way.
  fs::create_directories(data / "data" / GetParam().file / "in-the-way");
  std::vector<std::string> extra{"--frames", "5"};
  // The rows for version.txt and storage.json need a new version code for their write to happen;
  // the counter write fails without one.
  if (GetParam().newVersion) {
    extra.push_back("--sdk");
    extra.push_back(WriteSdk(R"({"returns": {"tool_sdk.getVersionCode": 57}})").string());
  }
  RunResult r = Run(extra);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(Find(r.err, "brask run: start-up failed: "), std::string::npos) << r.err;
  // The failure must come before any game script starts, and the next check makes sure it is not
  // reported as an exception of Awake.
  EXPECT_EQ(Find(r.out, "start frame="), std::string::npos) << r.out;
  EXPECT_EQ(Find(r.err, "[Exception] Awake"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Files, BlockedStartUpWrite,
                         ::testing::Values(BlockedWriteCase{"Counter", "updatecounter.txt", false},
                                           BlockedWriteCase{"Version", "version.txt", true},
                                           BlockedWriteCase{"Storage", "storage.json", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFixture, AMainScriptThatDoesNotCompileCannotStart) {
  CopyFixtureGame("syntax_error", game);
  RunResult r = Run({"--frames", "5"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(Find(r.err, "brask run: main.lua does not compile: "), std::string::npos) << r.err;
  EXPECT_NE(Find(r.err, "main.lua:4:"), std::string::npos) << r.err;
  EXPECT_EQ(Find(r.out, "never printed"), std::string::npos);
}

TEST_F(RunFixture, AStartThatIsNoFunctionIsReportedAndTreatedAsAbsent) {
  CopyFixtureGame("start_not_function", game);
  RunResult r = Run({"--frames", "3"});
  ASSERT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(LinesWith(r.err, "[Error] main.lua: 'start' is a number, not a function").size(), 1u) << r.err;
  EXPECT_EQ(LinesWith(r.err, "brask run: 1 script error; first: main.lua: 'start' is a number").size(), 1u) << r.err;
  EXPECT_NE(Find(r.out, "update runs, table store true"), std::string::npos) << r.out;
  EXPECT_EQ(Find(r.err, "bad argument"), std::string::npos) << r.err;
}

TEST_F(RunFixture, AHostExceptionInStartIsReportedUnderItsName) {
  CopyFixtureGame("host_error_in_start", game);
  RunResult r = Run({"--frames", "3"});
  ASSERT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(LinesWith(r.err, "brask run: 1 script error; first: Launcher start: ").size(), 1u) << r.err;
  EXPECT_NE(Find(r.out, "start begins"), std::string::npos) << r.out;
  EXPECT_EQ(Find(r.out, "never printed"), std::string::npos) << r.out;
  EXPECT_NE(Find(r.out, "reported: Launcher start"), std::string::npos) << r.out;
  EXPECT_NE(Find(r.err, "[Exception] Launcher start: "), std::string::npos) << r.err;
  EXPECT_EQ(Find(r.err, "Routine"), std::string::npos) << r.err;
  EXPECT_NE(Find(r.out, "update after the failed start"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(data / "crash.log")) << "written before InitBugly";
  r = Run({"--frames", "3"}, {{"INIT_BUGLY", "1"}});
  ASSERT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(ReadFile(data / "crash.log").find("== Launcher start [5a1c0e93b7]"), std::string::npos);
}

TEST_F(RunFixture, RequireLoadsNothingFromTheCurrentFolder) {
  CopyFixtureGame("require_missing", game);
  const fs::path cwd = tmp.path() / "cwd";
  // Lua's usual search path includes "./?.lua", under which require("evil.mod") would find this
  // file in the current folder.
  WriteFile(cwd / "evil" / "mod.lua", "print('decoy ran') return 'decoy'");
  // The child is started inside that folder, so the decoy is within reach if the search path still
  // looks there.
  RunResult r = Run({"--frames", "2"}, {}, cwd);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Find(r.out, "require ok=false"), std::string::npos) << r.out;
  EXPECT_NE(Find(r.out, "module 'evil.mod' not found"), std::string::npos) << r.out;
  EXPECT_EQ(Find(r.out, "decoy"), std::string::npos) << r.out;
  EXPECT_NE(Find(r.out, "loadlib nil"), std::string::npos) << r.out;
}

// The seventh start with nothing scripting the dialog: answered at once as not confirmed.
TEST_F(RunFixture, AnUnscriptedRepairDialogIsAnsweredAsNotConfirmed) {
  CopyFixtureGame("probe", game);
  SeedFolders();
  WriteFile(data / "data" / "updatecounter.txt", "6");
  for (const char* realTime : {"", "real time"}) {
    WriteFile(data / "data" / "updatecounter.txt", "6");
    RunResult r = *realTime ? Run({"--dt", "0.01"}, {{"PROBE_QUIT_AT", "5"}}) : Run({"--frames", "10"});
    ASSERT_EQ(r.exitCode, 0) << realTime << r.err;
    EXPECT_EQ(LinesWith(r.err, "nothing scripts an answer to the repair dialog (tool_sdk alert); answered \"取消\" "
                               "(not confirmed)").size(), 1u) << r.err;
    EXPECT_EQ(LinesWith(r.out, "start frame=").size(), 1u) << r.out;
    for (const char* f : kFolders) EXPECT_TRUE(FolderSeeded(f)) << f;
  }
}

TEST_F(RunFixture, ARunThatEndsBeforeMainLuaStartsExitsOneWithTheReason) {
  CopyFixtureGame("probe", game);
  WriteFile(data / "data" / "updatecounter.txt", "6");
  const std::string sdk = R"({"answers": [{"frame": 50, "ModuleName": "tool_sdk", "FuncName": "alert", "Result": "x"}]})";
  RunResult r = Run({"--frames", "10", "--sdk", WriteSdk(sdk).string()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(LinesWith(r.err, "waiting for the answer to the repair dialog").size(), 1u) << r.err;
  EXPECT_NE(Find(r.err, "brask run: main.lua never started: the run ended after 10 frames while the start-up waited "
                        "for the answer to the repair dialog (tool_sdk alert)\n"),
            std::string::npos) << r.err;
  EXPECT_EQ(Find(r.out, "start frame="), std::string::npos) << r.out;
  r = Run({"--frames", "0"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(Find(r.err, "brask run: main.lua never started: the run ended after 0 frames before"), std::string::npos)
      << r.err;
}

// The story editor's start: the built-in script over the story tools' modules, a UI window, and
// none of the game's start-up steps.
TEST_F(RunFixture, TheStoryEditorStartRunsTheBuiltInScriptWithoutTheGamesStartUp) {
  CopyFixtureGame("story_editor", game);
  // Makes sure of the premise: with no main.lua in the fixture, what runs can only be the built-in
  // start script.
  ASSERT_FALSE(fs::exists(game / "main.lua"));
  RunResult r = Run({"--frames", "5", "--start", "story-editor"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const char* const inOrder[] = {"story: records ready", "story: config", "story: base.index", "story: brask.brask, UI root true",
                                 "story: global.global", "story: ui.global.index", "story: battle.battle",
                                 "story: init at 60 fps", "story: shown Main on Main saying Story editor",
                                 "story: input cleared after"};
  // Each search begins where the last match was found, so a line printed too early is missed and
  // fails the test.
  size_t at = 0;
  for (const char* line : inOrder) {
    const size_t found = r.out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << r.out;
    at = found;
  }
  // No version check, start-up counter, SDK, network or real-time log.
  for (const char* part : {"[version]", "InitCounter", "Skarn", "RealTimeLog", "NetworkManager", "no UIRoot"})
    EXPECT_TRUE(LinesWith(r.err, part).empty()) << part << "\n" << r.err;
  for (const char* file : {"version.txt", "updatecounter.txt", "storage.json"}) EXPECT_FALSE(fs::exists(data / file)) << file;
}

TEST_F(RunFixture, AStoryEditorStartScriptThatFailsCannotStart) {
  CopyFixtureGame("story_editor", game);
  // Takes away one of the modules that the built-in script loads.
  fs::remove(game / "battle" / "battle.lua");
  RunResult r = Run({"--frames", "5", "--start", "story-editor"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(Find(r.err, "the story editor's start script failed"), std::string::npos) << r.err;
  EXPECT_NE(Find(r.err, "battle.battle"), std::string::npos) << r.err;
  // In a good run "story: init" comes after the battle module, so it must not be reached here.
  EXPECT_EQ(Find(r.out, "story: init"), std::string::npos) << r.out;
}

// A game restarts itself once: the second start runs in a new environment, and the launcher no
// longer quits on the SDK's "exit" answer.
TEST_F(RunFixture, ASoftRestartStartsTheGameAgainInANewEnvironment) {
  CopyFixtureGame("soft_restart", game);
  // The "exit" answer is timed for frame 20, after the restart, when the second start is already
  // playing.
  const fs::path sdk = WriteSdk(R"({"answers": [
      {"frame": 20, "ModuleName": "platform_sdk", "FuncName": "exit", "Result": "{\"code\":200}"}]})");
  RunResult r = Run({"--frames", "40", "--sdk", sdk.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = LinesWith(r.out, ": run ");
  // The whole list is compared, so order and number count. "leftover=nil" in run 2 shows that
  // globals of the first environment are gone. Run 1 ends with onDestroy alone; onQuit comes once,
  // when the second run really quits.
  EXPECT_EQ(lines, (std::vector<std::string>{"main: run 1 leftover=nil", "start: run 1",
                                             "onDestroy: run 1 layer gone=true", "main: run 2 leftover=nil",
                                             "start: run 2", "onQuit: run 2", "onDestroy: run 2 layer gone=true"}))
      << r.out;
  EXPECT_NE(Find(r.out, "start: layer made true"), std::string::npos) << r.out;
  EXPECT_NE(Find(r.out, "update: restart requested"), std::string::npos) << r.out;
  // Frame 30 lies ten frames after the "exit" answer, so this line proves that the answer did not
  // end the game.
  EXPECT_NE(Find(r.out, "update: the second start still plays at frame 30"), std::string::npos) << r.out << r.err;
  EXPECT_NE(Find(r.err, "[Log] Reset to launch"), std::string::npos) << r.err;
  // The answer arrived, and the launcher's own listener was no longer there to quit on it.
  EXPECT_NE(Find(r.err, "onSdkEvent=>moduleName:platform_sdk; funcName:exit"), std::string::npos) << r.err;
  // Had the launcher still been listening, it would have logged this line and quit.
  EXPECT_TRUE(LinesWith(r.err, "SkarnCallback: platform_sdk exit").empty()) << r.err;
}

// At quit the Lua environment is closed after onDestroy: finalizers run, and a document the
// game still holds is freed (the sanitizer build would report it as a leak and exit 1).
TEST_F(RunFixture, TheQuitClosesTheLuaEnvironmentAfterOnDestroy) {
  WriteFile(game / "main.lua", R"(
    local rapidjson = require("rapidjson")
    held = rapidjson.Document()
    held:parse('{"a":[1,2,3]}')
    finalizer = setmetatable({}, {__gc = function() print("finalized") end})
    function onDestroy() print("onDestroy") end
  )");
  RunResult r = Run({"--frames", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const size_t destroy = Find(r.out, "onDestroy"), finalized = Find(r.out, "finalized");
  ASSERT_NE(finalized, std::string::npos) << r.out;
  EXPECT_LT(destroy, finalized);
}
