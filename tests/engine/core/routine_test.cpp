/*
 * Checks when coroutines go on: StartCoroutine runs one to its first wait at once, and
 * Engine::Step resumes it at the point in a frame that the wait asks for. The routines report
 * through references, many entries with the frame count in them, so a test can tell which step
 * resumed them.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"

using namespace engine;

namespace {

class Host : public MonoBehaviour {
  BRASK_TYPE(Host, "Tests", MonoBehaviour)
};

// The coroutine keeps only the reference, so `out` must live as long as the routine can be
// resumed.
Routine Steps(std::vector<std::string>& out) {
  out.push_back("begin");
  co_await NextFrame{};
  out.push_back("next@" + std::to_string(Time::frameCount()));
  co_await EndOfFrame{};
  out.push_back("eof@" + std::to_string(Time::frameCount()));
  co_await WaitSeconds{1.0};
  out.push_back("sec@" + std::to_string(Time::frameCount()));
}

Routine Realtime(std::vector<std::string>& out) {
  co_await WaitRealtime{0.25};
  out.push_back("real@" + std::to_string(Time::frameCount()));
}

Routine Scaled(std::vector<std::string>& out) {
  co_await WaitSeconds{0.25};
  out.push_back("scaled");
}

// Has no end of its own: it runs until it is stopped or its host is destroyed.
Routine Forever(int& n) {
  for (;;) {
    ++n;
    co_await NextFrame{};
  }
}

struct RoutineTest : ::testing::Test {
  Engine engine;
  std::shared_ptr<GameObject> go = GameObject::Create("host");
  Host* host = go->AddComponent<Host>();
  std::vector<std::string> out;
};

}  // namespace

TEST_F(RoutineTest, WaitsResumeAtTheirFrameSteps) {
  host->StartCoroutine(Steps(out));
  EXPECT_EQ(out, (std::vector<std::string>{"begin"}));  // runs to its first wait at once
  engine.Step(0.1f);  // frame 1: next, then end of frame in the same frame
  EXPECT_EQ(out, (std::vector<std::string>{"begin", "next@1", "eof@1"}));
  // Nine more steps bring the time to 1.0, just short of 1.1 when the wait is due.
  for (int i = 0; i < 9; ++i) engine.Step(0.1f);
  EXPECT_EQ(out.size(), 3u);
  engine.Step(0.1f);  // time 1.1 >= 0.1 + 1.0
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3], "sec@11");
}

TEST_F(RoutineTest, TimeScaleZeroHoldsScaledWaitsButNotRealtime) {
  Time::set_timeScale(0);
  host->StartCoroutine(Scaled(out));
  host->StartCoroutine(Realtime(out));
  for (int i = 0; i < 5; ++i) engine.Step(0.1f);
  // Three steps of 0.1 are the first to pass 0.25 of real time, hence frame 3. Game time has not
  // moved, so the scaled wait still holds.
  EXPECT_EQ(out, (std::vector<std::string>{"real@3"}));
  Time::set_timeScale(1);
  for (int i = 0; i < 3; ++i) engine.Step(0.1f);
  EXPECT_EQ(out.back(), "scaled");
}

TEST_F(RoutineTest, StopsWhenHostIsDestroyedOrStopped) {
  int n = 0;
  host->StartCoroutine(Forever(n));
  engine.Step(0.1f);
  // Once at the start and once in the frame.
  EXPECT_EQ(n, 2);
  Object::Destroy(host);
  engine.Step(0.1f);  // destroyed at the end of this frame
  int after = n;
  engine.Step(0.1f);
  EXPECT_EQ(n, after);
  EXPECT_EQ(engine.routineCount(), 0u);

  auto* h2 = go->AddComponent<Host>();
  int m = 0;
  RoutineId id = h2->StartCoroutine(Forever(m));
  h2->StopCoroutine(id);
  engine.Step(0.1f);
  // The 1 comes from the run inside StartCoroutine; the step adds nothing.
  EXPECT_EQ(m, 1);
}
