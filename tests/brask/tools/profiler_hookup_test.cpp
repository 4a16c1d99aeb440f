// The profiling panel over the framework's services: chunks run in the one Lua environment, the
// timed collections reach it, and the clearing buttons run the UI root's full clear, each started
// by the completion of the one before (and go on without one when there is no UI root).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brask/tools/profiler_hookup.h"
#include "brask/ui/ui_root.h"
#include "brask/ui/ui_root_memory.h"
#include "engine/core/log.h"
#include "engine/ui/ui_stage.h"
#include "tests/brask/launcher/boot_fixture.h"

using boot_test::Log;
using Wexa::Brask::BraskLuaProfiler;
using Wexa::Brask::FrameworkProfilerActions;
using Wexa::Brask::ProfilerActions;
using Wexa::Brask::UIRootMemory;

namespace {

struct HookupTest : boot_test::BootTest {
  BraskLuaProfiler* panel = nullptr;
  std::vector<std::string> warnings;
  int sink = -1;
  void SetUp() override {
    BootTest::SetUp();
    Wexa::Brask::InstallFrameworkProfilerActions();
    GlobalLuaEnv::Instance().Initialize();
    GlobalLuaEnv::Instance().DoString(R"(
      function startName() CS.Probe.Record("startName") end
      function ReportAll() CS.Probe.Record("ReportAll") end
      garbage = setmetatable({}, {__gc = function() CS.Probe.Record("collected") end})
    )");
    panel = engine::GameObject::Create("profiler")->AddComponent<BraskLuaProfiler>();
    sink = engine::LogHub::Get().AddSink([this](engine::LogType t, const std::string& m, const std::string&) {
      if (t == engine::LogType::Warning) warnings.push_back(m);
    });
    engine.Step(0.02f);
  }
  void TearDown() override {
    engine::LogHub::Get().RemoveSink(sink);
    UIRootMemory::unloadUnusedAssets = nullptr;
    ProfilerActions::Set(nullptr);
    engine::ui::UIStage::Reset();
    BootTest::TearDown();
  }
  void Press(const std::string& label, size_t n = 0) {
    engine.gui.PressLabel(label, n);
    engine.Step(0.02f);
  }
};

TEST_F(HookupTest, ButtonsReachTheLuaEnvironment) {
  Press("Start");
  EXPECT_EQ(Log(), std::vector<std::string>{"startName"});
  GlobalLuaEnv::Instance().DoString("garbage = nil");
  Press("LuaGC");
  EXPECT_EQ(Log().back(), "collected");
}

TEST_F(HookupTest, ClearingButtonsGoOnWithoutAUIRoot) {
  Press("ReportAll");
  EXPECT_EQ(Log(), std::vector<std::string>{"ReportAll"});
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "BraskLuaProfiler: no UI root; memory clearing skipped"), 6);
}

TEST_F(HookupTest, ClearingButtonsRunTheUIRootsClearEachAfterTheOneBeforeCompleted) {
  auto persist = engine::GameObject::Create("PersistRoot");
  persist->AddComponent<Wexa::Brask::UIRoot>();
  // The engine's unloading is the clear's last step before its completion, one frame end later.
  std::vector<int> unloads;
  int frame = 0;
  UIRootMemory::unloadUnusedAssets = [&] {
    unloads.push_back(frame);
    Log().push_back("unload");
  };
  Press("ReportAll");
  for (frame = 1; frame <= 40 && unloads.size() < 6; ++frame) engine.Step(0.02f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"unload", "unload", "unload", "ReportAll", "unload", "unload", "unload"}));
  ASSERT_EQ(unloads.size(), 6u);
  // Each clear waits for four frame ends, and the next starts from its completion.
  for (size_t i = 1; i < unloads.size(); ++i) EXPECT_EQ(unloads[i] - unloads[i - 1], 4) << i;
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
