// The game-server client as scripts see it, against an in-process loopback server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brask/bindings.h"
#include "brask/net/network_manager.h"
#include "engine/core/engine.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "loopback_server.h"
#include "net_test_util.h"

using namespace Wexa::Brask;
using namespace nettest;
using engine::LogCapture;
using engine::LogType;

namespace {

// Drives NetworkManager from Lua against a loopback server. Connect reports status codes into the
// Lua table `statuses`, and messages from the server reach the script's data callback when `pump`
// calls Process. StepUntilTrue pumps after every frame, so tests wait through it for anything
// delivered to a script. In the other direction, the server records the bytes it receives and
// ParseAll cuts them back into frames. Tests that need a socket call ConnectTo first, which leaves
// one status, 1, in the table.
struct NetLua : ::testing::Test {
  LogCapture log;
  engine::Engine engine;
  std::shared_ptr<engine::GameObject> root = engine::GameObject::Create("PersistRoot");
  std::unique_ptr<engine::script::LuaEnv> env;

  void SetUp() override {
    static const bool bound = [] {
      engine::script::BindEngineCoreOnce();
      BindNetworkManager();
      return true;
    }();
    (void)bound;
    // These ids are set through a static function and one test changes them, so every test starts
    // by setting them to the same values.
    NetworkManager::UpdateSpecialProtoId(0, 0, 0);
    env = std::make_unique<engine::script::LuaEnv>();
    // `pump` drives delivery the way the launcher does, once per frame, and keeps the counts.
    Run(R"(
      Brask = CS.Wexa.Brask
      nm = Brask.MonoSingleton(Brask.NetworkManager).instance
      statuses, got, delivered = {}, {}, 0
      function onStatus(s) statuses[#statuses + 1] = s end
      function pump() delivered = delivered + nm:Process() end
    )");
  }
  void TearDown() override { env.reset(); }

  engine::script::LuaValue Eval(const std::string& chunk) {
    auto r = env->DoString(chunk, "test");
    return r.empty() ? engine::script::LuaValue{} : r[0];
  }
  void Run(const std::string& chunk) { env->DoString(chunk, "test"); }
  int64_t Int(const std::string& expr) { return Eval("return " + expr).integer; }
  std::string Text(const std::string& expr) { return Eval("return " + expr).text; }
  // Takes a Lua expression, evaluated before each frame. It must give a real boolean, since the
  // result's `boolean` field is what is read.
  bool StepUntilTrue(const std::string& expr) {
    return StepUntil(engine, [&] { return Eval("return " + expr).boolean; }, [&] { Run("pump()"); });
  }
  void ConnectTo(const LoopbackServer& server) {
    // The count is taken before connecting, so that the wait at the end sees this connection's
    // accept and not an earlier one.
    const int before = server.connections();
    Run("nm:Connect('127.0.0.1', " + std::to_string(server.port()) + ", onStatus)");
    ASSERT_TRUE(StepUntilTrue("#statuses > 0"));
    ASSERT_EQ(Text("table.concat(statuses, ',')"), "1");
    ASSERT_TRUE(Eval("return nm.isConnected").boolean);
    ASSERT_TRUE(WaitForAccept(server, before));
  }
};

}  // namespace

TEST_F(NetLua, ScriptSendsAndReceivesBodiesAsStringsAndNumbersAsIntegers) {
  LoopbackServer server;
  ConnectTo(server);
  Run("nm.userId = 77");
  // Send returns the client number it used, starting at 1, and an empty body takes a number as
  // well. The doubled backslash leaves `\0` for Lua to turn into a zero byte.
  EXPECT_EQ(Int("nm:Send(5, 'a\\0b')"), 1);
  EXPECT_EQ(Int("nm:Send(6, '')"), 2);
  EXPECT_EQ(Text("math.type(nm.cseq)"), "integer");
  // TCP may hand the bytes over in pieces, so the wait is for two whole frames and not for some
  // bytes to arrive.
  ASSERT_TRUE(WaitUntil([&] { return ParseAll(server.Received()).size() == 2; }));
  const auto sent = ParseAll(server.Received());
  EXPECT_EQ(sent[0].proto, 5u);
  EXPECT_EQ(sent[0].cseq, 1u);
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{'a', 0, 'b'}));
  EXPECT_TRUE(sent[1].body.empty());

  Run(R"(nm:SetDataCallback(function(id, cseq, sseq, body)
           got[#got + 1] = {id = id, cseq = cseq, sseq = sseq, body = body}
         end))");
  // Bit 31 of the id is cleared; a server number above 2^31 stays positive; the body keeps its
  // zero bytes; an empty body arrives as nil.
  server.Send(Concat({MakeFrame(0x80000007u, 3, 0xFFFFFFF0u, 0, {'x', 0, 'y', 0}), MakeFrame(8, 4, 5)}));
  ASSERT_TRUE(StepUntilTrue("#got == 2"));
  EXPECT_EQ(Int("got[1].id"), 7);
  EXPECT_EQ(Int("got[1].cseq"), 3);
  // As a signed 32-bit number this would be -16; the script must see 4294967280.
  EXPECT_EQ(Int("got[1].sseq"), 0xFFFFFFF0ll);
  EXPECT_TRUE(Eval("return got[1].body == 'x\\0y\\0'").boolean);
  EXPECT_TRUE(Eval("return got[2].body == nil and got[2].id == 8").boolean);
  EXPECT_EQ(Text("math.type(got[1].id) .. math.type(got[1].sseq)"), "integerinteger");
  EXPECT_EQ(Int("delivered"), 2);

  // The next message carries the highest server number received.
  Run("nm:Send(9, 'z')");
  ASSERT_TRUE(WaitUntil([&] { return ParseAll(server.Received()).size() == 3; }));
  // The number 5 arrived last but is lower, so it must not replace 0xFFFFFFF0. Compared as signed
  // values, 5 would win over -16.
  EXPECT_EQ(ParseAll(server.Received())[2].sseq, 0xFFFFFFF0u);

  server.Close();
  ASSERT_TRUE(StepUntilTrue("#statuses == 2"));
  EXPECT_EQ(Text("table.concat(statuses, ',')"), "1,3");
  EXPECT_EQ(Text("math.type(statuses[2])"), "integer");
}

TEST_F(NetLua, ARaisingDataCallbackIsLoggedAndTheNextMessageStillArrives) {
  LoopbackServer server;
  ConnectTo(server);
  Run(R"(nm:SetDataCallback(function(id, cseq, sseq, body)
           if body == 'bad' then error('cannot decode ' .. id) end
           got[#got + 1] = body
         end))");
  // Both messages go out in one write, so the error raised for the first must not cost the second.
  server.Send(Concat({MakeFrame(1, 1, 1, 0, {'b', 'a', 'd'}), MakeFrame(2, 2, 2, 0, {'o', 'k'})}));
  // The wait is on `delivered`, because the message whose callback raised counts there too while
  // `got` receives only the good one.
  ASSERT_TRUE(StepUntilTrue("delivered == 2"));
  EXPECT_EQ(Text("table.concat(got, ',')"), "ok");
  bool logged = false;
  for (const auto& m : log.messages(LogType::Error))
    logged = logged || (m.rfind("EXCEPTION: NetworkManager.Process: ", 0) == 0 && m.find("cannot decode 1") != std::string::npos);
  EXPECT_TRUE(logged);
}

TEST_F(NetLua, StatusesArriveInOrderAsIntegerCodes) {
  LoopbackServer server;
  ConnectTo(server);
  // A second connect replaces the first socket: the old one reports nothing.
  Run("nm:Connect('127.0.0.1', " + std::to_string(server.port()) + ", onStatus)");
  // The second 1 belongs to the new socket. A report from the replaced one would add a code and
  // break the exact list checked below.
  ASSERT_TRUE(StepUntilTrue("#statuses == 2"));
  Run("nm:CloseSocket()");
  EXPECT_FALSE(Eval("return nm.isConnected").boolean);
  Run("nm:Send(1, 'x')");  // no socket
  // Just one more status, 2, is expected for the close and the send without a socket together.
  ASSERT_TRUE(StepUntilTrue("#statuses == 3"));
  EXPECT_EQ(Text("table.concat(statuses, ',')"), "1,1,2");
}

TEST_F(NetLua, ScriptFacingMembersAndTheirErrors) {
  // The cases share one manager and run in order, so they cannot be rearranged. ResetCSeq(41)
  // makes the next send 42, the send with a nil body still uses up 43, and Reset then goes back
  // from 43 to 0, which the log line checked at the end repeats. The refused limit of 27 likewise
  // leaves the 4096 set just before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"return tostring(nm:Reconnect())", "false"},
      {"Brask.NetworkManager.UpdateSpecialProtoId(11, 12, 13) return tostring(nm:Send(12, 'c'))", "1"},
      {"nm:ResetCSeq(41) return tostring(nm:Send(5, ''))", "42"},
      // A missing body is the calling script's error; the number was taken all the same.
      {"local ok, e = pcall(nm.Send, nm, 5, nil) return tostring(ok) .. ' ' .. tostring(nm.cseq)", "false 43"},
      {"local ok = pcall(nm.initProtoxs, nm, nil) return tostring(ok)", "false"},
      {"nm:Reset() return tostring(nm.cseq) .. ' ' .. tostring(nm:Process())", "0 0"},
      {"return tostring(Brask.MonoSingleton(Brask.NetworkManager).instance == nm)", "true"},
      {"return tostring(nm.sendQueueLimit)", "8388608"},
      {"nm.sendQueueLimit = 4096 return tostring(nm.sendQueueLimit)", "4096"},
      {"local ok = pcall(function() nm.sendQueueLimit = 27 end) return tostring(ok) .. ' ' .. nm.sendQueueLimit", "false 4096"},
  };
  for (auto& [chunk, expected] : cases) EXPECT_EQ(Eval(chunk).text, expected) << chunk;
  EXPECT_TRUE(log.Contains(LogType::Log, "[ResetCSeq] reset cseq from 43 to 0"));
}

// A server that stops reading: the script's sends past its limit are refused and its status
// callback sees SendError (6) once.
TEST_F(NetLua, ScriptSeesSendErrorWhenTheSendQueueIsFull) {
  // Because the server never reads, the kernel's socket buffers fill up and further data stays in
  // the client's own queue. The script offers 64 bodies of 256 KiB, 16 MiB in all, against a limit
  // of 1 MiB.
  LoopbackServer server(LoopbackServer::With().NeverRead());
  ConnectTo(server);
  Run(R"(
    nm.sendQueueLimit = 1024 * 1024
    local body = string.rep('x', 256 * 1024)
    for i = 1, 64 do last = nm:Send(5, body) end
  )");
  // Refused sends still take a number, so the last of the 64 calls returns 64.
  EXPECT_EQ(Int("last"), 64);
  ASSERT_TRUE(StepUntilTrue("#statuses >= 2"));
  // One 6 for each run of refused sends (the kernel may take more between two sends).
  EXPECT_EQ(Text("table.concat(statuses, ',')").substr(0, 3), "1,6");
  EXPECT_TRUE(Eval("for i = 2, #statuses do if statuses[i] ~= 6 then return false end end return true").boolean);
}
