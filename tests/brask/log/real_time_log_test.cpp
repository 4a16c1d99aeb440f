// The real-time log channel against a real WebSocket service on loopback.
#include "brask/log/real_time_log.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "brask/core/local_storage.h"
#include "brask/core/platform_interface.h"
#include "brask/core/text_codec.h"
#include "engine/core/engine.h"
#include "brask/ui/ui_root.h"
#include "engine/core/log.h"
#include "engine/ui/ui_package.h"
#include "engine/ui/ui_stage.h"
#include "tests/support/temp_dir.h"
#include "brask/log/web_socket_client.h"
#include "ws_test_server.h"

using namespace Wexa::Brask;
using brask_test::TempDir;
using brask_test::WriteFile;
using logtest::WsTestServer;
namespace fs = std::filesystem;

namespace {

// Turns "%41" into "A" and copies other characters, including "+", unchanged. A percent sign
// without two characters after it is copied too. The two characters must be hex digits, as
// std::stoi throws when it finds none.
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Takes the first place where the key and "=" occur, still percent-encoded. For "token" in
// "?token=1001&setting=1" it gives "1001".
std::string QueryValue(const std::string& target, const std::string& key) {
  const size_t at = target.find(key + "=");
  if (at == std::string::npos) return "<missing>";
  const size_t start = at + key.size() + 1;
  // For the last value there is no "&" and find returns npos; substr then clips the huge length to
  // the end of the text.
  return target.substr(start, target.find('&', start) - start);
}

// A message the channel sent, as JSON.
struct Sent {
  rapidjson::Document doc;
  explicit Sent(const std::string& text) { doc.Parse(text.c_str()); }
  // Tells a missing key from a null one, so a failed check shows which it was. Text that is not a
  // JSON object reads as absent. Other values must be strings, because GetString asserts on
  // anything else.
  std::string operator[](const char* key) const {
    if (!doc.IsObject() || !doc.HasMember(key)) return "<absent>";
    return doc[key].IsNull() ? "<null>" : doc[key].GetString();
  }
};

// The service and the channel do real network work, so tests wait on conditions through StepUntil
// and do not assume that a result is there at once.
struct NetRealTimeLog : ::testing::Test {
  TempDir tmp;
  engine::Engine engine;
  std::string writeRoot;

  void SetUp() override {
    engine.app.platform = engine::RuntimePlatform::Android;
    engine.app.persistentDataPath = tmp / "persist";
    engine.app.dataPath = tmp / "app";
    writeRoot = tmp / "persist/data";
    PlatformInterface::ResetInstance();
    LocalStorage::ResetState();
    RealTimeLog::ResetState();
    // Nothing listens there: a connect a test does not aim anywhere fails at once.
    RealTimeLog::RELEASE_HOST = "ws://127.0.0.1:1/ssr";
  }
  void TearDown() override {
    // Runs while the engine member is still alive, so the channel is closed before the engine is
    // destroyed.
    RealTimeLog::ResetState();
    RealTimeLog::SetCaFileForTesting("");
    RealTimeLog::RELEASE_HOST = "wss://log.brask.invalid/ssr";
    LocalStorage::ResetState();
    PlatformInterface::ResetInstance();
  }

  // Checks the condition before each frame and gives up after 30 seconds. The frames let the
  // channel deliver what arrived, and the short sleep leaves time to the network threads. The
  // condition may run many times, so it must bear repeating.
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.Step(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Connects to the service and waits for the task.
  bool ConnectTo(WsTestServer& server, const char* scheme = "ws") {
    // The port is taken from the running service, so the address has to be set before each
    // connect.
    RealTimeLog::RELEASE_HOST = std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port()) + "/ssr";
    auto task = RealTimeLog::instance()->Connect(std::string("tok"), std::string("me"), 1);
    EXPECT_TRUE(StepUntil([&] { return task->IsCompleted(); }));
    return task->Result();
  }
  // A channel starts unmatched and sends no log lines until this command is handled. ASSERT_TRUE
  // needs a void function, and a failure here ends the helper, not the calling test.
  void Match(WsTestServer& server) {
    server.Send(R"(["match","match"])");
    ASSERT_TRUE(StepUntil([] { return RealTimeLog::instance()->match(); }));
  }
  // Waits until the service has received a message containing `part`.
  std::string ReceivedWith(WsTestServer& server, const std::string& part) {
    // Stays empty when the wait times out. The first message that fits wins, so the searched part
    // must not occur in an earlier message of the test.
    std::string found;
    StepUntil([&] {
      for (const auto& m : server.received())
        if (m.find(part) != std::string::npos) return (found = m), true;
      return false;
    });
    return found;
  }
  // Sends a marker through the channel and waits for it, so everything sent before it has arrived.
  void Flush(WsTestServer& server) {
    // The marker goes out as bare text, and a WebSocket connection keeps order. Once it is the
    // last message received, a line still missing was not sent before it.
    RealTimeLog::instance()->send(std::string("marker"));
    ASSERT_TRUE(StepUntil([&] {
      auto r = server.received();
      return !r.empty() && r.back() == "marker";
    }));
  }
  // Sends bursts of numbered lines and checks how they arrive.
  void BurstThenClose(WsTestServer& server);
  // Looks only at what has arrived so far, without running frames. To prove that something was not
  // sent, call Flush first.
  bool AnyReceivedWith(WsTestServer& server, const std::string& part) {
    for (const auto& m : server.received())
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(NetRealTimeLog, TheOpeningAddressCarriesEveryValuePercentEncoded) {
  WsTestServer server;
  // Holds characters that would split or end a query value if sent raw, and some that take several
  // bytes in UTF-8.
  const std::string name = "A&B=C D 张三";
  LocalStorage::SetValue("LAST_USER_ID", "1001");
  LocalStorage::SetValue("LAST_USER_NAME", name);
  LocalStorage::SetValue("LAST_SELECT_SERVER_ID", "s7");
  RealTimeLog::RELEASE_HOST = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ssr";
  ASSERT_TRUE(RealTimeLog::tryConnect(std::vector<std::string>{"1001"}, false));
  // tryConnect returns before the connection stands, so the address can be read only after the
  // service has seen it.
  ASSERT_TRUE(StepUntil([&] { return server.connections() == 1; }));
  const std::string target = server.targets().at(0);
  EXPECT_EQ(target.rfind("/ssr?connectType=push&token=1001&setting=1&param=", 0), 0u) << target;
  const std::string param = QueryValue(target, "param");
  // The braces, quotes and "=" of the JSON, and any "=" padding from Base64, must all be escaped.
  EXPECT_EQ(param.find_first_of("{}\"&= "), std::string::npos) << param;
  // One round of percent-decoding gives the JSON back. The name inside it remains Base64, so its
  // characters cannot disturb the JSON either.
  EXPECT_EQ(PercentDecode(param), "{\"token\":\"1001\",\"name\":\"" + Base64Encode(name) +
                                      "\",\"setting\":\"1\",\"server\":\"s7\",\"device\":\"unknown\"}");
}

TEST_F(NetRealTimeLog, DeviceSelectionByTheStoredSettings) {
  LocalStorage::SetValue("LAST_USER_ID", "1001");
  LocalStorage::SetValue("LAST_USER_NAME", "neo");
  // The list separates its entries with "|", and either the stored id or the stored name is enough
  // for a match.
  struct Case {
    const char* name;
    const char* storedList;  // nullptr: none
    bool expected;
  } cases[] = {{"no list", nullptr, false},
               {"list names the id", "7|1001", true},
               {"list names the name", "neo", true},
               {"list names someone else", "7|8", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.storedList) LocalStorage::SetValue("connect_online_list", std::string(c.storedList));
    else LocalStorage::ClearValue("connect_online_list");
    EXPECT_EQ(RealTimeLog::DebugConnect(), false);  // REALTIME_LOG_ENABLED missing
    // Without a list argument the stored one is used. The address is one where nothing listens, so
    // true means that a connect was begun, not that it succeeded.
    EXPECT_EQ(RealTimeLog::tryConnect(std::nullopt, false), c.expected);
    // Ends the attempt so the next case starts without a channel.
    RealTimeLog::Close();
  }
  // Saving an empty list stores it and closes the channel.
  EXPECT_FALSE(RealTimeLog::tryConnect(std::vector<std::string>{}, true));
  EXPECT_EQ(LocalStorage::GetValue("connect_online_list"), "");
  EXPECT_FALSE(RealTimeLog::isConnecting());
}

// The UI root reports the windows it shows and the ones scripts tell it were closed.
TEST_F(NetRealTimeLog, TheUIRootReportsShownAndClosedWindows) {
  WsTestServer server;
  ASSERT_TRUE(ConnectTo(server));
  Match(server);
  // The setting is 1 at first, which leaves UI events off; 3 adds the bit worth 2 that turns them
  // on.
  server.Send(R"(["setting","","","3"])");
  ASSERT_TRUE(StepUntil([] { return RealTimeLog::instance()->setting() == 3; }));
  // Stage and packages are shared by the whole process, so they are cleared before and after.
  engine::ui::UIStage::Reset();
  engine::ui::UIPackage::RemoveAllPackages();
  ASSERT_NE(engine::ui::UIPackage::AddPackage(
                R"({"id": "b1", "name": "Bag", "items": [{"id": "c0", "type": "component", "name": "Main", "width": 10, "height": 10}]})",
                "Bag", nullptr),
            nullptr);
  auto persist = engine::GameObject::Create("PersistRoot");
  auto* root = persist->AddComponent<UIRoot>();
  bool shown = false;
  root->ShowComponent("Bag", "Main", nullptr,
                      ComponentLoadedCallback([&](engine::GameObject*, std::shared_ptr<engine::ui::UIComponent> c, const std::string&,
                                                  engine::GameObject*) { shown = c != nullptr; }));
  // No frame has run since ShowComponent, so the load callback must have been called within it.
  EXPECT_TRUE(shown);
  EXPECT_EQ(ReceivedWith(server, "\"show\""), R"({"msg":"Bag.Main","type":"ui","param":"show"})");
  root->OnComponentClose("Bag", "Main");
  EXPECT_EQ(ReceivedWith(server, "\"close\""), R"({"msg":"Bag.Main","type":"ui","param":"close"})");
  // The root goes before the packages its window was made from.
  engine::Object::DestroyImmediate(persist.get());
  engine::ui::UIPackage::RemoveAllPackages();
  engine::ui::UIStage::Reset();
}

TEST_F(NetRealTimeLog, TheDebugConnectMakesAndKeepsAToken) {
  LocalStorage::SetValue("REALTIME_LOG_ENABLED", "True");
  ASSERT_TRUE(RealTimeLog::DebugConnect());
  const auto token = LocalStorage::GetValue("DEBUG_RANDOM_TOKEN");
  ASSERT_TRUE(token.has_value());
  // The token is a number of eight digits, from 10000000 to 99999998.
  const int value = std::stoi(*token);
  EXPECT_GE(value, 10000000);
  EXPECT_LE(value, 99999998);
  // Both resets are needed: with the settings still in memory, an equal token would not prove that
  // it was saved.
  RealTimeLog::ResetState();
  LocalStorage::ResetState();  // as the next run: read from the file again
  ASSERT_TRUE(RealTimeLog::DebugConnect());
  EXPECT_EQ(LocalStorage::GetValue("DEBUG_RANDOM_TOKEN"), token);
}

TEST_F(NetRealTimeLog, NothingIsSentBeforeTheMatchThenLogLinesAndUiEventsFlow) {
  WsTestServer server;
  ASSERT_TRUE(ConnectTo(server));
  EXPECT_TRUE(RealTimeLog::isConnecting());
  // Lines logged before the match are dropped, not held back; the check after the later events
  // shows that they do not turn up.
  engine::Debug::Log("too early");
  RealTimeLog::OnComponentShow("Bag", "Main");
  EXPECT_FALSE(RealTimeLog::instance()->sendEnabled(0));

  Match(server);
  engine::Debug::LogWarning("now matched");
  Sent line(ReceivedWith(server, "now matched"));
  EXPECT_EQ(line["type"], "console.warn");
  // The text before " [Warning]" is left open, and the line ends with a line feed.
  EXPECT_NE(line["msg"].find(" [Warning] now matched\n"), std::string::npos);
  EXPECT_EQ(line["data"], "");
  // UI events wait for the UI bit of the service's setting.
  RealTimeLog::OnComponentShow("Bag", "Main");
  // Without this the next check could pass merely because the event was still on its way.
  Flush(server);
  EXPECT_FALSE(AnyReceivedWith(server, "Bag.Main"));
  server.Send(R"(["setting","","","3"])");
  // The setting must have been applied before the next event, or that event would be dropped as
  // well.
  ASSERT_TRUE(StepUntil([] { return RealTimeLog::instance()->setting() == 3; }));
  // A close this time, so its message cannot be mistaken for the earlier show.
  RealTimeLog::OnComponentClose("Bag", "Main");
  EXPECT_EQ(ReceivedWith(server, "Bag.Main"), R"({"msg":"Bag.Main","type":"ui","param":"close"})");
  EXPECT_FALSE(AnyReceivedWith(server, "too early"));

  // A match command with another msg unmatches.
  server.Send(R"(["match","nope"])");
  ASSERT_TRUE(StepUntil([] { return !RealTimeLog::instance()->match(); }));
}

TEST_F(NetRealTimeLog, CacheCommandsServeOnlyFilesInsideTheWriteFolder) {
  WsTestServer server;
  WriteFile(writeRoot + "/storage.json", "stored settings");
  WriteFile(writeRoot + "/user/1001.json", "u1");
  WriteFile(writeRoot + "/user/1002.json", "u2");
  WriteFile(tmp / "outside.txt", "secret");
  // A link inside the folder whose target lies outside it. The listing below names it, but a read
  // of it must be refused.
  fs::create_symlink(tmp / "outside.txt", writeRoot + "/user/link.json");
  ASSERT_TRUE(ConnectTo(server));
  Match(server);

  server.Send(R"(["caches.game","sync"])");
  Sent sync(ReceivedWith(server, "\"msg\":\"sync\""));
  EXPECT_EQ(sync["type"], "caches.game");
  rapidjson::Document names;
  // The data field is a JSON array written as a string, so it is parsed a second time.
  names.Parse(sync["data"].c_str());
  ASSERT_TRUE(names.IsArray());
  EXPECT_EQ(std::string(names[0].GetString()), "storage.json");
  std::vector<std::string> users;
  for (rapidjson::SizeType i = 1; i < names.Size(); ++i) users.push_back(names[i].GetString());
  // The order in which a folder lists its files is unspecified; just the place of storage.json at
  // the front is checked.
  std::sort(users.begin(), users.end());
  EXPECT_EQ(users, (std::vector<std::string>{"user/1001.json", "user/1002.json", "user/link.json"}));

  // One request for each way to be refused: a parent path, a link leading out, a missing file, an
  // absolute path and a folder. None of them gets a reply.
  for (const char* request : {"../outside.txt", "user/link.json", "missing.json", "/etc/passwd", "user"}) {
    server.Send(std::string(R"(["caches.game","read",")") + request + "\"]");
  }
  // Sent after the refused ones on the same connection, so its reply shows that the channel went
  // on past them.
  server.Send(R"(["caches.game","read","storage.json"])");
  Sent read(ReceivedWith(server, "\"msg\":\"read\""));
  EXPECT_EQ(read["data"], "stored settings");
  EXPECT_EQ(read["param"], "storage.json");
  Flush(server);
  int reads = 0;
  for (const auto& m : server.received())
    if (m.find("\"msg\":\"read\"") != std::string::npos) ++reads;
  // One reply for six requests.
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(AnyReceivedWith(server, "secret"));
}

TEST_F(NetRealTimeLog, ABadMessageIsReportedAndTheNextStillHandled) {
  WsTestServer server;
  std::vector<std::string> dispatched;
  // Records type and msg of each command handed on, which shows which messages got through.
  RealTimeLog::s_customDispatcher = [&](const std::string& t, const std::string& m, const std::string&,
                                        const std::string&) { dispatched.push_back(t + ":" + m); };
  ASSERT_TRUE(ConnectTo(server));
  engine::LogCapture capture;
  server.Send(R"(["keepalive"])");
  server.Send(R"(["setting","","","x"])");
  server.Send("not json");
  // Nested far deeper than any reader takes: dropped like malformed text, never written back out.
  server.Send("[\"custom\"," + std::string(300000, '[') + std::string(300000, ']') + "]");
  server.Send(R"(["match","match"])");
  // The third element is a number instead of a string, and the command is still handed on.
  server.Send(R"(["custom","hello",1])");
  ASSERT_TRUE(StepUntil([&] { return dispatched.size() == 2; }));
  // The keepalive, the failed setting and the two unreadable texts are missing here, while the
  // commands after them arrive in order.
  EXPECT_EQ(dispatched, (std::vector<std::string>{"match:match", "custom:hello"}));
  EXPECT_TRUE(capture.ContainsSubstring(engine::LogType::Error, "RealTimeLog.onError:setting"));
  // The setting that could not be read leaves the earlier value in place.
  EXPECT_EQ(RealTimeLog::instance()->setting(), 1);
}

TEST_F(NetRealTimeLog, AMessageOverTheLimitClosesTheConnectionWithAnErrorLine) {
  WsTestServer server;
  ASSERT_TRUE(ConnectTo(server));
  engine::LogCapture capture;
  // 2 << 20 is 2097152, so this single message carries 2 MiB of text.
  server.Send("[\"custom\",\"" + std::string(2 << 20, 'x') + "\"]");
  ASSERT_TRUE(StepUntil([&] { return capture.ContainsSubstring(engine::LogType::Error, "RealTimeLog.onError:"); }));
  EXPECT_TRUE(StepUntil([&] { return server.closes() == 1; }));
}

TEST_F(NetRealTimeLog, AReconnectClosesTheOldChannelAndForwardsLogLinesAgain) {
  WsTestServer server;
  ASSERT_TRUE(ConnectTo(server));
  Match(server);
  RealTimeLog::instance()->Disconnect();
  EXPECT_FALSE(RealTimeLog::isConnecting());
  ASSERT_TRUE(StepUntil([&] { return server.closes() == 1; }));
  ASSERT_TRUE(ConnectTo(server));
  EXPECT_FALSE(RealTimeLog::instance()->match());  // every connect starts unmatched
  Match(server);
  engine::Debug::Log("after reconnect");
  EXPECT_NE(ReceivedWith(server, "after reconnect"), "");
  // A second connect without a disconnect closes the first connection.
  ASSERT_TRUE(ConnectTo(server));
  // The first close came from Disconnect, the second from the channel that this connect replaced.
  EXPECT_TRUE(StepUntil([&] { return server.closes() == 2; }));
}

TEST_F(NetRealTimeLog, TlsVerifiesThePeer) {
  WsTestServer server(true);
  engine::LogCapture capture;
  // The same service is used for both attempts and only the CA file changes in between, so it is
  // trust that decides the outcome.
  EXPECT_FALSE(ConnectTo(server, "wss"));  // the throw-away CA is not trusted
  EXPECT_FALSE(RealTimeLog::isConnecting());
  EXPECT_TRUE(capture.ContainsSubstring(engine::LogType::Warning, "[RealTimeLog.ConnectAsync] WebSocketException:"));
  const std::string ca = tmp / "ca.pem";
  WriteFile(ca, server.caPem());
  RealTimeLog::SetCaFileForTesting(ca);
  EXPECT_TRUE(ConnectTo(server, "wss"));
}

TEST_F(NetRealTimeLog, AFailedConnectDropsItsClient) {
  // Uses the address from SetUp where nothing listens. The task must complete with false and not
  // stay pending or throw.
  auto task = RealTimeLog::instance()->Connect(std::string("t"), std::nullopt, 1);
  ASSERT_TRUE(StepUntil([&] { return task->IsCompleted(); }));
  EXPECT_FALSE(task->Result());
  EXPECT_FALSE(RealTimeLog::isConnecting());
}

// Run under ThreadSanitizer too: lines logged on eight threads while the channel opens and closes.
TEST_F(NetRealTimeLog, LoggingFromManyThreadsWhileTheChannelOpensAndCloses) {
  WsTestServer server;
  // Declared before the threads that refer to it, and they are joined before it goes out of scope.
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  // Paced, so the main thread's frames keep up with the lines queued for them.
  for (int t = 0; t < 8; ++t)
    loggers.emplace_back([&stop, t] {
      // The upper bound ends the threads even if stop were set late. With 200 microseconds between
      // lines, each thread logs at most 5000 a second.
      for (int i = 0; !stop && i < 20000; ++i) {
        engine::Debug::Log("thread " + std::to_string(t) + " line " + std::to_string(i));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  // Each round lasts until the service has heard the threads' lines through this connection.
  int heard = 0;
  for (int round = 0; round < 5; ++round) {
    // Leaves the loop where an ASSERT would leave the test: returning with threads not yet joined
    // would end the whole process through std::terminate.
    if (!ConnectTo(server)) break;
    server.Send(R"(["match","match"])");
    // Forgets what earlier rounds delivered, so a thread's line found below came in during this
    // round.
    server.ClearReceived();
    if (StepUntil([&] { return AnyReceivedWith(server, "thread "); })) ++heard;
    RealTimeLog::instance()->Disconnect();
  }
  stop = true;
  for (auto& t : loggers) t.join();
  EXPECT_EQ(heard, 5);
}

// Lines sent faster than the socket takes them are written in batches: each must still reach the
// service as one whole message, in order, also past the writer's gathering room and when the
// channel closes right behind them.
TEST_F(NetRealTimeLog, ABurstOfLinesArrivesLineByLineInOrder) {
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    // A fresh service for each pass, so its count of closes starts at zero.
    WsTestServer server(tls);
    const std::string ca = tmp / "ca.pem";
    WriteFile(ca, server.caPem());
    // The CA file must be set before the connect, and it is set only for the TLS pass.
    RealTimeLog::SetCaFileForTesting(tls ? ca : "");
    ASSERT_TRUE(ConnectTo(server, tls ? "wss" : "ws"));
    Match(server);
    BurstThenClose(server);
  }
}

// Checks two promises: with the channel left open, each line of a burst arrives whole and in
// order; with the channel closed right after a burst, lines may be missing at the end but not in
// between.
void NetRealTimeLog::BurstThenClose(WsTestServer& server) {
  // The numbers of the burst's lines the service received, in arrival order; -1 for a message
  // that is not one whole line.
  auto numbers = [&] {
    std::vector<int> seen;
    for (const auto& m : server.received()) {
      if (m.find("burst ") == std::string::npos) continue;
      Sent sent(m);
      const std::string msg = sent["msg"];
      // "burst 12 xxx" gives 12, because stoi stops at the space. A message that holds "burst "
      // elsewhere than at its start gives -1 and fails the comparison with the expected numbers.
      seen.push_back(msg.rfind("burst ", 0) == 0 && sent["type"] == "console.log" ? std::stoi(msg.substr(6)) : -1);
    }
    return seen;
  };
  auto burst = [](int from, int count) {
    for (int i = from; i < from + count; ++i) {
      // Every hundredth line is long, so the burst is well past the room gathered for one write.
      const std::string tail(i % 100 == 0 ? 70000 : 40, 'x');
      RealTimeLog::instance()->sendLog(std::string("console.log"), "burst " + std::to_string(i) + " " + tail,
                                       std::string(), std::string());
    }
  };
  // Thirty of these lines have a tail of 70000 characters and the rest one of 40, about 2.2
  // million characters in total.
  burst(0, 3000);
  // The marker follows the last line, so once it arrives the list can be compared in full without
  // further waiting.
  Flush(server);
  std::vector<int> expected(3000);
  for (int i = 0; i < 3000; ++i) expected[i] = i;
  EXPECT_EQ(numbers(), expected);

  // Closed right behind a burst: what arrives is a whole-line prefix of it.
  server.ClearReceived();
  burst(3000, 1000);
  RealTimeLog::instance()->Disconnect();
  // Waits for the service to see the close, after which no further line can arrive.
  ASSERT_TRUE(StepUntil([&] { return server.closes() == 1; }));
  const std::vector<int> seen = numbers();
  // How many lines got out before the close is not fixed and may be none. Line i of those received
  // must be 3000 + i, which rules out gaps, swaps and repeats.
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 3000 + static_cast<int>(i));
}

// Bytes that are not UTF-8, in a log line or a file read back, are replaced: the service (which
// checks text messages as UTF-8) keeps the channel and hears every later line.
TEST_F(NetRealTimeLog, EveryTextSentIsUtf8AndBadBytesNeverCostTheChannel) {
  WsTestServer server;
  WriteFile(writeRoot + "/bad.txt", "a\xFF\xFEz");
  ASSERT_TRUE(ConnectTo(server));
  Match(server);
  engine::Debug::Log("line \xFF\xFE end");
  RealTimeLog::instance()->send(std::string("raw \xC3"));
  server.Send(R"(["caches.game","read","bad.txt"])");
  Sent read(ReceivedWith(server, "\"msg\":\"read\""));
  EXPECT_EQ(read["data"], "a\xEF\xBF\xBD\xEF\xBF\xBDz");
  engine::Debug::Log("after");
  Sent after(ReceivedWith(server, " [Log] after"));
  EXPECT_EQ(after["type"], "console.log");
  EXPECT_NE(ReceivedWith(server, "line \xEF\xBF\xBD\xEF\xBF\xBD end"), "");
  EXPECT_TRUE(AnyReceivedWith(server, "raw \xEF\xBF\xBD"));
  EXPECT_EQ(server.closes(), 0u);
}

// A "read" reply stays within what a message may carry: a larger file gets none, and the
// channel goes on.
TEST_F(NetRealTimeLog, AReadOfAFileLargerThanAMessageGetsNoReply) {
  WsTestServer server;
  WriteFile(writeRoot + "/big.bin", std::string(2 << 20, 'x'));
  ASSERT_TRUE(ConnectTo(server));
  Match(server);
  engine::LogCapture capture;
  server.Send(R"(["caches.game","read","big.bin"])");
  ASSERT_TRUE(StepUntil([&] { return capture.ContainsSubstring(engine::LogType::Warning, "RealTimeLog: read big.bin"); }));
  Flush(server);
  EXPECT_FALSE(AnyReceivedWith(server, "\"msg\":\"read\""));
  EXPECT_EQ(server.closes(), 0u);
}

// The send queue is bounded in bytes: a client whose peer takes nothing stops queueing.
TEST(WebSocketClientQueue, IsBoundedInBytes) {
  boost::asio::io_context io;
  auto c = WebSocketClient::Make(io, *WebSocketUrl::Parse("ws://127.0.0.1:1/"), "");
  EXPECT_FALSE(c->Send(std::string(WebSocketClient::kMaxMessage + 1, 'x')));
  size_t queued = 0;
  while (c->Send(std::string(WebSocketClient::kMaxMessage, 'x'))) ++queued;
  EXPECT_EQ(queued, WebSocketClient::kMaxQueuedBytes / WebSocketClient::kMaxMessage - 1);
  EXPECT_FALSE(c->HasRoomFor(WebSocketClient::kMaxMessage));
  EXPECT_TRUE(c->HasRoomFor(1000));
  EXPECT_TRUE(c->Send(std::string(1000, 'y')));
}
