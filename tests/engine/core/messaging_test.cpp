#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "engine/core/engine.h"

using namespace engine;

namespace {

class Receiver : public MonoBehaviour {
  BRASK_TYPE(Receiver, "Tests", MonoBehaviour)
 public:
  std::vector<std::string> got;
  // The name given here is what the second argument of PostNativeMessage is matched with. The
  // callback captures `this`, so it must not be called once the Receiver is gone.
  void Awake() override { RegisterMessage("receiver", [this](const std::string& t) { got.push_back(t); }); }
};

// Passes every line on to the handler it replaced, counting them.
class CountingHandler : public ILogHandler {
 public:
  // `prev` must not be null, as both methods call it unchecked.
  explicit CountingHandler(std::shared_ptr<ILogHandler> prev) : prev_(std::move(prev)) {}
  void LogFormat(LogType t, const Object* c, const std::string& m) override {
    ++count;
    prev_->LogFormat(t, c, m);
  }
  void LogException(const std::string& m, const std::string& s, const Object* c) override {
    ++count;
    prev_->LogException(m, s, c);
  }
  // Atomic because several threads log through one handler at the same time.
  std::atomic<int> count{0};

 private:
  std::shared_ptr<ILogHandler> prev_;
};

}  // namespace

TEST(NativeMessages, DeliveredAtNextFrameToNamedObjectAndMethod) {
  Engine engine;
  LogCapture log;
  auto root = GameObject::Create("PersistRoot");
  auto* r = root->AddComponent<Receiver>();
  engine.PostNativeMessage("PersistRoot", "receiver", "{\"a\":1}");
  // Nothing is registered under this name, so the message is dropped and `got` keeps a single
  // entry.
  engine.PostNativeMessage("PersistRoot", "other", "ignored");
  engine.PostNativeMessage("Missing", "receiver", "x");
  EXPECT_TRUE(r->got.empty());
  engine.Step(0.016f);
  EXPECT_EQ(r->got, (std::vector<std::string>{"{\"a\":1}"}));
  EXPECT_TRUE(log.Contains(LogType::Warning, "SendMessage: object Missing not found!"));
}

TEST(Dispatcher, ContinuationsFromOtherThreadsRunOnTheMainThreadAtTheFrame) {
  Engine engine;
  std::vector<int> order;
  std::thread t([&] {
    for (int i = 0; i < 100; ++i) engine.dispatcher.Post([&order, i] { order.push_back(i); });
  });
  t.join();
  // Posting only queues: had a continuation run on the posting thread, `order` would be filled by
  // now. The vector needs no lock, since it is written only inside Step.
  EXPECT_TRUE(order.empty());
  engine.Step(0.016f);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(Log, HandlerChainFromManyThreadsAndEventOnMainThread) {
  Engine engine;
  LogCapture capture;
  // Wraps the handler in force, so the lines counted here are still passed on.
  auto chained = std::make_shared<CountingHandler>(Debug::logHandler());
  Debug::set_logHandler(chained);
  std::vector<std::thread::id> eventThreads;
  // The list of thread ids has no lock and relies on events being raised on the main thread alone.
  int sub = LogHub::Get().Subscribe([&](const std::string&, const std::string&, LogType) {
    eventThreads.push_back(std::this_thread::get_id());
  });
  std::vector<std::thread> ts;
  for (int k = 0; k < 8; ++k)
    ts.emplace_back([k] {
      for (int i = 0; i < 200; ++i) Debug::LogWarning("t" + std::to_string(k));
    });
  for (auto& t : ts) t.join();
  Debug::Log("main");
  // 8 threads with 200 lines each, and one line from the main thread: 1601.
  EXPECT_EQ(chained->count.load(), 1601);
  EXPECT_EQ(capture.lines().size(), 1601u);
  EXPECT_EQ(eventThreads.size(), 1u);  // only the main-thread line so far
  engine.Step(0.016f);                 // off-thread lines raise their event on the main thread
  EXPECT_EQ(eventThreads.size(), 1601u);
  for (auto id : eventThreads) EXPECT_EQ(id, std::this_thread::get_id());
  LogHub::Get().Unsubscribe(sub);
  // A handler left in place would count as a taker in the tests that follow.
  Debug::set_logHandler(nullptr);
}

// A line a subscriber logs is raised after the current line, to every subscriber; one that logs
// for every line it hears stops at the nesting bound, and what it drops is counted.
TEST(Log, ASubscribersOwnLineComesAfterTheCurrentOne) {
  Engine engine;
  std::vector<std::string> heard;
  int a = LogHub::Get().Subscribe([&](const std::string& m, const std::string&, LogType) {
    heard.push_back("a:" + m);
    if (m == "outer") Debug::Log("from a");
  });
  int b = LogHub::Get().Subscribe([&](const std::string& m, const std::string&, LogType) { heard.push_back("b:" + m); });
  Debug::Log("outer");
  EXPECT_EQ(heard, (std::vector<std::string>{"a:outer", "b:outer", "a:from a", "b:from a"}));
  LogHub::Get().Unsubscribe(b);
  LogHub::Get().Unsubscribe(a);

  int calls = 0;
  int echo = LogHub::Get().Subscribe([&](const std::string&, const std::string&, LogType) {
    ++calls;
    Debug::Log("echo");
  });
  const size_t dropped = LogHub::Get().droppedLines();
  Debug::Log("start");
  EXPECT_EQ(calls, 1 + LogHub::kMaxNesting);
  EXPECT_EQ(LogHub::Get().droppedLines(), dropped + 1);
  LogHub::Get().Unsubscribe(echo);
}

// A subscriber that an earlier one removes while a line is raised is not called with it.
TEST(Log, ASubscriberRemovedDuringALineIsSkipped) {
  Engine engine;
  int second = -1, secondCalls = 0;
  int first = LogHub::Get().Subscribe([&](const std::string&, const std::string&, LogType) {
    if (second >= 0) LogHub::Get().Unsubscribe(std::exchange(second, -1));
  });
  second = LogHub::Get().Subscribe([&](const std::string&, const std::string&, LogType) { ++secondCalls; });
  Debug::Log("line");
  EXPECT_EQ(secondCalls, 0);
  LogHub::Get().Unsubscribe(first);
}

// Lines of other threads held while the main thread is busy are bounded; the oldest go first.
TEST(Log, HeldLinesOfOtherThreadsAreBounded) {
  Engine engine;
  std::vector<std::string> got;
  int sub = LogHub::Get().Subscribe([&](const std::string& m, const std::string&, LogType) { got.push_back(m); });
  const size_t dropped = LogHub::Get().droppedLines();
  std::thread([] {
    for (size_t i = 0; i < LogHub::kMaxHeldLines + 50; ++i) Debug::Log(std::to_string(i));
  }).join();
  engine.Step(0.016f);
  ASSERT_EQ(got.size(), LogHub::kMaxHeldLines);
  EXPECT_EQ(got.front(), "50");
  EXPECT_EQ(LogHub::Get().droppedLines(), dropped + 50);
  LogHub::Get().Unsubscribe(sub);
}

// Whether a line would reach anyone: a sink, a subscriber or a handler of one's own.
TEST(Log, TakersAreSinksSubscribersOrAnOwnHandler) {
  Engine engine;
  ASSERT_FALSE(Debug::HasTakers()) << "a test before this one left a listener";
  {
    LogCapture capture;
    EXPECT_TRUE(Debug::HasTakers());
  }
  EXPECT_FALSE(Debug::HasTakers());
  int sub = LogHub::Get().Subscribe([](const std::string&, const std::string&, LogType) {});
  EXPECT_TRUE(Debug::HasTakers());
  LogHub::Get().Unsubscribe(sub);
  EXPECT_FALSE(Debug::HasTakers());
  // Even a handler that merely forwards to the default one counts, with no sink or subscriber
  // present.
  Debug::set_logHandler(std::make_shared<CountingHandler>(Debug::defaultLogHandler()));
  EXPECT_TRUE(Debug::HasTakers());
  Debug::set_logHandler(nullptr);
  EXPECT_FALSE(Debug::HasTakers());
}

// The event of an off-thread line goes to those subscribed when it was logged; a line nobody
// listened to is not kept for later.
TEST(Log, OffThreadEventGoesToThoseSubscribedWhenLogged) {
  Engine engine;
  // Joined at once, so the line is certainly logged before the subscription below.
  std::thread([] { Debug::Log("before anyone listened"); }).join();
  std::vector<std::string> got;
  int sub = LogHub::Get().Subscribe([&](const std::string& m, const std::string&, LogType) { got.push_back(m); });
  std::thread([] { Debug::Log("while subscribed"); }).join();
  engine.Step(0.016f);
  EXPECT_EQ(got, std::vector<std::string>{"while subscribed"});
  LogHub::Get().Unsubscribe(sub);
}
