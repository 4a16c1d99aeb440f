// The profiling panel over the framework's services: chunks run in the one Lua environment, the
// timed collections reach it, and the clearing buttons go on while the UI root offers no clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brask/tools/profiler_hookup.h"
#include "engine/core/log.h"
#include "tests/brask/launcher/boot_fixture.h"

using boot_test::Log;
using Wexa::Brask::BraskLuaProfiler;
using Wexa::Brask::FrameworkProfilerActions;
using Wexa::Brask::ProfilerActions;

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
    FrameworkProfilerActions::uiRootClear = nullptr;
    ProfilerActions::Set(nullptr);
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

TEST_F(HookupTest, ClearingButtonsGoOnWhileTheUIRootOffersNoClearing) {
  Press("ReportAll");
  EXPECT_EQ(Log(), std::vector<std::string>{"ReportAll"});
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "BraskLuaProfiler: the UI root offers no memory clearing; skipped"), 6);
}

TEST_F(HookupTest, ClearingButtonsUseTheUIRootsClearingOnceInstalled) {
  std::vector<std::function<void()>> pending;
  FrameworkProfilerActions::uiRootClear = [&](std::function<void()> done) { pending.push_back(std::move(done)); };
  Press("ReportAll");
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(pending.size(), static_cast<size_t>(i + 1));
    EXPECT_TRUE(Log().empty());
    pending.back()();
  }
  EXPECT_EQ(Log(), std::vector<std::string>{"ReportAll"});
  for (int i = 0; i < 3; ++i) pending.back()();
  EXPECT_EQ(pending.size(), 6u);
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
