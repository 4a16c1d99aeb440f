// Time values from scripts can neither stall the frame loop nor poison game time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "engine/core/engine.h"

using namespace engine;

namespace {

class Ticker : public MonoBehaviour {
  BRASK_TYPE(Ticker, "Tests", MonoBehaviour)
 public:
  int fixed = 0;
  void FixedUpdate() override { ++fixed; }
};

struct TimeFixture : ::testing::Test {
  Engine engine;
  Ticker* ticker = nullptr;
  std::shared_ptr<GameObject> go = GameObject::Create("ticker");
  void SetUp() override { ticker = go->AddComponent<Ticker>(); }
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST_F(TimeFixture, SettersRefuseValuesThatWouldStallOrPoisonTheLoop) {
  struct Case {
    const char* what;
    bool (*set)(double);
    float (*get)();
    std::vector<double> refused, accepted;
  } cases[] = {
      {"timeScale", &Time::set_timeScale, &Time::timeScale, {kNaN, kInf, -kInf, -1, -1e-6, 1e300}, {0, 0.5, 1e30}},
      {"fixedDeltaTime", &Time::set_fixedDeltaTime, &Time::fixedDeltaTime, {kNaN, kInf, 0, -0.02, 1e300}, {1e-30, 0.5}},
      {"maximumDeltaTime", &Time::set_maximumDeltaTime, &Time::maximumDeltaTime, {kNaN, kInf, 0, -1, 1e300}, {0.1, 10}},
  };
  for (auto& c : cases) {
    for (double v : c.refused) {
      const float before = c.get();
      EXPECT_FALSE(c.set(v)) << c.what << " = " << v;
      EXPECT_EQ(c.get(), before) << c.what << " = " << v;
    }
    for (double v : c.accepted) {
      EXPECT_TRUE(c.set(v)) << c.what << " = " << v;
      EXPECT_EQ(c.get(), static_cast<float>(v)) << c.what;
    }
  }
}

// A tiny fixed step or a huge time scale would ask for endless fixed steps: a frame runs at most
// maximumFixedSteps of them and the rest of the time is dropped from the fixed clock.
TEST_F(TimeFixture, FixedStepsPerFrameAreBounded) {
  struct Case {
    double timeScale, fixedDeltaTime;
  } cases[] = {{1, 1e-30}, {1e30, 0.02}, {3e38, 1e-30}};
  for (auto& c : cases) {
    ASSERT_TRUE(Time::set_timeScale(c.timeScale));
    ASSERT_TRUE(Time::set_fixedDeltaTime(c.fixedDeltaTime));
    ASSERT_TRUE(Time::set_maximumDeltaTime(10));
    ticker->fixed = 0;
    engine.Step(1.0f);
    EXPECT_EQ(ticker->fixed, engine.time.maximumFixedSteps) << c.timeScale << " " << c.fixedDeltaTime;
    EXPECT_TRUE(std::isfinite(Time::time()));
    EXPECT_TRUE(std::isfinite(Time::fixedTime()));
    // The dropped time does not come back on the next frame.
    ticker->fixed = 0;
    engine.Step(0.0f);
    EXPECT_LE(ticker->fixed, 1);
  }
}

TEST_F(TimeFixture, OrdinaryFramesRunEveryFixedStepTheyNeed) {
  engine.Step(0.1f);
  EXPECT_EQ(ticker->fixed, 5);
  engine.Step(1.0f);  // clamped to maximumDeltaTime: 1/3 s, 16 more steps and a remainder
  EXPECT_EQ(ticker->fixed, 21);
}

TEST_F(TimeFixture, AFrameOfBadLengthAdvancesNothing) {
  for (float dt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f}) {
    engine.Step(dt);
    EXPECT_EQ(Time::time(), 0.0f) << dt;
    EXPECT_EQ(Time::unscaledTime(), 0.0f) << dt;
  }
  EXPECT_EQ(ticker->fixed, 0);
}

// What is checked once per frame keys on the frame serial: engines made one after another (or
// nested) start at the same frame count, yet no two of their frames may share a serial.
TEST(FrameSerialTest, NoTwoFramesOfAnyEngineShareANumber) {
  EXPECT_EQ(Engine::FrameSerial(), 0u) << "no engine, no frame";
  std::vector<uint64_t> seen;
  {
    Engine a;
    seen.push_back(Engine::FrameSerial());
    a.Step(0.016f);
    seen.push_back(Engine::FrameSerial());
    {
      Engine b;
      seen.push_back(Engine::FrameSerial());
      b.Step(0.016f);
      seen.push_back(Engine::FrameSerial());
    }
    EXPECT_EQ(a.time.frameCount, 1);
    seen.push_back(Engine::FrameSerial());  // a again, still in its first frame
  }
  {
    Engine c;
    seen.push_back(Engine::FrameSerial());
  }
  EXPECT_EQ(Engine::FrameSerial(), 0u);
  std::set<uint64_t> distinct(seen.begin(), seen.end());
  EXPECT_EQ(distinct.size(), seen.size());
  EXPECT_EQ(distinct.count(0), 0u);
}
