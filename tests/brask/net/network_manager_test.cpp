#include <gtest/gtest.h>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
extern "C" void __sanitizer_purge_allocator();
#endif

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>
#include <stdexcept>
#include <cstring>
#include <fstream>
#include <thread>

#include "brask/log/lua_exception.h"
#include "brask/net/network_manager.h"
#include "engine/core/engine.h"
#include "engine/script/lua_env.h"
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

// A raising status callback is the error reporter's, and the frame goes on: the messages of
// that frame are delivered and the statuses it did not see wait for the next one.
TEST_F(NetManager, RaisingStatusCallbackIsReportedAndTheFrameGoesOn) {
  std::vector<std::string> reported;
  LuaException::luaCallback = [&](const std::string& title, const std::string&, bool isLua) {
    reported.push_back(title + (isLua ? " lua" : " host"));
  };
  LoopbackServer server(LoopbackServer::With().Greet(MakeFrame(1001, 1, 1)));
  bool thrown = false;
  nm->Connect("127.0.0.1", server.port(), [&](int32_t s) {
    statuses.push_back(s);
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("status boom");
    }
  });
  ASSERT_TRUE(WaitForAccept(server, 0));
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "_OnStatusChange:status = ConnectSuccess"); }));
  server.Close();
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "_OnStatusChange:status = Disconnected"); }));
  EXPECT_NO_THROW(EXPECT_EQ(nm->Process(), 1));
  EXPECT_EQ(statuses, std::vector<int>{1});
  EXPECT_EQ(msgs.size(), 1u);
  EXPECT_EQ(reported, std::vector<std::string>{"NetworkManager.Process host"});
  EXPECT_TRUE(log.Contains(LogType::Error, "EXCEPTION: NetworkManager.Process: status boom"));
  nm->CloseSocket();
  std::vector<uint8_t> b;
  nm->Send(5, &b);  // SocketIsNull, queued behind the leftover Disconnected
  ASSERT_TRUE(Step([&] { return statuses.size() == 3; }));
  EXPECT_EQ(statuses, (std::vector<int>{1, 3, 2}));
  LuaException::ResetLuaEnv();
}

// A script error in the status callback has been through the error reporter already: it is
// logged, not reported twice, and the frame goes on.
TEST_F(NetManager, ScriptErrorInTheStatusCallbackIsNotReportedTwice) {
  int reports = 0;
  LuaException::luaCallback = [&](const std::string&, const std::string&, bool) { ++reports; };
  LoopbackServer server(LoopbackServer::With().Greet(MakeFrame(1001, 1, 1)));
  nm->Connect("127.0.0.1", server.port(), [&](int32_t s) {
    statuses.push_back(s);
    throw engine::script::LuaScriptError("main.lua:3: bad status");
  });
  ASSERT_TRUE(Step([&] { return !msgs.empty(); }));
  EXPECT_EQ(statuses, std::vector<int>{1});
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(log.Contains(LogType::Error, "EXCEPTION: NetworkManager.Process: main.lua:3: bad status"));
  LuaException::ResetLuaEnv();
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

namespace {

// The thread sanitizer's allocator and shadow keep what they once mapped: its figures say
// nothing about what the client holds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kProcessMemoryShowsUse = false;
#else
constexpr bool kProcessMemoryShowsUse = true;
#endif

// Anonymous memory the kernel has resident for this process (RssAnon): what it allocated,
// without the shared pages whose accounting moves with the processes running beside it.
std::optional<int64_t> AnonymousResident() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("RssAnon:", 0) == 0) return int64_t(std::stoll(line.substr(8))) * 1024;
  return std::nullopt;
}

// Hands what the allocator holds free back to the system, so the process's memory shows what is
// in use: the address sanitizer's quarantine first, then the C library's free lists.
void ReleaseFreeMemory() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#endif
  malloc_trim(0);
}

// `count` frames of distinct ids from `firstId`, each with a 4,000-byte body, 100 to a chunk.
void StreamDistinctIds(LoopbackServer& server, uint32_t firstId, size_t count) {
  constexpr size_t kPerChunk = 100;
  server.Stream(count / kPerChunk, [firstId](size_t chunk, std::vector<uint8_t>& buf) {
    const size_t frame = 28 + 4000;
    buf.resize(frame * kPerChunk);
    for (size_t i = 0; i < kPerChunk; ++i) {
      uint8_t* f = buf.data() + i * frame;
      wire::WriteU32(f, uint32_t(frame));
      wire::WriteU32(f + 4, firstId + uint32_t(chunk * kPerChunk + i));
      std::memset(f + 8, 0, 20);
      std::memset(f + 28, int(chunk & 0xff), 4000);
    }
  });
}

}  // namespace

// A server sending ever new ids does not decide how much the client keeps: after 100,000
// distinct ids with 4,000-byte bodies and a close, the process is back within 2 MB of where
// it was after a first, smaller round (which brings the receive buffer, the ring and the
// spare arrays to their working size).
TEST_F(NetManager, MemoryAfterAHundredThousandDistinctIdsComesBackAfterClose) {
  LoopbackServer server;
  size_t delivered = 0;
  nm->SetDataCallback([&](uint32_t, uint32_t, uint32_t, const std::vector<uint8_t>* body) {
    delivered += body && body->size() == 4000;
  });
  const auto round = [&](uint32_t firstId, size_t count) {
    delivered = 0;
    statuses.clear();
    ConnectTo(server);
    StreamDistinctIds(server, firstId, count);
    ASSERT_TRUE(StepUntil(engine, [&] { return delivered == count; }, [&] { nm->Process(); }, std::chrono::seconds(240)));
    nm->CloseSocket();
    ReleaseFreeMemory();
  };
  round(1, 5000);
  const auto start = AnonymousResident();
  ASSERT_TRUE(start.has_value());
  round(1000000, 100000);
  const auto end = AnonymousResident();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(nm->isConnected(), false);
  if (!kProcessMemoryShowsUse) GTEST_SKIP() << "memory figures under the thread sanitizer";
  EXPECT_LT(*end - *start, 2 * 1024 * 1024) << "start " << *start << ", end " << *end;
}

// A server that never reads: Send refuses past the limit with one SendError, the script still
// gets its sequence numbers, and everything queued before goes out once the server reads.
TEST_F(NetManager, BoundedSendQueueAgainstAServerThatNeverReads) {
  LoopbackServer server(LoopbackServer::With().NeverRead());
  ConnectTo(server);
  EXPECT_EQ(nm->sendQueueLimit(), 8 << 20);
  nm->set_sendQueueLimit(3 << 20);
  std::vector<uint32_t> cseqs;
  for (int i = 0; i < 48; ++i) {
    std::vector<uint8_t> body(512 * 1024, uint8_t(i));
    cseqs.push_back(nm->Send(700, &body));
  }
  EXPECT_EQ(cseqs.back(), 48u);
  // One SendError for each run of refused sends (the kernel may take more between two sends).
  const auto onlySendErrorsAfterConnect = [&] {
    return statuses.size() >= 2 && statuses[0] == 1 &&
           std::all_of(statuses.begin() + 1, statuses.end(), [](int s) { return s == 6; });
  };
  ASSERT_TRUE(Step([&] { return statuses.size() >= 2; }));
  EXPECT_TRUE(onlySendErrorsAfterConnect());
  server.StartReading();
  // Refused silently until the queue has drained; then one goes out (maybe a few).
  std::vector<uint8_t> last{9};
  ASSERT_TRUE(WaitUntil([&] {
    const auto got = ParseAll(server.Received());
    if (!got.empty() && got.back().proto == 701) return true;
    nm->Send(701, &last);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return false;
  }));
  const auto got = ParseAll(server.Received());
  // What was taken arrives whole and in order; a refused send is missing, nothing else.
  size_t accepted = 0;
  uint32_t lastCseq = 0;
  while (accepted < got.size() && got[accepted].proto == 700) {
    ASSERT_GT(got[accepted].cseq, lastCseq);
    lastCseq = got[accepted].cseq;
    ASSERT_TRUE(got[accepted].body == std::vector<uint8_t>(512 * 1024, uint8_t(lastCseq - 1)));
    ++accepted;
  }
  EXPECT_EQ(got[0].cseq, 1u);
  EXPECT_GE(accepted, 6u);  // at least the limit's worth was queued
  EXPECT_LT(accepted, 48u);
  for (size_t i = accepted; i < got.size(); ++i) EXPECT_EQ(got[i].proto, 701u);
  nm->Process();
  EXPECT_TRUE(onlySendErrorsAfterConnect());
}

// A steady flood while the data callback works: every frame's Process delivers at most what
// the ring held when it began, so frames keep coming. Work is counted on a fake clock.
TEST_F(NetManager, FloodingServerDoesNotHoldTheFrame) {
  constexpr size_t kChunks = 200, kPerChunk = 100, kTotal = kChunks * kPerChunk;
  constexpr double kWorkPerMessage = 0.0001, kFrame = 1.0 / 60;
  LoopbackServer server;
  ConnectTo(server);
  double clock = 0;
  uint32_t next = 0;
  bool inOrder = true;
  nm->SetDataCallback([&](uint32_t, uint32_t cseq, uint32_t, const std::vector<uint8_t>*) {
    inOrder = inOrder && cseq == next;
    ++next;
    clock += kWorkPerMessage;
    // A little real work too, so the socket refills the ring meanwhile.
    if (next % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  });
  server.Stream(kChunks, [](size_t chunk, std::vector<uint8_t>& buf) {
    buf.clear();
    for (size_t i = 0; i < kPerChunk; ++i) {
      const auto f = MakeFrame(900 + uint32_t(i % 5), uint32_t(chunk * kPerChunk + i), 0, 0, std::vector<uint8_t>(36, 1));
      buf.insert(buf.end(), f.begin(), f.end());
    }
  });
  int framesIn2s = 0, largest = 0;
  bool started = false;
  ASSERT_TRUE(StepUntil(engine, [&] { return next == kTotal; }, [&] {
    const int n = nm->Process();
    largest = std::max(largest, n);
    started = started || n > 0;
    if (!started) return;
    clock += kFrame;
    if (clock <= 2.0) ++framesIn2s;
  }));
  EXPECT_TRUE(inOrder);
  EXPECT_LE(largest, MsgRecvQueue::MaxMsgNum - 1);
  // At most 999 * 0.1 ms of work in a frame: at least 17 frames in 2 s.
  EXPECT_GE(framesIn2s, 17);
}


// The status change is logged on the I/O thread; the log handler sends on this connection.
TEST_F(NetManager, LogHandlerThatSendsFromInsideAStatusChangeDoesNotDeadlock) {
  LoopbackServer server;
  auto handler = ActingLogHandler::Install("_OnStatusChange:status = ConnectSuccess", [&] {
    std::vector<uint8_t> b{4, 2};
    nm->Send(4242, &b);
  });
  nm->Connect("127.0.0.1", server.port(), Recorder());
  const bool sent = WaitUntil([&] { return ParseAll(server.Received()).size() == 1; });
  handler->Uninstall();
  ASSERT_TRUE(sent);
  EXPECT_EQ(ParseAll(server.Received())[0].proto, 4242u);
  ASSERT_TRUE(Step([&] { return !statuses.empty(); }));
  EXPECT_EQ(statuses, std::vector<int>{1});
}

// A callback that destroys the manager's own object ends the delivery; nothing of the
// destroyed manager is touched afterwards (the address sanitizer watches).
TEST_F(NetManager, CallbacksThatDestroyTheirOwnObjectEndTheDelivery) {
  for (const bool inStatus : {false, true}) {
    SCOPED_TRACE(inStatus ? "status callback" : "data callback");
    LoopbackServer server(LoopbackServer::With().Greet(Concat({MakeFrame(1, 1, 1), MakeFrame(2, 2, 2), MakeFrame(3, 3, 3)})));
    std::vector<uint32_t> seen;
    engine::Handle<NetworkManager> handle(nm);
    nm->SetDataCallback([&](uint32_t id, uint32_t, uint32_t, const std::vector<uint8_t>*) {
      seen.push_back(id);
      if (!inStatus) engine::Object::DestroyImmediate(root.get());
    });
    nm->Connect("127.0.0.1", server.port(), [&](int32_t s) {
      statuses.push_back(s);
      if (inStatus) engine::Object::DestroyImmediate(root.get());
    });
    int delivered = 0;
    // Stops at the destroy: `nm` is gone then.
    ASSERT_TRUE(WaitUntil([&] {
      delivered += nm->Process();
      return !handle.alive();
    }));
    EXPECT_EQ(delivered, inStatus ? 0 : 1);
    EXPECT_FALSE(handle.alive());
    EXPECT_EQ(seen.size(), inStatus ? 0u : 1u);
    // A new object for the next round.
    root = engine::GameObject::Create("PersistRoot");
    nm = MonoSingleton<NetworkManager>::instance();
    ASSERT_NE(nm, nullptr);
    statuses.clear();
  }
}
