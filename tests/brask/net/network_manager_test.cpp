#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "brask/net/network_manager.h"
#include "engine/core/engine.h"
#include "loopback_server.h"
#include "net_test_util.h"

using namespace Wexa::Brask;
using namespace nettest;
using engine::LogCapture;
using engine::LogType;

namespace {

struct Delivered {
  uint32_t id, cseq, sseq;
  std::optional<std::vector<uint8_t>> body;
};

struct NetManager : ::testing::Test {
  LogCapture log;
  engine::Engine engine;
  std::shared_ptr<engine::GameObject> root = engine::GameObject::Create("PersistRoot");
  NetworkManager* nm = nullptr;
  std::vector<int> statuses;
  std::vector<Delivered> msgs;
  std::vector<std::string> events;  // statuses and messages, in delivery order

  void SetUp() override {
    NetworkManager::UpdateSpecialProtoId(0, 0, 0);
    nm = MonoSingleton<NetworkManager>::instance();
    ASSERT_NE(nm, nullptr);
    nm->SetDataCallback([this](uint32_t id, uint32_t cseq, uint32_t sseq, const std::vector<uint8_t>* body) {
      msgs.push_back({id, cseq, sseq, body ? std::optional(*body) : std::nullopt});
      events.push_back("msg " + std::to_string(id));
    });
  }
  ActionInt Recorder() {
    return [this](int32_t s) {
      statuses.push_back(s);
      events.push_back("status " + std::to_string(s));
    };
  }
  bool Step(const std::function<bool()>& done) {
    return StepUntil(engine, done, [this] { nm->Process(); });
  }
  void ConnectTo(const LoopbackServer& server) {
    const int before = server.connections();
    nm->Connect("127.0.0.1", server.port(), Recorder());
    ASSERT_TRUE(Step([&] { return !statuses.empty(); }));
    ASSERT_EQ(statuses, std::vector<int>{1});
    ASSERT_TRUE(nm->isConnected());
    ASSERT_TRUE(WaitForAccept(server, before));
  }
};

std::vector<uint8_t> TableBytes(const ProtoxsTable& keys) { return nettest::KeyTableBytes(keys, 0); }

}  // namespace

TEST_F(NetManager, LivesOnPersistRoot) {
  EXPECT_EQ(nm->gameObject(), root.get());
  EXPECT_EQ(MonoSingleton<NetworkManager>::instance(), nm);
  EXPECT_EQ(NetworkManager::StaticType().fullName(), "Wexa.Brask.NetworkManager");
}

TEST_F(NetManager, SequenceNumbersForLoginCreateAndPing) {
  NetworkManager::UpdateSpecialProtoId(1, 2, 3);
  LoopbackServer server;
  ConnectTo(server);
  std::vector<uint8_t> b;
  std::vector<uint32_t> returned;
  for (uint32_t id : {5u, 3u, 2u, 5u, 1u}) returned.push_back(nm->Send(id, &b));
  EXPECT_EQ(returned, (std::vector<uint32_t>{1, 1, 1, 2, 3}));

  server.Send(MakeFrame(77, 0, 9));
  ASSERT_TRUE(Step([&] { return msgs.size() == 1; }));
  EXPECT_EQ(nm->Send(1, &b), 3u);  // login after something was received keeps the number
  // The highest server number is kept, compared unsigned.
  server.Send(Concat({MakeFrame(78, 0, 0xFFFFFFF0u), MakeFrame(79, 0, 10)}));
  ASSERT_TRUE(Step([&] { return msgs.size() == 3; }));
  EXPECT_EQ(nm->Send(5, &b), 4u);
  EXPECT_EQ(nm->cseq(), 4u);

  ASSERT_TRUE(WaitUntil([&] { return ParseAll(server.Received()).size() == 7; }));
  auto frames = ParseAll(server.Received());
  std::vector<uint32_t> ids, cseqs, sseqs;
  for (auto& f : frames) {
    ids.push_back(f.proto);
    cseqs.push_back(f.cseq);
    sseqs.push_back(f.sseq);
  }
  EXPECT_EQ(ids, (std::vector<uint32_t>{5, 3, 2, 5, 1, 1, 5}));
  EXPECT_EQ(cseqs, (std::vector<uint32_t>{1, 1, 1, 2, 3, 3, 4}));
  EXPECT_EQ(sseqs, (std::vector<uint32_t>{0, 0, 0, 0, 0, 9, 0xFFFFFFF0u}));
}

TEST_F(NetManager, UserIdAndMissingBody) {
  LoopbackServer server;
  ConnectTo(server);
  nm->set_userId(42);
  EXPECT_THROW(nm->Send(5, nullptr), std::invalid_argument);
  std::vector<uint8_t> b{0xAA};
  EXPECT_EQ(nm->Send(5, &b), 2u);  // the failed send had taken number 1
  ASSERT_TRUE(WaitUntil([&] { return server.ReceivedSize() == 29; }));
  auto bytes = server.Received();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 42}));
}

TEST_F(NetManager, SendBeforeAnyConnectIsDropped) {
  std::vector<uint8_t> b{1, 2};
  EXPECT_EQ(nm->Send(5, &b), 1u);
  for (int i = 0; i < 3; ++i) {
    engine.Step(0.016f);
    EXPECT_EQ(nm->Process(), 0);
  }
  EXPECT_FALSE(nm->isConnected());
  EXPECT_FALSE(nm->Reconnect());
  EXPECT_TRUE(statuses.empty());
}

TEST_F(NetManager, StatusesComeFirstAndARaisingDataCallbackDoesNotStopTheNext) {
  LoopbackServer server(LoopbackServer::With().Greet(Concat({MakeFrame(1001, 1, 1, 0, {9}), MakeFrame(1002, 2, 2)})));
  nm->SetDataCallback([this](uint32_t id, uint32_t, uint32_t, const std::vector<uint8_t>* body) {
    events.push_back("msg " + std::to_string(id));
    msgs.push_back({id, 0, 0, body ? std::optional(*body) : std::nullopt});
    if (id == 1001) throw std::runtime_error("boom");
  });
  nm->Connect("127.0.0.1", server.port(), Recorder());
  ASSERT_TRUE(WaitUntil([&] { return server.connections() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(Step([&] { return msgs.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"status 1", "msg 1001", "msg 1002"}));
  EXPECT_TRUE(log.Contains(LogType::Error, "EXCEPTION: NetworkManager.Process: boom"));
  EXPECT_TRUE(log.Contains(LogType::Log, "_OnStatusChange:status = ConnectSuccess"));
  EXPECT_EQ(msgs[0].body, std::vector<uint8_t>{9});
  EXPECT_FALSE(msgs[1].body.has_value());  // an empty body reaches the script as nothing
}

TEST_F(NetManager, CountsEveryDeliveredMessage) {
  LoopbackServer server;
  ConnectTo(server);
  server.Send(Concat({MakeFrame(1, 0, 0), MakeFrame(2, 0, 0), MakeFrame(3, 0, 0)}));
  int total = 0;
  ASSERT_TRUE(StepUntil(engine, [&] { return total == 3; }, [&] { total += nm->Process(); }));
  EXPECT_EQ(msgs.size(), 3u);
}

TEST_F(NetManager, UnconnectedSocketDeliversStatusesButNoMessages) {
  uint16_t closedPort;
  {
    LoopbackServer gone;
    closedPort = gone.port();
  }
  nm->Connect("127.0.0.1", closedPort, Recorder());
  ASSERT_TRUE(Step([&] { return !statuses.empty(); }));
  EXPECT_EQ(statuses, std::vector<int>{4});
  EXPECT_EQ(nm->Process(), 0);
  EXPECT_FALSE(nm->isConnected());
}

TEST_F(NetManager, StatusesWaitForACallback) {
  LoopbackServer server;
  nm->Connect("127.0.0.1", server.port(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "_OnStatusChange:status = ConnectSuccess"); }));
  for (int i = 0; i < 3; ++i) nm->Process();
  nm->Connect("127.0.0.1", server.port(), Recorder());
  ASSERT_TRUE(Step([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (std::vector<int>{1, 1}));
}

TEST_F(NetManager, RaisingStatusCallbackKeepsTheRestQueuedInOrder) {
  LoopbackServer server;
  bool thrown = false;
  nm->Connect("127.0.0.1", server.port(), [&](int32_t s) {
    statuses.push_back(s);
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("status boom");
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return server.connections() == 1; }));
  server.Close();
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "_OnStatusChange:status = Disconnected"); }));
  EXPECT_THROW(nm->Process(), std::runtime_error);
  EXPECT_EQ(statuses, std::vector<int>{1});
  nm->CloseSocket();
  std::vector<uint8_t> b;
  nm->Send(5, &b);  // SocketIsNull, queued behind the leftover Disconnected
  nm->Process();
  EXPECT_EQ(statuses, (std::vector<int>{1, 3, 2}));
}

TEST_F(NetManager, ScramblingFollowsTheServerSwitch) {
  const ProtoxsTable table{{0x10, 0x20, 0x30, 0x40, 0x50}};
  engine.random = std::make_unique<FixedRandom>(0.5f);  // k = 0, c = floor(0.5 * 4) = 2
  LoopbackServer server;
  ConnectTo(server);
  server.Send(MakeFrame(NetworkManager::kScrambleSwitchProto, 0, 1, 2));
  ASSERT_TRUE(Step([&] { return msgs.size() == 1; }));

  std::vector<uint8_t> body{1, 2, 3, 4, 5, 6, 7};
  EXPECT_THROW(nm->Send(1001, &body), std::runtime_error);  // no table yet: nothing is sent
  auto asset = std::make_shared<engine::TextAsset>();
  asset->bytes = TableBytes(table);
  nm->initProtoxs(asset.get());
  EXPECT_THROW(nm->initProtoxs(static_cast<const engine::TextAsset*>(nullptr)), std::invalid_argument);
  EXPECT_THROW(nm->initProtoxs(TableBytes({{1, 2}, {}})), std::runtime_error);  // refused, table stays
  EXPECT_THROW(nm->initProtoxs(std::vector<uint8_t>(66, 0)), std::runtime_error);

  const std::vector<uint8_t> original = body;
  const uint32_t cseq = nm->Send(1001, &body);
  EXPECT_NE(body, original);  // scrambled in the caller's array
  std::vector<uint8_t> exempt = original;
  nm->Send(10104, &exempt);
  EXPECT_EQ(exempt, original);
  std::vector<uint8_t> empty;
  nm->Send(1002, &empty);

  server.Send(MakeFrame(NetworkManager::kScrambleSwitchProto, 0, 2, 0));
  ASSERT_TRUE(Step([&] { return msgs.size() == 2; }));
  std::vector<uint8_t> plain = original;
  nm->Send(1003, &plain);
  nm->Send(1004, &empty);

  ASSERT_TRUE(WaitUntil([&] { return ParseAll(server.Received()).size() == 5; }));
  auto frames = ParseAll(server.Received());
  EXPECT_EQ(frames[0].proto, 1001u);
  EXPECT_EQ(frames[0].flag, 0x00020002u);
  EXPECT_EQ(frames[0].body, body);
  ASSERT_TRUE(DescrambleBody(table, frames[0].body, cseq, frames[0].flag));
  EXPECT_EQ(frames[0].body, original);
  EXPECT_EQ(frames[1].flag, 0u);
  EXPECT_EQ(frames[1].body, original);
  EXPECT_EQ(frames[2].flag, 2u);
  EXPECT_EQ(frames[3].flag, 0u);
  EXPECT_EQ(frames[3].body, original);
  EXPECT_EQ(frames[4].flag, 0u);
}

TEST_F(NetManager, ResetStopsStatusesUntilTheNextConnect) {
  LoopbackServer server;
  ConnectTo(server);
  std::vector<uint8_t> b;
  nm->Send(5, &b);
  nm->Send(5, &b);
  nm->Reset();
  EXPECT_EQ(nm->cseq(), 0u);
  EXPECT_TRUE(log.Contains(LogType::Log, "[ResetCSeq] reset cseq from 2 to 0"));
  EXPECT_FALSE(nm->isConnected());
  nm->Send(5, &b);  // no socket, and nobody listening for its status
  EXPECT_FALSE(log.Contains(LogType::Log, "_OnStatusChange:status = SocketIsNull"));

  std::vector<int> after;
  nm->Connect("127.0.0.1", server.port(), [&](int32_t s) { after.push_back(s); });
  ASSERT_TRUE(Step([&] { return !after.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  nm->Process();
  EXPECT_EQ(after, std::vector<int>{1});
  EXPECT_EQ(statuses, std::vector<int>{1});
}

TEST_F(NetManager, ReconnectUsesTheRememberedAddressAndCallback) {
  LoopbackServer server;
  ConnectTo(server);
  EXPECT_TRUE(nm->Reconnect());
  ASSERT_TRUE(Step([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, (std::vector<int>{1, 1}));
  EXPECT_TRUE(WaitUntil([&] { return server.connections() == 2 && server.PeerClosed(0); }));
}

TEST_F(NetManager, TenThousandMixedFramesBackToBackArriveExactAndInOrder) {
  LoopbackServer server(LoopbackServer::With().Echo());
  ConnectTo(server);
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<uint8_t> expectedWire;
  for (uint32_t i = 0; i < 10000; ++i) {
    size_t len = rng() % 3000;
    if (i % 500 == 0) len = 200000 + rng() % 100000;
    if (i % 97 == 0) len = 0;
    std::vector<uint8_t> body(len);
    for (auto& x : body) x = uint8_t(rng());
    bodies.push_back(body);
    const uint32_t cseq = nm->Send(2000 + i % 300, &body);
    auto wireFrame = MakeFrame(2000 + i % 300, cseq, 0, 0, bodies.back());
    expectedWire.insert(expectedWire.end(), wireFrame.begin(), wireFrame.end());
  }
  ASSERT_TRUE(Step([&] { return msgs.size() >= 10000; }));
  ASSERT_EQ(msgs.size(), 10000u);
  for (uint32_t i = 0; i < 10000; ++i) {
    ASSERT_EQ(msgs[i].id, 2000 + i % 300) << i;
    ASSERT_EQ(msgs[i].cseq, i + 1) << i;
    if (bodies[i].empty()) {
      ASSERT_FALSE(msgs[i].body.has_value()) << i;
    } else {
      ASSERT_TRUE(msgs[i].body == bodies[i]) << i;
    }
  }
  EXPECT_TRUE(server.Received() == expectedWire);
  EXPECT_EQ(statuses, std::vector<int>{1});
}

TEST_F(NetManager, ThousandConnectCloseCyclesStayConsistent) {
  LoopbackServer server(LoopbackServer::With().Echo().Greet(MakeFrame(500, 0, 1, 0, std::vector<uint8_t>(100, 5))));
  std::mt19937 rng(3);
  std::vector<uint8_t> b(64, 1);
  for (int i = 0; i < 1000; ++i) {
    nm->Connect("127.0.0.1", server.port(), Recorder());
    const int extra = int(rng() % 4);
    for (int j = 0; j < extra; ++j) {
      switch (rng() % 4) {
        case 0: nm->Send(600, &b); break;
        case 1: nm->Process(); break;
        case 2: std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300)); break;
        case 3: nm->Reconnect(); break;
      }
    }
    if (rng() % 2) nm->CloseSocket();
    nm->Process();
  }
  // After a close nothing of the old sockets can be reported; take what was queued before it.
  nm->CloseSocket();
  nm->Process();
  statuses.clear();
  msgs.clear();
  ConnectTo(server);
  ASSERT_TRUE(Step([&] { return !msgs.empty(); }));  // the greeting of the last connection
  EXPECT_EQ(msgs[0].id, 500u);
  nm->Send(601, &b);
  ASSERT_TRUE(Step([&] { return msgs.size() == 2; }));
  EXPECT_EQ(msgs[1].id, 601u);
  EXPECT_TRUE(msgs[1].body == b);
  EXPECT_EQ(statuses, std::vector<int>{1});
  // Replaced sockets never reported anything but what the main thread itself caused.
  EXPECT_FALSE(log.ContainsSubstring(LogType::Log, "_OnStatusChange:status = ReceiveError"));
  EXPECT_FALSE(log.ContainsSubstring(LogType::Log, "_OnStatusChange:status = SendError"));
  EXPECT_FALSE(log.ContainsSubstring(LogType::Log, "_OnStatusChange:status = DataInvalid"));
  EXPECT_FALSE(log.ContainsSubstring(LogType::Log, "_OnStatusChange:status = ConnectError"));
}
