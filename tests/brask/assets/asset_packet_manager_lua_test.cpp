// The packet manager as scripts see it: the singleton, fields and maps as tables, the callback
// types set as fields and called with their records.
#include "brask/bindings.h"
#include "engine/script/bind_core.h"
#include "engine/script/lua_env.h"
#include "tests/brask/assets/packet_fixture.h"

namespace packet_test {
namespace {

// Runs the packet manager through a Lua environment on top of the packet fixture. Scripts reach
// the same manager as the C++ checks, so a value written on one side can be read on the other.
struct PacketLua : PacketFixture {
  std::unique_ptr<engine::script::LuaEnv> env;
  void SetUp() override {
    PacketFixture::SetUp();
    // The static initializer runs the bindings once per process, while a new environment is
    // created for each test.
    static const bool bound = [] {
      engine::script::BindEngineCoreOnce();
      BindAssetPacketManager();
      return true;
    }();
    (void)bound;
    env = std::make_unique<engine::script::LuaEnv>();
    Eval("B = CS.Wexa.Brask; pm = B.Singleton(B.AssetPacketManager).Instance");
  }
  // The manager is reset while the Lua environment still exists, because it may hold callbacks
  // that belong to that environment.
  void TearDown() override {
    pm.ResetEnv();
    env.reset();
    PacketFixture::TearDown();
  }
  // Gives the first value the chunk returns, or an empty LuaValue when it returns none.
  engine::script::LuaValue Eval(const std::string& chunk) {
    auto r = env->DoString(chunk, "test");
    return r.empty() ? engine::script::LuaValue{} : r[0];
  }
};

TEST_F(PacketLua, FieldsMapsAndConstantsReadAndWrite) {
  WriteList({{"aa/Android/k.bundle", std::string(1234, 'k'), 2}});
  versionCode = 0;
  Eval("pm:init('http://packets', false); pm.staticListLimit = 1; pm.curSpeed = 128; pm.spPrefixList = {'aa/x/'}");
  EXPECT_EQ(pm.staticListLimit, 1);
  EXPECT_EQ(pm.curSpeed, 128);
  EXPECT_EQ(pm.spPrefixList, std::vector<std::string>{"aa/x/"});
  EXPECT_EQ(Eval("return pm.missABDict['aa/Android/k.bundle'].size").integer, 1234);
  EXPECT_EQ(Eval("return pm.missABDict['aa/Android/k.bundle'].level").integer, 2);
  // The highest level in the list is 2, and levels count from 0, so there are three lists.
  EXPECT_EQ(Eval("return #pm.priorityList").integer, 3);
  EXPECT_EQ(Eval("return pm:getMissABCount()").integer, 1);
  EXPECT_EQ(Eval("return B.AssetPacketManager.packetFileName").text, "miss.md5.txt");
  EXPECT_EQ(Eval("return B['AssetPacketManager+STATE'].DOWNLOAD_CANCEL").integer, 6);
  Eval("pm.missABDict = {}");
  EXPECT_EQ(pm.getMissABCount(), 0);
}

TEST_F(PacketLua, CallbacksSetFromLuaGetTheirRecords) {
  WriteList({{"aa/Android/k.bundle", std::string(1234, 'k'), 0}});
  versionCode = 0;
  Eval("seen = {}\n"
       "pm.stateChangeCB = function(s, p) seen[#seen + 1] = s .. ':' .. tostring(p) end\n"
       "pm:setDownloadCompleteCB(function(ok, key, info, err) seen[#seen + 1] = tostring(ok) .. ' ' .. key .. ' ' .. info.size .. ' ' .. err end)\n"
       "pm:init('http://packets', false)\n"
       "pm.dynamicRetryTimes = 0\n"
       "pm:downloadAB('aa/Android/k.bundle', function(ok) seen[#seen + 1] = 'done ' .. tostring(ok) end)");
  CompleteNext(false, "boom");
  // With no retries left after the first attempt, the order is: 5 when the request is accepted, 3
  // when the fetch starts (with nil as its argument), the failure report, 6 with the key and size
  // 1234 joined, and last the caller's own callback.
  EXPECT_EQ(Eval("return table.concat(seen, '|')").text,
            "5:aa/Android/k.bundle|3:nil|false aa/Android/k.bundle 1234 boom|6:aa/Android/k.bundle1234|done false");
}

}  // namespace
}  // namespace packet_test
