// The main-thread dispatcher and the marked-chunk de-scrambler.
#include "brask/core/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "brask/core/lua_encrypt_util.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace Wexa::Brask;
using engine::LogType;

namespace {

struct MainThreadTest : ::testing::Test {
  std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
  engine::LogCapture log;
  void SetUp() override { MainThread::ForgetForTesting(); }
  void TearDown() override { MainThread::ForgetForTesting(); }
  // Steps frames until `done` holds (bounded in real time).
  template <class F>
  bool StepUntil(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      engine->Step(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

TEST_F(MainThreadTest, TheFirstUseMustBeOnTheMainThread) {
  std::string error;
  std::thread([&] {
    try {
      MainThread::AddTask([] {});
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
  }).join();
  EXPECT_EQ(error, "Initialize the class in main thread please");
  EXPECT_TRUE(MainThread::IsMainThread());
  // Its own hidden object, kept across scene loads.
  auto* c = engine->FindObjectOfType<MainThreadComponent>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->gameObject()->hideFlags(), uint32_t(engine::HideAndDontSave));
  engine->LoadScene("next");
  EXPECT_EQ(engine->FindObjectOfType<MainThreadComponent>(), c);
}

TEST_F(MainThreadTest, OtherThreadsQueueAndTheFrameRunsTheirTasksInOrder) {
  int ran = 0;
  MainThread::RunTask([&] { ++ran; });
  EXPECT_EQ(ran, 1) << "on the main thread a task runs at once";

  std::vector<int> order;
  std::atomic<bool> waited{false};
  bool offMain = true;
  std::thread worker([&] {
    offMain = !MainThread::IsMainThread();
    MainThread::AddTask([&] { order.push_back(1); });
    MainThread::AddTask([&] { throw std::runtime_error("boom"); });
    MainThread::RunTask([&] { order.push_back(3); });
    waited = true;
  });
  EXPECT_TRUE(StepUntil([&] { return waited.load(); }));
  worker.join();
  EXPECT_TRUE(offMain);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_TRUE(log.ContainsSubstring(LogType::Error, "boom")) << "a failing task is logged and the rest still run";
}

TEST_F(MainThreadTest, AWaitingThreadIsReleasedWhenTheObjectGoes) {
  MainThread::IsMainThread();
  std::atomic<bool> returned{false};
  bool ran = false;
  std::thread worker([&] {
    MainThread::RunTask([&] { ran = true; });
    returned = true;
  });
  auto queue = engine->FindObjectOfType<MainThreadComponent>()->_listActRunner;
  for (bool empty = true; empty; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
    std::lock_guard lk(queue->lock);
    empty = queue->runners.empty();
  }
  engine.reset();
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Warning, "dropped"));
}

TEST(LuaEncryptUtil, MarkedChunksAreDescrambledAndOthersKept) {
  EXPECT_EQ(LuaEncryptUtil::encryptChars, "NB");
  // "abc": three bytes, key 3.
  const std::string marked = std::string("NB") + char('a' ^ 3) + char('b' ^ 3) + char('c' ^ 3);
  std::string long_(300, char('x' ^ (300 & 0xFF)));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {marked, "abc"},
      {"NB" + long_, std::string(300, 'x')},
      {"NB", ""},
      {"print(1)", "print(1)"},
      {"N", "N"},
      {"nb\x01", "nb\x01"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LuaEncryptUtil::GetDecryptBytes(in), out) << in;
}

}  // namespace
