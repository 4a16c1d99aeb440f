#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "brask/net/tcp_session.h"
#include "engine/core/log.h"
#include "loopback_server.h"
#include "net_test_util.h"

using namespace Wexa::Brask;
using namespace nettest;
using engine::LogCapture;
using engine::LogType;

namespace {

struct NetTcpSession : ::testing::Test {
  LogCapture log;
  StatusLog statuses;
  std::unique_ptr<TcpSession> session = std::make_unique<TcpSession>();

  SocketStatusChange Recorder() {
    return [this](EConnectionState s) { statuses.Add(s); };
  }
  void ConnectTo(const LoopbackServer& server) {
    const int before = server.connections();
    session->Connect("127.0.0.1", server.port(), Recorder());
    ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 1; }));
    // A greeting the server sends at once may already have been read (and judged) too.
    ASSERT_EQ(statuses.list()[0], 1);
    ASSERT_TRUE(WaitForAccept(server, before));
  }
  // Pops until `n` messages were taken (bounded in real time).
  std::vector<Frame> Drain(size_t n) {
    std::vector<Frame> got;
    WaitUntil([&] {
      while (auto m = session->GetMsg()) {
        const auto& h = m->header();
        got.push_back({h.proto, h.cseq, h.sseq, h.flag, m->body()});
        m->Dispose();
      }
      return got.size() >= n;
    });
    return got;
  }
};

}  // namespace

TEST_F(NetTcpSession, InvalidLengthClosesEmptiesRingAndReportsDataInvalid) {
  std::vector<uint8_t> bad(28, 0);
  bad[3] = 27;
  LoopbackServer server(LoopbackServer::With().Greet(Concat({MakeFrame(1, 1, 1), MakeFrame(2, 2, 2), bad})));
  ConnectTo(server);
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; }));
  EXPECT_EQ(statuses.list(), (std::vector<int>{1, 7}));
  EXPECT_TRUE(log.Contains(LogType::Error, "TcpSession.ReceiveCallback: Invalid message, msgLength = 27"));
  EXPECT_FALSE(session->hasSocket());
  EXPECT_FALSE(session->isConnected());
  // Messages received before the bad frame are lost with the connection.
  EXPECT_EQ(session->GetMsgCount(), 0);
  EXPECT_EQ(session->GetMsg(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
}

TEST_F(NetTcpSession, ServerCloseReportsDisconnectedOnceAndKeepsReceivedMessages) {
  LoopbackServer server(LoopbackServer::With().Greet(Concat({MakeFrame(1, 1, 1), MakeFrame(2, 2, 2)})));
  ConnectTo(server);
  server.Close();
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(statuses.list(), (std::vector<int>{1, 3}));
  EXPECT_TRUE(session->isConnected());  // the end of the stream leaves the socket in place
  auto got = Drain(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].proto, 1u);
  EXPECT_EQ(got[1].proto, 2u);
}

TEST_F(NetTcpSession, SameIdWhileInUseGetsANewCopyAndFreedObjectIsReused) {
  LoopbackServer server(LoopbackServer::With().Greet(Concat({MakeFrame(1001, 1, 0, 0, {1}), MakeFrame(1001, 2, 0, 0, {2})})));
  ConnectTo(server);
  ASSERT_TRUE(WaitUntil([&] { return session->GetMsgCount() == 2; }));
  // Logged once the receive has let go of the session.
  EXPECT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "_ReceiveCallback:new copy for proto 1001"); }));
  auto first = session->GetMsg();
  auto second = session->GetMsg();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->header().cseq, 1u);
  EXPECT_EQ(second->header().cseq, 2u);
  EXPECT_EQ(first->body(), std::vector<uint8_t>{1});
  ProtoDynamic* cached = first.get();
  first->Dispose();
  second->Dispose();
  EXPECT_TRUE(first->body().empty());

  server.Send(MakeFrame(1001, 3, 0, 0, {3, 3}));
  ASSERT_TRUE(WaitUntil([&] { return session->GetMsgCount() == 1; }));
  auto third = session->GetMsg();
  EXPECT_EQ(third.get(), cached);
  EXPECT_EQ(third->body(), (std::vector<uint8_t>{3, 3}));
  EXPECT_EQ(third->header().length, 30u);
  EXPECT_EQ(log.Count(LogType::Log, "_ReceiveCallback:new copy for proto 1001"), 1u);
}

// The ring hands out plain pointers into the session's own objects; a message taken with
// GetMsg shares their ownership and stays readable after the session is gone.
TEST_F(NetTcpSession, TakenMessageOutlivesTheSession) {
  LoopbackServer server(LoopbackServer::With().Greet(Concat({MakeFrame(1001, 1, 0, 0, {1}), MakeFrame(1001, 2, 0, 0, {2, 2})})));
  ConnectTo(server);
  ASSERT_TRUE(WaitUntil([&] { return session->GetMsgCount() == 2; }));
  auto first = session->GetMsg();
  auto second = session->GetMsg();
  ASSERT_TRUE(first && second);
  session.reset();
  EXPECT_EQ(first->header().cseq, 1u);
  EXPECT_EQ(second->header().cseq, 2u);
  EXPECT_EQ(second->body(), (std::vector<uint8_t>{2, 2}));
}

TEST_F(NetTcpSession, FullRingStopsReadingAndDropsNothing) {
  std::vector<uint8_t> burst;
  for (uint32_t i = 0; i < 2500; ++i) {
    auto f = MakeFrame(100 + i % 7, i, 0, 0, std::vector<uint8_t>(i % 40, uint8_t(i)));
    burst.insert(burst.end(), f.begin(), f.end());
  }
  LoopbackServer server(LoopbackServer::With().Greet(burst));
  ConnectTo(server);
  ASSERT_TRUE(WaitUntil([&] { return session->GetMsgCount() == MsgRecvQueue::MaxMsgNum - 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(session->GetMsgCount(), MsgRecvQueue::MaxMsgNum - 1);
  auto got = Drain(2500);
  ASSERT_EQ(got.size(), 2500u);
  for (uint32_t i = 0; i < 2500; ++i) {
    ASSERT_EQ(got[i].cseq, i);
    ASSERT_EQ(got[i].body, std::vector<uint8_t>(i % 40, uint8_t(i)));
  }
}

TEST_F(NetTcpSession, LargestFramesAroundTheCompactionBoundArriveWhole) {
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<uint8_t> stream;
  const size_t sizes[] = {1000000 - 28, kMaxFrameLength - 28, 5, kMaxFrameLength - 28, 1048000, 0, kMaxFrameLength - 28};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::vector<uint8_t> b(sizes[i]);
    for (size_t j = 0; j < b.size(); ++j) b[j] = uint8_t(j * 7 + i);
    auto f = MakeFrame(uint32_t(i), uint32_t(i), 0, 0, b);
    stream.insert(stream.end(), f.begin(), f.end());
    bodies.push_back(std::move(b));
  }
  LoopbackServer server(LoopbackServer::With().Greet(stream));
  ConnectTo(server);
  auto got = Drain(bodies.size());
  ASSERT_EQ(got.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) EXPECT_TRUE(got[i].body == bodies[i]) << i;
  EXPECT_EQ(statuses.list(), std::vector<int>{1});
}

TEST_F(NetTcpSession, ConnectFailures) {
  uint16_t closedPort;
  {
    LoopbackServer gone;
    closedPort = gone.port();
  }
  session->Connect("127.0.0.1", closedPort, Recorder());
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 1; }));
  EXPECT_EQ(statuses.list(), std::vector<int>{4});
  EXPECT_TRUE(log.ContainsSubstring(LogType::Warning, "EXCEPTION: TcpSession.ConnectCallback: "));
  EXPECT_TRUE(log.Contains(LogType::Log, "TcpSession.Connect: Begin to connect 127.0.0.1:" + std::to_string(closedPort)));
  EXPECT_TRUE(session->hasSocket());
  EXPECT_FALSE(session->isConnected());

  session->Connect("127.0.0.1", 70000, Recorder());
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; }));
  EXPECT_EQ(statuses.list(), (std::vector<int>{4, 4}));
  EXPECT_TRUE(log.ContainsSubstring(LogType::Warning, "EXCEPTION: TcpSession.Connect: "));

  session->Connect("", 5, Recorder());
  // Lines and statuses of a call are emitted once the session is free: maybe by the I/O thread.
  EXPECT_TRUE(WaitUntil([&] { return log.Contains(LogType::Error, "TcpSession.Connect: Host is wrong and port is 5"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(NetTcpSession, SendChecksLengthsAndReportsMissingSocket) {
  session->Connect("", 1, Recorder());  // sets the callback only
  session->_SendData(MakeFrame(1, 1, 1));
  EXPECT_EQ(statuses.list(), std::vector<int>{2});

  LoopbackServer server;
  session->Connect("127.0.0.1", server.port(), Recorder());
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; }));
  ASSERT_EQ(statuses.list(), (std::vector<int>{2, 1}));

  session->_SendData(std::vector<uint8_t>(27, 0));
  // Lines of a call are emitted once the session is free: maybe by the I/O thread.
  EXPECT_TRUE(WaitUntil([&] { return log.Contains(LogType::Error, "TcpSession.SendData: length is wrong: msg length=27 < header length=28"); }));
  auto wrong = MakeFrame(1, 1, 1, 0, {1, 2, 3});
  wrong[3] = 40;
  session->_SendData(wrong);
  EXPECT_TRUE(WaitUntil([&] { return log.Contains(LogType::Error, "TcpSession.SendData: length is wrong: msg length=40 != buffer length=31"); }));

  const auto good = MakeFrame(9, 8, 7, 6, {5, 4});
  session->_SendData(good);
  ASSERT_TRUE(WaitUntil([&] { return server.ReceivedSize() >= good.size(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server.Received(), good);
  EXPECT_EQ(statuses.list(), (std::vector<int>{2, 1}));
}

TEST_F(NetTcpSession, ReplacedConnectCompletesWithoutReport) {
  // A listener that never accepts, with its backlog filled: the next connect to it hangs.
  LoopbackServer stuck(LoopbackServer::With().NeverAccept(0));
  namespace asio = boost::asio;
  asio::io_context io;
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> fillers;
  for (int i = 0; i < 4; ++i) {
    // Started but never run: the connect goes out at once and is left pending.
    auto s = std::make_unique<asio::ip::tcp::socket>(io);
    s->async_connect({asio::ip::address_v4::loopback(), stuck.port()}, [](const boost::system::error_code&) {});
    fillers.push_back(std::move(s));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  session->Connect("127.0.0.1", stuck.port(), Recorder());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (statuses.size() != 0) GTEST_SKIP() << "this kernel completed the connect to a full backlog";

  LoopbackServer server;
  session->Connect("127.0.0.1", server.port(), Recorder());
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(statuses.list(), std::vector<int>{1});
  EXPECT_TRUE(session->isConnected());
}

TEST_F(NetTcpSession, SendsQueueBehindTheOneInFlightAndGoOutWholeInOrder) {
  LoopbackServer server;
  ConnectTo(server);
  std::vector<uint8_t> expected;
  for (uint32_t i = 0; i < 400; ++i) {
    auto f = MakeFrame(i, i, 0, 0, std::vector<uint8_t>((i * 977) % 70000, uint8_t(i)));
    expected.insert(expected.end(), f.begin(), f.end());
    session->_SendData(std::move(f));
  }
  ASSERT_TRUE(WaitUntil([&] { return server.ReceivedSize() >= expected.size(); }));
  EXPECT_TRUE(server.Received() == expected);
  EXPECT_EQ(statuses.list(), std::vector<int>{1});
}

TEST_F(NetTcpSession, CloseSocketForgetsSocketAndMessages) {
  LoopbackServer server(LoopbackServer::With().Greet(Concat({MakeFrame(1, 1, 1), MakeFrame(2, 2, 2)})));
  ConnectTo(server);
  ASSERT_TRUE(WaitUntil([&] { return session->GetMsgCount() == 2; }));
  session->CloseSocket();
  EXPECT_FALSE(session->hasSocket());
  EXPECT_EQ(session->GetMsgCount(), 0);
  EXPECT_EQ(session->GetMsg(), nullptr);
  session->_SendData(MakeFrame(1, 1, 1));
  EXPECT_TRUE(WaitUntil([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses.list(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
}

// A completion that finds the session's socket closed says so and reports nothing: the connect
// (closed while it resolved) and the receive (closed while it waited for bytes).
TEST_F(NetTcpSession, CompletionsAfterACloseLogThatTheSocketIsGone) {
  LoopbackServer server;
  const std::string connectGone = "TcpSession.ConnectCallback: Socket == null";
  const std::string receiveGone = "TcpSession.ReceiveCallback: Socket == null";
  session->Connect("127.0.0.1", server.port(), Recorder());
  session->CloseSocket();
  // On a busy machine the connect may win the race with the close; then its receive says it.
  EXPECT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, connectGone) || log.Contains(LogType::Log, receiveGone); }));
  if (statuses.size() == 0) {
    EXPECT_TRUE(log.Contains(LogType::Log, connectGone));
  }
  log.Clear();
  statuses.Clear();

  ConnectTo(server);
  session->CloseSocket();
  EXPECT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "TcpSession.ReceiveCallback: Socket == null"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(statuses.list(), std::vector<int>{1});
  EXPECT_FALSE(log.ContainsSubstring(LogType::Warning, "EXCEPTION"));
}

// A server that sends thousands of distinct ids decides nothing about what the client keeps:
// the cache holds the most recent ids only, a released message holds no body, and a close
// lets go of every cached object and spare array.
TEST_F(NetTcpSession, CacheOfIdsIsBoundedAndEmptiedByClose) {
  const uint32_t ids = uint32_t(TcpSession::kMaxCachedProtos) * 3;
  std::vector<uint8_t> stream;
  for (uint32_t i = 0; i < ids; ++i) {
    auto f = MakeFrame(50000 + i, i, 0, 0, std::vector<uint8_t>(100, uint8_t(i)));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  LoopbackServer server(LoopbackServer::With().Greet(stream));
  ConnectTo(server);
  size_t taken = 0;
  ASSERT_TRUE(WaitUntil([&] {
    while (auto m = session->GetMsg()) {
      EXPECT_EQ(m->header().proto, 50000 + taken);
      m->Dispose();
      // Dropped, not kept for the next message of this id.
      EXPECT_TRUE(m->body().empty());
      EXPECT_EQ(m->body().capacity(), 0u);
      ++taken;
    }
    return taken == ids;
  }));
  EXPECT_EQ(session->cachedProtoCount(), TcpSession::kMaxCachedProtos);
  EXPECT_LE(session->spareBufferCount(), SpareBuffers::kMaxShared + 2 * SpareBuffers::kBatch);
  session->CloseSocket();
  EXPECT_EQ(session->cachedProtoCount(), 0u);
  EXPECT_EQ(session->spareCopyCount(), 0u);
  EXPECT_EQ(session->spareBufferCount(), 0u);
}

// Every object made while the id's own one waits in the ring is logged, whether it is a new
// one or a spare coming round again.
TEST_F(NetTcpSession, EveryCopyIsLoggedWhetherNewOrReused) {
  const auto pairs = Concat({MakeFrame(7, 1, 0), MakeFrame(7, 2, 0), MakeFrame(8, 3, 0), MakeFrame(8, 4, 0),
                             MakeFrame(9, 5, 0), MakeFrame(9, 6, 0)});
  LoopbackServer server(LoopbackServer::With().Greet(pairs));
  ConnectTo(server);
  ASSERT_EQ(Drain(6).size(), 6u);
  const auto copies = [&] {
    size_t n = 0;
    for (uint32_t id : {7u, 8u, 9u}) n += log.Count(LogType::Log, "_ReceiveCallback:new copy for proto " + std::to_string(id));
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return copies() == 3; }));
  const size_t spares = session->spareCopyCount();
  server.Send(pairs);
  ASSERT_EQ(Drain(6).size(), 6u);
  EXPECT_TRUE(WaitUntil([&] { return copies() == 6; }));
  EXPECT_EQ(session->spareCopyCount(), spares);  // the second round reused the spares
}

// The server takes nothing: sends pile up to the limit, the next one is refused with one
// SendError, and what was queued before it still goes out, whole and in order, once the
// server reads.
TEST_F(NetTcpSession, SendQueueIsBoundedInBytesAndRefusesOnceWithSendError) {
  LoopbackServer server(LoopbackServer::With().NeverRead());
  ConnectTo(server);
  EXPECT_EQ(session->sendQueueLimit(), 8 << 20);
  EXPECT_THROW(session->SetSendQueueLimit(27), std::out_of_range);
  session->SetSendQueueLimit(2 << 20);
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t i = 0; i < 64; ++i) {
    frames.push_back(MakeFrame(i, i, 0, 0, std::vector<uint8_t>(256 * 1024, uint8_t(i))));
    session->_SendData(frames.back());
  }
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; }));
  // One SendError for each run of refused sends (the kernel may take more between two sends).
  const auto onlySendErrorsAfterConnect = [&] {
    const auto l = statuses.list();
    return l.size() >= 2 && l[0] == 1 && std::all_of(l.begin() + 1, l.end(), [](int s) { return s == 6; });
  };
  EXPECT_TRUE(onlySendErrorsAfterConnect());
  EXPECT_TRUE(log.ContainsSubstring(LogType::Warning, "TcpSession.SendData: send queue full: "));
  EXPECT_TRUE(session->isConnected());

  server.StartReading();
  ASSERT_TRUE(WaitUntil([&] { return session->queuedSendBytes() == 0; }));
  // With room again, a send goes through.
  session->_SendData(MakeFrame(999, 999, 0, 0, {1, 2, 3}));
  ASSERT_TRUE(WaitUntil([&] {
    const auto got = ParseAll(server.Received());
    return !got.empty() && got.back().proto == 999;
  }));
  const auto got = ParseAll(server.Received());
  ASSERT_GE(got.size(), 9u);  // at least the limit's worth was queued
  ASSERT_LT(got.size(), 65u);
  // What was taken arrives whole and in order; a refused send is missing, nothing else.
  EXPECT_EQ(got[0].proto, 0u);
  for (size_t i = 0; i + 1 < got.size(); ++i) {
    if (i > 0) {
      ASSERT_GT(got[i].proto, got[i - 1].proto);
    }
    ASSERT_TRUE(got[i].body == std::vector<uint8_t>(256 * 1024, uint8_t(got[i].proto)));
  }
  EXPECT_EQ(got.back().body, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(onlySendErrorsAfterConnect());
}

// A frame larger than the limit never fits: refused sends in a row report one SendError; after
// a send that fits, the next refusal reports again.
TEST_F(NetTcpSession, RefusedSendsInARowReportOnce) {
  LoopbackServer server;
  ConnectTo(server);
  session->SetSendQueueLimit(64 * 1024);
  const auto big = MakeFrame(1, 1, 0, 0, std::vector<uint8_t>(128 * 1024));
  for (int i = 0; i < 3; ++i) session->_SendData(big);
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(statuses.list(), (std::vector<int>{1, 6}));
  session->_SendData(MakeFrame(2, 2, 0, 0, {7}));
  session->_SendData(big);
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 3; }));
  ASSERT_TRUE(WaitUntil([&] { return ParseAll(server.Received()).size() == 1; }));
  EXPECT_EQ(statuses.list(), (std::vector<int>{1, 6, 6}));
  EXPECT_EQ(ParseAll(server.Received())[0].proto, 2u);
  EXPECT_TRUE(log.Contains(LogType::Warning, "TcpSession.SendData: send queue full: 0 bytes waiting, a frame of 131100 "
                                             "bytes refused (limit 65536)"));
}


// The status callback logs; the log handler sends on the same connection from inside it.
TEST_F(NetTcpSession, LogHandlerThatSendsFromInsideAStatusChangeDoesNotDeadlock) {
  LoopbackServer server;
  auto handler = ActingLogHandler::Install("status 1", [&] { session->_SendData(MakeFrame(4242, 1, 0, 0, {4, 2})); });
  session->Connect("127.0.0.1", server.port(), [this](EConnectionState s) {
    statuses.Add(s);  // before the log line: its handler's send may reach the server first
    engine::Debug::Log("status " + std::to_string(int(s)));
  });
  const bool sent = WaitUntil([&] { return ParseAll(server.Received()).size() == 1; });
  handler->Uninstall();
  ASSERT_TRUE(sent);
  EXPECT_EQ(ParseAll(server.Received())[0].proto, 4242u);
  EXPECT_EQ(statuses.list(), std::vector<int>{1});
}
