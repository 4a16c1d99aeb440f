// The rotating log files and the script log listeners.
#include "brask/log/local_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <string>

#include "brask/bindings.h"
#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

using namespace Wexa::Brask;
using brask_test::FileSizeLimit;
using brask_test::ReadFile;
using brask_test::TempDir;
using brask_test::WriteFile;
namespace fs = std::filesystem;

namespace {

// The UTF-8 byte order mark. Expected file contents carry it once at the start, so an append that
// wrote it again would fail the comparison.
const std::string kBom = "\xEF\xBB\xBF";

struct LocalLogTest : ::testing::Test {
  TempDir tmp;
  std::unique_ptr<engine::Engine> engine;
  std::shared_ptr<engine::GameObject> root;
  std::string logDir;

  void SetUp() override { Boot(); }
  void TearDown() override { Shutdown(); }

  // One run of the game: a fresh engine, settings read from disk, the log component started
  // (after `beforeStart`).
  LocalLog* Boot(const std::function<void()>& beforeStart = {}) {
    engine = std::make_unique<engine::Engine>();
    engine->app.platform = engine::RuntimePlatform::Android;
    engine->app.persistentDataPath = tmp / "persist";
    engine->app.dataPath = tmp / "app";
    logDir = tmp / "persist/data/log";
    PlatformInterface::ResetInstance();
    LocalStorage::ResetState();
    LocalLog::ResetState();
    if (beforeStart) beforeStart();
    root = engine::GameObject::Create("PersistRoot");
    LocalLog* log = LocalLog::instance();
    engine->Step(0.016f);  // starts the component
    return log;
  }
  void Shutdown() {
    root.reset();
    engine.reset();
    LocalLog::ResetState();
    LocalStorage::ResetState();
    PlatformInterface::ResetInstance();
  }
  LocalLog* Reboot() {
    Shutdown();
    return Boot();
  }
  std::string File(int id) const { return logDir + "/" + std::to_string(id) + ".log"; }
};

}  // namespace

TEST_F(LocalLogTest, EachRunTakesTheNextFileAndTenWrapsToOne) {
  LocalLog* log = LocalLog::instance();
  EXPECT_EQ(log->logPath(), File(1));
  EXPECT_EQ(LocalStorage::GetValue(LocalLog::kLastLogIdKey), "1");
  // SetUp was run 1, so these are runs 2 to 10, and the eleventh run below gets id 1 again.
  for (int id = 2; id <= 10; ++id) EXPECT_EQ(Reboot()->logPath(), File(id));
  // The old file of id 1 is deleted when its turn comes again.
  WriteFile(File(1), "old run");
  EXPECT_EQ(Reboot()->logPath(), File(1));
  // The file is gone, not just emptied: nothing has been logged in this run, so no new one was
  // made.
  EXPECT_FALSE(fs::exists(File(1)));
  EXPECT_EQ(Reboot()->logPath(), File(2));
}

TEST_F(LocalLogTest, ABadStoredIdCountsAsAbsentAndASecondStartChangesNothing) {
  // "x" is not a number and 99999999999 does not fit a 32-bit int. Neither may stop the start or
  // yield an odd file name.
  for (const char* stored : {"x", "", "99999999999"}) {
    SCOPED_TRACE(stored);
    LocalStorage::SetValue(LocalLog::kLastLogIdKey, std::string(stored));
    // Reboot drops the settings held in memory, so the bad value must reach disk to be seen by the
    // next run.
    LocalStorage::Save();
    EXPECT_EQ(Reboot()->logPath(), File(1));
  }
  LocalLog* log = LocalLog::instance();
  // A repeated Start must neither move on to id 2 nor listen twice; a second listener would make
  // the queue size below 2.
  log->Start();
  EXPECT_EQ(log->logPath(), File(1));
  EXPECT_EQ(LocalStorage::GetValue(LocalLog::kLastLogIdKey), "1");
  log->isEnableLog = true;
  engine::Debug::Log("once");
  EXPECT_EQ(LocalLog::_logContentList().size(), 1u);
}

TEST_F(LocalLogTest, LinesAreQueuedWhileOnAndWrittenOncePerFrameWithAByteOrderMark) {
  LocalLog* log = LocalLog::instance();
  engine::Debug::Log("before, off");
  engine->Step(0.016f);
  EXPECT_FALSE(fs::exists(log->logPath()));  // nothing queued: the file is never made
  EXPECT_EQ(log->GetLogHistoryCount(), 0);

  log->isEnableLog = true;
  engine::Debug::Log("hello");
  engine::Debug::LogWarning("careful");
  engine::Debug::LogException("boom", "at main.lua:3");
  engine::Debug::LogError("bad");
  engine->Step(0.016f);
  // An exception adds its stack as a second line. The error has no stack here and leaves that line
  // empty, hence the double line feed after "bad".
  EXPECT_EQ(ReadFile(log->logPath()), kBom + "hello\ncareful\nboom\nat main.lua:3\nbad\n\n");
  // The count goes up by one for the frame's write, not by one for each of the four lines.
  EXPECT_EQ(log->GetLogHistoryCount(), 1);
  engine::Debug::Log("later");
  // Queued while on, kept while off, written once on again.
  log->isEnableLog = false;
  engine->Step(0.016f);
  log->isEnableLog = true;
  engine->Step(0.016f);
  EXPECT_EQ(ReadFile(log->logPath()), kBom + "hello\ncareful\nboom\nat main.lua:3\nbad\n\nlater\n");

  EXPECT_TRUE(log->CopyLogContent(log->logPath()));
  // The copied text starts with the first line itself, so the byte order mark is left out of the
  // clipboard.
  EXPECT_EQ(engine::GUIUtility::systemCopyBuffer().substr(0, 6), "hello\n");
  EXPECT_FALSE(log->CopyLogContent(File(7)));
}

TEST_F(LocalLogTest, AFailedWriteKeepsTheLinesInOrderAndIsReportedOnce) {
  LocalLog* log = LocalLog::instance();
  log->isEnableLog = true;
  // A folder in the way of the file fails every write, for root too.
  fs::create_directories(log->logPath());
  engine::LogCapture capture;
  engine::Debug::Log("one");
  engine::Debug::Log("two");
  // Two frames mean two failed attempts, yet one failure line is expected.
  engine->Step(0.016f);
  engine->Step(0.016f);
  size_t failures = 0;
  for (const auto& line : capture.lines())
    if (line.message.find("LocalLog: cannot write") == 0) ++failures;
  EXPECT_EQ(failures, 1u);
  // If the failure line were queued too, a lasting failure would feed the queue it cannot empty.
  EXPECT_EQ(LocalLog::_logContentList().size(), 2u);  // the failure line itself is not queued
  // With the folder gone the next frame succeeds, and the kept lines go out ahead of "three".
  fs::remove(log->logPath());
  engine::Debug::Log("three");
  engine->Step(0.016f);
  EXPECT_EQ(ReadFile(log->logPath()), kBom + "one\ntwo\nthree\n");
}

TEST_F(LocalLogTest, TheQueueIsBoundedAndSaysHowManyItDropped) {
  LocalLog* log = LocalLog::instance();
  log->isEnableLog = true;
  for (size_t i = 0; i < LocalLog::kMaxQueuedLines + 5; ++i) engine::Debug::Log("line " + std::to_string(i));
  EXPECT_EQ(LocalLog::_logContentList().size(), LocalLog::kMaxQueuedLines);
  EXPECT_EQ(LocalLog::droppedLines(), 5u);
  engine->Step(0.016f);
  const std::string text = ReadFile(log->logPath());
  EXPECT_EQ(text.find(kBom + "LocalLog: 5 lines dropped: more than 20000 arrived in one frame\n"), 0u);
  EXPECT_NE(text.find("\nline 5\n"), std::string::npos);
  EXPECT_EQ(text.find("\nline 4\n"), std::string::npos);
}

TEST_F(LocalLogTest, ScriptListenersAttachOnceAndOneThatRaisesDoesNotStopTheOthers) {
  static const bool bound = [] {
    engine::script::BindEngineCoreOnce();
    BindLocalLog();
    return true;
  }();
  (void)bound;
  auto env = std::make_unique<engine::script::LuaEnv>();
  env->DoString(R"(
    L = CS.Wexa.Brask.LocalLog
    got, bad = {}, 0
    function listen(c, s, t) got[#got + 1] = c .. "|" .. s .. "|" .. t end
    function raising() bad = bad + 1; error("listener fails") end
    L.AttachLuaLog(raising)
    L.AttachLuaLog(listen)
    L.AttachLuaLog(listen)
  )", "test");
  engine::LogCapture capture;
  engine::Debug::LogWarning("w");
  engine::Debug::LogError("e");
  // listen was attached twice but hears each line once, although raising, attached first, fails
  // before it.
  EXPECT_EQ(env->DoString("return table.concat(got, ',')", "test")[0].text, "w||2,e||0");
  EXPECT_EQ(env->DoString("return bad", "test")[0].integer, 2);
  // One detach is enough for listen, since the second attach added nothing.
  env->DoString("L.DettachLuaLog(listen); L.DettachLuaLog(raising)", "test");
  engine::Debug::Log("x");
  EXPECT_EQ(env->DoString("return #got", "test")[0].integer, 2);
  // Listeners hear lines whether or not writing is on; the instance reads from scripts.
  EXPECT_EQ(env->DoString("return CS.Wexa.Brask.MonoSingleton(L).instance.logPath", "test")[0].text, File(1));
  // Drops what the log still holds from scripts before the Lua environment goes away.
  LocalLog::ResetState();
  env.reset();
}

// With the disk full an entry is in the file whole or not at all: a torn write is cut back and
// the entry written whole once there is room, also at quit.
TEST_F(LocalLogTest, WithTheDiskFullEveryLineIsWholeOrAbsent) {
  LocalLog* log = LocalLog::instance();
  log->isEnableLog = true;
  engine::Debug::Log("first");
  engine->Step(0.016f);
  const std::string start = kBom + "first\n";
  ASSERT_EQ(ReadFile(log->logPath()), start);
  engine::LogCapture capture;
  {
    FileSizeLimit full(start.size() + 10);  // room for part of the next line only
    engine::Debug::Log("seq 1268 xxxxxxxxxxxxxxxxxxxx");
    engine::Debug::Log("seq 1269");
    engine->Step(0.016f);
    EXPECT_EQ(ReadFile(log->logPath()), start);
    engine->Step(0.016f);
    EXPECT_EQ(ReadFile(log->logPath()), start);
    EXPECT_EQ(LocalLog::_logContentList().size(), 2u);
    EXPECT_TRUE(capture.ContainsSubstring(engine::LogType::Error, "LocalLog: cannot write"));
    // Room for one of the two: that one lands, the other waits.
    full.Set(start.size() + 30);
    engine->Step(0.016f);
    EXPECT_EQ(ReadFile(log->logPath()), start + "seq 1268 xxxxxxxxxxxxxxxxxxxx\n");
  }
  engine->Step(0.016f);
  const std::string written = start + "seq 1268 xxxxxxxxxxxxxxxxxxxx\nseq 1269\n";
  EXPECT_EQ(ReadFile(log->logPath()), written);
  // At quit with the disk still full the file keeps whole lines only.
  const std::string path = log->logPath();
  {
    FileSizeLimit full(written.size() + 3);
    engine::Debug::Log("at quit");
    engine->Shutdown();
  }
  EXPECT_EQ(ReadFile(path), written);
}

// Lines dropped while writes fail are told in the file once writing works again.
TEST_F(LocalLogTest, TheDropNoteSurvivesFailedWrites) {
  LocalLog* log = LocalLog::instance();
  log->isEnableLog = true;
  engine::Debug::Log("first");
  engine->Step(0.016f);
  const std::string start = kBom + "first\n";
  {
    FileSizeLimit full(start.size());
    engine::Debug::Log("fails");
    engine->Step(0.016f);  // writing fails from here on
    for (size_t i = 0; i < LocalLog::kMaxQueuedLines + 6; ++i) engine::Debug::Log("line " + std::to_string(i));
    engine->Step(0.016f);
    engine->Step(0.016f);
    EXPECT_EQ(ReadFile(log->logPath()), start);
    EXPECT_EQ(LocalLog::droppedLines(), 7u);
  }
  engine->Step(0.016f);
  const std::string text = ReadFile(log->logPath());
  const std::string note = "LocalLog: 7 lines dropped while they could not be written\n";
  EXPECT_EQ(text.find(start + note + "line 6\n"), 0u);
  EXPECT_EQ(text.find(note, start.size() + 1), std::string::npos);
  EXPECT_EQ(LocalLog::droppedLines(), 0u);
}

// A line logged inside a log listener reaches the file and the other listeners, after the line
// being delivered.
TEST_F(LocalLogTest, ALineLoggedInsideAListenerIsWrittenAfterTheCurrentOne) {
  LocalLog* log = LocalLog::instance();
  log->isEnableLog = true;
  std::vector<std::string> heard;
  const LuaLog echo = [](const std::string& c, const std::string&, int32_t) {
    if (c == "outer") engine::Debug::Log("inner");
  };
  const LuaLog listen = [&](const std::string& c, const std::string&, int32_t) { heard.push_back(c); };
  LocalLog::AttachLuaLog(echo);
  LocalLog::AttachLuaLog(listen);
  engine::Debug::Log("outer");
  engine->Step(0.016f);
  EXPECT_EQ(ReadFile(log->logPath()), kBom + "outer\ninner\n");
  EXPECT_EQ(heard, (std::vector<std::string>{"outer", "inner"}));
}

// Other threads' lines held over a long frame count against the same cap, and the note says so.
TEST_F(LocalLogTest, OtherThreadsLinesDuringAStallAreCappedAndCounted) {
  LocalLog* log = LocalLog::instance();
  log->isEnableLog = true;
  std::thread([] {
    for (size_t i = 0; i < engine::LogHub::kMaxHeldLines + 30; ++i) engine::Debug::Log("t" + std::to_string(i));
  }).join();
  engine->Step(0.016f);
  const std::string text = ReadFile(log->logPath());
  EXPECT_EQ(text.find(kBom + "LocalLog: 30 lines dropped: more than 20000 arrived in one frame\nt30\n"), 0u);
}

// A listener that destroys the log's object while a line is delivered: the destroyed component
// hears nothing more.
TEST_F(LocalLogTest, AListenerThatDestroysTheLogWhileALineIsDeliveredIsSafe) {
  Shutdown();
  std::shared_ptr<engine::GameObject>* rootRef = &root;
  const LuaLog destroyer = [rootRef](const std::string& c, const std::string&, int32_t) {
    if (c == "destroy" && *rootRef) engine::Object::DestroyImmediate(rootRef->get());
  };
  Boot([&] { LocalLog::AttachLuaLog(destroyer); });
  LocalLog::instance()->isEnableLog = true;
  engine::Debug::Log("destroy");
  EXPECT_TRUE(root->destroyed());
  EXPECT_TRUE(LocalLog::_logContentList().empty());
  engine->Step(0.016f);
}
