/*
 * Runs the debug channel against a loopback server, from connecting to either side closing.
 * Outgoing texts carry a length prefix, while incoming ones are bare text in the form name:code,
 * split into luaName() and luaString(). Incoming text and a close by the peer show up some time
 * after the server acts, so the tests poll for them with WaitUntil before reading the results.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "brask/net/debug_network_manager.h"
#include "engine/core/log.h"
#include "loopback_server.h"

using namespace Wexa::Brask;
using namespace nettest;
using engine::LogCapture;
using engine::LogType;

TEST(NetDebugChannel, PacksTextsWithALittleEndianLength) {
  EXPECT_EQ(DebugNetworkManager::PackString("hi"), (std::vector<uint8_t>{2, 0, 'h', 'i'}));
  EXPECT_EQ(DebugNetworkManager::PackString(""), (std::vector<uint8_t>{0, 0}));
  // 65535 is the largest length two bytes can hold. One byte more must throw, since the prefix
  // would wrap to 0.
  const auto max = DebugNetworkManager::PackString(std::string(65535, 'x'));
  EXPECT_EQ(max.size(), 65537u);
  EXPECT_EQ(max[0], 0xFF);
  EXPECT_EQ(max[1], 0xFF);
  EXPECT_THROW(DebugNetworkManager::PackString(std::string(65536, 'x')), std::length_error);
  EXPECT_EQ(DebugNetworkManager::WriteMessage("ab"), (std::vector<uint8_t>{'a', 'b', 'a', 'b'}));
}

TEST(NetDebugChannel, SendsReceivesAndStopsWhenThePeerCloses) {
  LogCapture log;
  LoopbackServer server;
  DebugNetworkManager dbg;
  dbg.SetPort(server.port());
  dbg.ConnectToServer();
  ASSERT_TRUE(dbg.isConnected());
  EXPECT_TRUE(log.Contains(LogType::Error, "127.0.0.1"));

  EXPECT_TRUE(dbg.SendMessage("héllo"));
  EXPECT_FALSE(dbg.SendMessage(std::string(65536, 'x')));
  // The é takes two bytes in UTF-8, so the text is 6 bytes and the prefix adds 2. The oversized
  // text must have added nothing.
  ASSERT_TRUE(WaitUntil([&] { return server.ReceivedSize() == 8; }));
  EXPECT_EQ(server.Received(), DebugNetworkManager::PackString("héllo"));

  // Only the first colon separates the name from the code; the one inside the quotes stays in the
  // code.
  const std::string text = "reload:print('a:b')";
  server.Send(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "print('a:b')"); }));
  EXPECT_EQ(dbg.luaName(), "reload");
  EXPECT_EQ(dbg.luaString(), "print('a:b')");

  server.Close();
  EXPECT_TRUE(WaitUntil([&] { return !dbg.receiving(); }));
  dbg.Close();
  EXPECT_FALSE(dbg.isConnected());
}

TEST(NetDebugChannel, CloseEndsABlockedReceive) {
  LoopbackServer server;
  DebugNetworkManager dbg;
  dbg.SetPort(server.port());
  dbg.ConnectToServer();
  ASSERT_TRUE(dbg.receiving());
  dbg.Close();
  // Checked without waiting: the receive must have ended by the time Close() returns. The server
  // learns of it later, so that check polls.
  EXPECT_FALSE(dbg.receiving());
  EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
}

TEST(NetDebugChannel, FailedConnectIsLoggedOnly) {
  LogCapture log;
  uint16_t closedPort;
  {
    // Leaving the scope destroys this server, which yields a port number that nothing should be
    // listening on.
    LoopbackServer gone;
    closedPort = gone.port();
  }
  DebugNetworkManager dbg;
  dbg.SetPort(closedPort);
  dbg.ConnectToServer();
  EXPECT_FALSE(dbg.isConnected());
  EXPECT_FALSE(dbg.SendMessage("x"));
  // One message covers the failed connect; the refused send adds none at this level.
  EXPECT_EQ(log.messages(LogType::Log).size(), 1u);

  dbg.SetIpAddress("not an address");
  dbg.ConnectToServer();
  EXPECT_FALSE(dbg.isConnected());
  EXPECT_TRUE(log.Contains(LogType::Error, "not an address"));
}

// What the debug server sends is UTF-8: a character cut by one receive is completed by the
// next, and bytes that are not UTF-8 read as U+FFFD.
TEST(NetDebugChannel, DecodesUtf8AcrossReceivesAndReplacesBadBytes) {
  LogCapture log;
  LoopbackServer server;
  DebugNetworkManager dbg;
  dbg.SetPort(server.port());
  dbg.ConnectToServer();
  ASSERT_TRUE(dbg.isConnected());
  // A client's connect can complete before the server has accepted, so the server's side is
  // awaited before it sends.
  ASSERT_TRUE(WaitForAccept(server, 0));
  const auto send = [&](std::string_view text) { server.Send(std::vector<uint8_t>(text.begin(), text.end())); };
  send("a:caf\xC3");
  // The first half must have been received before the second is sent, or TCP could deliver both in
  // one receive and the cut character would go untested.
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "caf"); }));
  send("\xA9:x");
  ASSERT_TRUE(WaitUntil([&] { return log.Contains(LogType::Log, "x"); }));
  // C3 from the first receive and A9 from the second make é, which becomes the name in front of
  // the colon.
  EXPECT_EQ(dbg.luaName(), "\xC3\xA9");
  send("b:\xFF\xFEok");
  ASSERT_TRUE(WaitUntil([&] { return dbg.luaName() == "b"; }));
  // Each of the two bad bytes becomes its own U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(dbg.luaString(), "\xEF\xBF\xBD\xEF\xBF\xBDok");
}

// Once the peer has closed, the channel says so and sends nothing.
TEST(NetDebugChannel, PeerCloseEndsTheConnection) {
  LoopbackServer server;
  DebugNetworkManager dbg;
  dbg.SetPort(server.port());
  dbg.ConnectToServer();
  ASSERT_TRUE(WaitForAccept(server, 0));
  ASSERT_TRUE(dbg.SendMessage("before"));
  server.Close();
  ASSERT_TRUE(WaitUntil([&] { return !dbg.receiving(); }));
  // Close() has not been called here: the peer's close alone ends the connection.
  EXPECT_FALSE(dbg.isConnected());
  EXPECT_FALSE(dbg.SendMessage("after"));
}
