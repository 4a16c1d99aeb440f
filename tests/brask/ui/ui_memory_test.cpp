// The UI root's memory-clearing sequences: their order, their waits and their callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brask/ui/ui_root_memory.h"
#include "tests/brask/ui/ui_fixture.h"

using namespace ui_test;

namespace {

// Checks the order and timing of the memory-clearing calls by putting recording lambdas behind the
// three static hooks of UIRootMemory. Each hook appends a word to seen, so one vector shows what
// ran and in which order while Frames moves the engine clock. The hooks are static and capture the
// fixture, so TearDown must null them before the fixture goes, or a later call would reach a dead
// object.
struct MemoryTest : UIFixture {
  std::vector<std::string> seen;
  // What the step hook answers; it stays false here, so a step is reported as not finished.
  bool stepFinishes = false;
  void SetUp() override {
    UIFixture::SetUp();
    UIRootMemory::luaFullGC = [this] { seen.push_back("lua"); };
    UIRootMemory::luaGCStep = [this](int32_t step) {
      seen.push_back("step " + std::to_string(step));
      return stepFinishes;
    };
    UIRootMemory::unloadUnusedAssets = [this] { seen.push_back("unload"); };
  }
  void TearDown() override {
    UIRootMemory::luaFullGC = nullptr;
    UIRootMemory::luaGCStep = nullptr;
    UIRootMemory::unloadUnusedAssets = nullptr;
    UIFixture::TearDown();
  }
  // Frames of `dt` seconds until `n` frames have passed.
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }
};

TEST_F(MemoryTest, TheFullClearCallsBackAfterFourFrameEndsAndTheLightOnesWait) {
  Start();
  UIRootMemory::ClearUnUsedAssets(Action([this] { seen.push_back("done"); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"lua"}));
  Frames(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"lua"}));  // four frame ends, the first this frame's
  Frames(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"lua", "unload", "done"}));

  seen.clear();
  // At 0.1 s a frame nothing may run by 0.3 s, and the collection must have run by 0.5 s.
  UIRootMemory::LightGC();
  Frames(3);  // 0.3 s
  EXPECT_TRUE(seen.empty());
  Frames(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"lua"}));

  seen.clear();
  UIRootMemory::ResourceGC();
  // 1.2 s is still too early; the three frames after it reach 1.5 s.
  Frames(12);
  EXPECT_TRUE(seen.empty());
  Frames(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"unload"}));

  seen.clear();
  UIRootMemory::LightGCStep(7);
  Frames(10);
  EXPECT_EQ(seen, (std::vector<std::string>{"step 7"}));
}

TEST_F(MemoryTest, ASingleAssetInUseIsReportedAndCalledBackAtOnce) {
  files.push_back({"UI/pic.png", MakePng(2, 2, 1, 2, 3)});
  Start();
  am.LoadAssetSync("UI/pic.png");  // in use: not parked
  int calls = 0;
  engine::LogCapture capture;
  UIRootMemory::ClearSingleAsset("UI/pic.png", Action([&] { ++calls; }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(capture.Contains(engine::LogType::Log, "Asset: UI/pic.png refCount is not 0, can not unload"));
}

TEST_F(MemoryTest, ADestroyedRootDropsItsSequencesAndTheirCallbacks) {
  Start();
  int calls = 0;
  UIRootMemory::ClearUnUsedAssets(Action([&] { ++calls; }));
  engine::Object::DestroyImmediate(root);
  // Six frames are more than the five that were enough for the callback in the first test.
  Frames(6);
  EXPECT_EQ(calls, 0);
  // Without a root the native entry still answers.
  UIRootMemory::ClearUnUsedAssets(Action([&] { ++calls; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
