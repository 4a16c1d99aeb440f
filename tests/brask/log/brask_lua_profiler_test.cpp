// The profiling panel: its buttons through the immediate-mode model, the timed actions, the
// chunks between memory clearings chained through their completions, the staged clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brask/log/brask_lua_profiler.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using Wexa::Brask::BraskLuaProfiler;
using Wexa::Brask::ProfilerActions;

namespace {

// Records every action; a memory clearing completes only when the test says so.
class RecordingActions : public ProfilerActions {
 public:
  std::vector<std::string> calls;
  // Completions of clearings that were started but not yet ended, oldest first.
  std::vector<std::function<void()>> pendingClears;
  // Simulated time in seconds. It moves only when LuaFullGC runs, which makes the logged duration
  // exact.
  double clock = 100;
  bool failChunks = false;
  void LuaFullGC() override { calls.push_back("luagc"), clock += 0.25; }
  void ManagedGC() override { calls.push_back("managed"); }
  void ClearBundles() override { calls.push_back("bundles"); }
  void UnloadUnusedAssets() override { calls.push_back("unload"); }
  void DoChunk(const std::string& chunk) override {
    // Recorded before the throw, so a failing chunk still appears in the list.
    calls.push_back("chunk " + chunk);
    if (failChunks) throw std::runtime_error("attempt to call a nil value");
  }
  void ClearMemory(std::function<void()> done) override {
    calls.push_back("clear");
    // Holds the completion instead of calling it, which lets a test look at the state between two
    // clearings.
    pendingClears.push_back(std::move(done));
  }
  double RealTime() override { return clock; }
  // Completes the oldest clearing still running.
  bool FinishClear() {
    if (pendingClears.empty()) return false;
    // The completion is moved out and removed before it runs, because it may start another
    // clearing, and that appends to this same vector. Returning true lets a loop on FinishClear
    // drain a whole chain, including clearings begun along the way.
    auto done = std::move(pendingClears.front());
    pendingClears.erase(pendingClears.begin());
    if (done) done();
    return true;
  }
};

struct ProfilerTest : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
  BraskLuaProfiler* panel = nullptr;
  std::vector<std::string> logged;
  int sink = -1;

  void SetUp() override {
    // Set before the panel exists, so that it works with the recording actions from its first
    // frame.
    ProfilerActions::Set(actions);
    panel = engine::GameObject::Create("profiler")->AddComponent<BraskLuaProfiler>();
    sink = engine::LogHub::Get().AddSink([this](engine::LogType, const std::string& m, const std::string&) { logged.push_back(m); });
    // One frame draws the panel, so its buttons are known before the first press.
    engine.Step(0.016f);
  }
  void TearDown() override {
    // The sink captures the fixture, so it has to be removed before the fixture is destroyed.
    engine::LogHub::Get().RemoveSink(sink);
    ProfilerActions::Set(nullptr);
  }
  // Labels may repeat: "Start" and "End" occur in two rows, and occurrence 1 picks the second. The
  // press takes effect during the step that follows.
  void Press(const std::string& label, size_t occurrence = 0) {
    engine.gui.PressLabel(label, occurrence);
    engine.Step(0.016f);
  }
};

TEST_F(ProfilerTest, ThePanelDrawsTwelveButtons) {
  const auto& b = engine.gui.buttons();
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(b[0].label, "LuaGC");
  EXPECT_EQ(b[0].rect, engine::Rect(50, 340, 80, 40));
  EXPECT_EQ(b[3].label, "ReourceClear");
  EXPECT_EQ(b[4].rect, engine::Rect(400, 40, 80, 40));
  EXPECT_EQ(b[11].label, "GC");
  EXPECT_EQ(b[11].rect, engine::Rect(800, 240, 80, 40));
}

TEST_F(ProfilerTest, TimedButtonsRunTheirActionAndLogTheSeconds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"LuaGC", "luagc"}, {BraskLuaProfiler::kManagedGCLabel, "managed"}, {"BundleClear", "bundles"}, {"ReourceClear", "unload"}};
  for (auto& [label, call] : cases) {
    actions->calls.clear();
    logged.clear();
    Press(label);
    EXPECT_EQ(actions->calls, std::vector<std::string>{call}) << label;
  }
  actions->calls.clear();
  logged.clear();
  Press("LuaGC");
  // The clock goes from 100 to 100.25 inside LuaFullGC, so the difference is logged as "0.25" and
  // nothing else is logged.
  EXPECT_EQ(logged, std::vector<std::string>{"0.25"});
}

TEST_F(ProfilerTest, TheTopRowRunsItsChunksAtOnce) {
  Press("Start");
  Press("End");
  EXPECT_EQ(actions->calls, (std::vector<std::string>{"chunk startName()", "chunk endName()"}));
}

TEST_F(ProfilerTest, AChunkRunsOnlyAfterThreeClearingsHaveEndedOneAfterAnother) {
  Press("Start", 1);
  // One clearing at a time: the next starts from the completion of the one before.
  EXPECT_EQ(actions->calls, std::vector<std::string>{"clear"});
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(actions->FinishClear());
  EXPECT_EQ(actions->calls, (std::vector<std::string>{"clear", "clear", "clear"}));
  // The third completion does two things at once: it runs the chunk at index 3 and starts the
  // fourth clearing, which is why the last entry is "clear" again.
  ASSERT_TRUE(actions->FinishClear());
  EXPECT_EQ(actions->calls.back(), "clear");
  EXPECT_EQ(actions->calls[3], "chunk StartH()");
  while (actions->FinishClear()) {}
  EXPECT_EQ(actions->calls, (std::vector<std::string>{"clear", "clear", "clear", "chunk StartH()", "clear", "clear", "clear"}));
}

TEST_F(ProfilerTest, TheSecondRowChainsItsOwnChunks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"After", "chunk AfterH()"}, {"End", "chunk EndH()"}, {"ReportSSR", "chunk ReportH()"}, {"ReportAll", "chunk ReportAll()"}};
  for (auto& [label, chunk] : cases) {
    actions->calls.clear();
    // "End" is also a top-row label, so its second occurrence is needed; the other labels are
    // found at the first.
    Press(label, label == "End" ? 1 : 0);
    while (actions->FinishClear()) {}
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"clear", "clear", "clear", chunk, "clear", "clear", "clear"})) << label;
  }
  actions->calls.clear();
  Press("GC");
  while (actions->FinishClear()) {}
  // This button runs no chunk and chains four clearings in a row.
  EXPECT_EQ(actions->calls, (std::vector<std::string>(4, "clear")));
}

TEST_F(ProfilerTest, AFailingChunkIsReportedAndTheClearingsAfterItStillRun) {
  actions->failChunks = true;
  Press("ReportAll");
  while (actions->FinishClear()) {}
  // Three clearings before the chunk and three after it: the exception is logged and does not
  // break the chain.
  EXPECT_EQ(std::count(actions->calls.begin(), actions->calls.end(), "clear"), 6);
  EXPECT_NE(std::find(logged.begin(), logged.end(), "BraskLuaProfiler: ReportAll(): attempt to call a nil value"), logged.end());
}

TEST_F(ProfilerTest, ThePanelsDestructionEndsItsChain) {
  Press("GC");
  // The panel goes away while its first clearing is still running. The completion is called
  // afterwards all the same, and must start nothing more on the destroyed panel.
  engine::Object::DestroyImmediate(panel->gameObject());
  while (actions->FinishClear()) {}
  EXPECT_EQ(actions->calls, std::vector<std::string>{"clear"});
}

TEST_F(ProfilerTest, TheStagedCleanUpTakesOneStepPerFrame) {
  bool done = false;
  panel->ClearUnUsedAssets([&] { done = true; });
  // The first step runs inside the call itself, before a frame has passed.
  EXPECT_EQ(actions->calls, std::vector<std::string>{"luagc"});
  const std::vector<std::vector<std::string>> frames = {
      {"luagc", "bundles"}, {"luagc", "bundles", "managed"}, {"luagc", "bundles", "managed", "unload"}};
  for (auto& want : frames) {
    engine.Step(0.016f);
    EXPECT_EQ(actions->calls, want);
    EXPECT_FALSE(done);
  }
  // The callback gets a frame of its own: three frames add one action each, and the fourth only
  // reports completion.
  engine.Step(0.016f);
  EXPECT_TRUE(done);
}

}  // namespace
