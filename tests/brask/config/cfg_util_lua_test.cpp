// The table store and the table views as scripts see them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "brask/config/cfg_util.h"
#include "brask/bindings.h"
#include "engine/script/lua_env.h"
#include "tests/brask/config/table_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using cfg_test::BuildTable;
using cfg_test::Rows;
using cfg_test::TableFields;
using testing::HasSubstr;
using Wexa::Brask::CfgUtil;

std::string ReadCompiled(const std::string& name) {
  return brask_test::ReadFile(std::filesystem::path(BRASK_CONFIG_TABLES) / (name + ".bytes"));
}

class CfgLuaTest : public testing::Test {
 protected:
  void SetUp() override {
    static const bool bound = [] {
      BindConfigInfo();
      BindCfgUtil();
      return true;
    }();
    (void)bound;
    assets["Cfg/item.bytes"] = ReadCompiled("item");
    assets["Cfg/level.bytes"] = ReadCompiled("level");
    CfgUtil::SetTableSource([this](const std::string& address) -> std::optional<std::string> {
      ++loads[address];
      auto it = assets.find(address);
      if (it == assets.end()) return std::nullopt;
      return it->second;
    });
    CfgUtil::Instance().ResetEnv();
    env = std::make_unique<engine::script::LuaEnv>();
    Run("Brask = CS.Wexa.Brask; cfg = Brask.Singleton(Brask.CfgUtil).Instance");
  }
  void TearDown() override {
    env.reset();
    CfgUtil::Instance().ResetEnv();
    CfgUtil::SetTableSource({});
  }

  // Runs a chunk and gives its first result as text ("nil" when none).
  std::string Run(const std::string& chunk) {
    auto results = env->DoString(chunk);
    if (results.empty() || results[0].isNil()) return "nil";
    const auto& v = results[0];
    if (v.type == engine::script::LuaType::Boolean) return v.boolean ? "true" : "false";
    if (v.type == engine::script::LuaType::Number) return v.isInteger ? std::to_string(v.integer) : std::to_string(v.number);
    return v.text;
  }

  std::map<std::string, std::string> assets;
  std::map<std::string, int> loads;
  std::unique_ptr<engine::script::LuaEnv> env;
};

TEST_F(CfgLuaTest, RowsAreFoundByPositionIdKeyAndCompositeKey) {
  const std::map<std::string, std::string> cases = {
      {"return cfg:GetLength('item')", "3"},
      {"return cfg:GetDataByIndex('item', 2):Data(0)", "1003"},
      {"return cfg:GetDataByIndex('item', 3)", "nil"},
      {"return cfg:GetDataByIndex('item', -1)", "nil"},
      {"return cfg:GetDataById('item', 1002):Data(2)", "80"},
      {"return cfg:GetDataById('item', 999)", "nil"},
      {"return cfg:GetIndexById('item', 1003)", "2"},
      {"return cfg:GetDataByKey('item', 'shield'):Data(0)", "1002"},
      {"return cfg:GetIndexByKey('item', 'nope')", "-1"},
      // level: key = a + b * 100 (max_key [100])
      {"return cfg:GetDataByKeyInt('level', {1, 2}):Data(2)", "4"},
      {"return cfg:GetDataByKeyInt('level', 102):Data(2)", "5"},
      {"return cfg:GetIndexByKeyInt('level', {2, 1})", "2"},
      {"return cfg:GetDataByKeyInt('level', {9, 9})", "nil"},
      {"return cfg:GetString('item', cfg:GetDataByKey('item', 'sword'):Data(1))", "Bronze Sword"},
      {"return cfg:GetBigInt('item', 1 | 0x80000000)", "9007199254740993"},
      {"return cfg:GetBigInt('item', 2)", "-1"},  // 2^64 - 1, bit for bit
      {"return cfg:GetSonTable('item', 1):Data(1)", "5"},
      {"return cfg:GetSonTable('item', 2).DataLength", "2"},
      {"return cfg:GetSonTableType('item', 2)", "1"},
      {"return table.concat(cfg:GetTypeList('item'), ',')", "1,2,1,3,4"},
      {"local a, b = cfg:GetTypeList('item'), cfg:GetTypeList('item'); return a ~= b and #a == #b", "true"},
      {"return Brask.CfgUtil.bintMask", std::to_string(0x7FFFFFFF)},
  };
  for (const auto& [chunk, want] : cases) EXPECT_EQ(Run(chunk), want) << chunk;
  EXPECT_EQ(loads["Cfg/item.bytes"], 1);
}

TEST_F(CfgLuaTest, IdsAtOrAbove2To63CrossBitForBit) {
  TableFields t;
  t.data = Rows{{1}, {2}};
  t.indexToId = std::vector<uint64_t>{0x8000000000000000ull, 0xFEDCBA9876543210ull};
  assets["Cfg/big.bytes"] = BuildTable(t);
  EXPECT_EQ(Run("return cfg:GetDataById('big', math.mininteger):Data(0)"), "1");
  EXPECT_EQ(Run("return cfg:GetDataById('big', 0xFEDCBA9876543210):Data(0)"), "2");
  EXPECT_EQ(Run("return cfg.dataDict.big:IndexToId(1) == 0xFEDCBA9876543210"), "true");
  EXPECT_EQ(Run("return cfg.idToIndexMapDict.big[0xFEDCBA9876543210]"), "1");
}

TEST_F(CfgLuaTest, TableErrorsAreScriptErrorsThatNameTheTable) {
  TableFields dup;
  dup.data = Rows{{1}, {2}};
  dup.indexToKey = std::vector<std::string>{"same", "same"};
  assets["Cfg/dup.bytes"] = BuildTable(dup);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cfg:GetLength('missing')", "missing"},
      {"cfg:GetString('item', 4)", "item"},
      {"cfg:GetString('item', 0)", "item"},
      {"cfg:GetSonTable('item', 3)", "item"},
      {"cfg:GetBigInt('item', 3)", "item"},
      {"cfg:GetDataByKey('dup', 'same')", "same"},
      {"cfg:GetDataByKeyInt('level', nil)", "level"},
      {"cfg:GetDataByKeyInt('level', {1, 'x'})", "bad argument #3 (element 2: System.Int32 expected, got string)"},
      {"cfg:GetDataByKeyInt('level', {1.5})", "bad argument #3 (element 1: number has no integer representation)"},
      {"cfg:GetDataByIndex('item', 0):Data(5)", "out of range"},
  };
  for (const auto& [call, part] : cases) {
    const std::string msg = Run("local ok, e = pcall(function() return " + call +
                                " end); assert(not ok); assert(type(e) == 'string', tostring(e)); return e");
    EXPECT_THAT(msg, HasSubstr(part)) << call;
  }
  // Nothing was cached: the missing table is tried again, and the key build fails again.
  EXPECT_EQ(loads["Cfg/missing.bytes"], 1);
  assets["Cfg/missing.bytes"] = assets["Cfg/item.bytes"];
  EXPECT_EQ(Run("return cfg:GetLength('missing')"), "3");
  EXPECT_EQ(Run("return (pcall(cfg.GetIndexById, cfg, 'dup', 0))"), "false");
  EXPECT_EQ(Run("return cfg:GetDataByIndex('dup', 1):Data(0)"), "2");
}

TEST_F(CfgLuaTest, ARowHeldAcrossResetEnvStaysReadable) {
  Run("held = cfg:GetDataById('item', 1002); son = cfg:GetSonTable('item', 1)");
  Run("cfg:ResetEnv(); collectgarbage(); collectgarbage()");
  EXPECT_TRUE(CfgUtil::Instance().dataDict.empty());
  assets.erase("Cfg/item.bytes");
  EXPECT_EQ(Run("return held:Data(0) + held:Data(2) + son:Data(1)"), std::to_string(1002 + 80 + 5));
  EXPECT_EQ(Run("return held.DataLength"), "5");
  // The next lookup loads again.
  EXPECT_EQ(Run("return (pcall(cfg.GetDataById, cfg, 'item', 1002))"), "false");
  EXPECT_EQ(loads["Cfg/item.bytes"], 2);
}

// A row found by id is the same object through collections (the lookup stays on the script
// side); a reset lets the rows and the table's buffer go.
TEST_F(CfgLuaTest, RowsFoundByIdOutliveCollectionsUntilTheStoreChanges) {
  TableFields t;
  t.data = Rows{{1}, {2}};
  t.indexToId = std::vector<uint64_t>{7, 8};
  assets["Cfg/t.bytes"] = BuildTable(t);
  Run("local r = cfg:GetDataById('t', 7) mark = tostring(r) r = nil collectgarbage() collectgarbage()");
  EXPECT_EQ(Run("return tostring(cfg:GetDataById('t', 7)) == mark"), "true");
  auto buffer = std::weak_ptr(CfgUtil::Instance().dataDict.at("t").ByteBuffer());
  CfgUtil::Instance().ResetEnv();
  Run("collectgarbage() collectgarbage()");
  EXPECT_TRUE(buffer.expired()) << "the scripts' id cache let the old table go";
  EXPECT_EQ(Run("return cfg:GetDataById('t', 8):Data(0)"), "2");
}

// After a reset the table is loaded anew: lookups by id see the new bytes, rows held from the
// old ones keep reading them.
TEST_F(CfgLuaTest, LookupsByIdAfterResetEnvSeeTheReloadedTable) {
  TableFields before, after;
  before.data = Rows{{1}, {2}};
  before.indexToId = std::vector<uint64_t>{7, 8};
  after.data = Rows{{30}, {40}};
  after.indexToId = std::vector<uint64_t>{8, 7};
  assets["Cfg/t.bytes"] = BuildTable(before);
  Run("old7 = cfg:GetDataById('t', 7); assert(rawequal(old7, cfg:GetDataById('t', 7)))");
  assets["Cfg/t.bytes"] = BuildTable(after);
  EXPECT_EQ(Run("return cfg:GetDataById('t', 7):Data(0)"), "1");  // still the loaded table
  CfgUtil::Instance().ResetEnv();  // as the soft restart does, from the host
  EXPECT_EQ(Run("return cfg:GetDataById('t', 7):Data(0) .. ' ' .. old7:Data(0)"), "40 1");
  EXPECT_EQ(Run("cfg:ResetEnv(); return cfg:GetDataById('t', 8):Data(0)"), "30");
  EXPECT_EQ(loads["Cfg/t.bytes"], 3);
  // A row a script re-aims does not change what the next lookup gives.
  EXPECT_EQ(Run("local r = cfg:GetDataById('t', 8); r:__assign(0, r.ByteBuffer); "
                "return rawequal(r, cfg:GetDataById('t', 8)) or cfg:GetDataById('t', 8):Data(0)"),
            "30");
  EXPECT_EQ(Run("return (pcall(cfg.GetDataById, cfg, 't'))"), "false");
  EXPECT_EQ(Run("return (pcall(cfg.GetDataById, cfg, 't', 'x'))"), "false");
}

// Repeated lookups are served by the scripts' own id cache; every change of the store must
// still reach it, in every live state, whoever makes the change.
TEST_F(CfgLuaTest, TheIdCacheFollowsEveryChangeOfTheStore) {
  TableFields one, two;
  one.data = Rows{{1}, {2}};
  one.indexToId = std::vector<uint64_t>{7, 8};
  two.data = Rows{{30}, {40}};
  two.indexToId = std::vector<uint64_t>{8, 7};
  assets["Cfg/t.bytes"] = BuildTable(one);
  engine::script::LuaEnv other;
  other.DoString("cfg = CS.Wexa.Brask.Singleton(CS.Wexa.Brask.CfgUtil).Instance");
  auto otherRead = [&](const std::string& chunk) { return other.DoString(chunk)[0].integer; };
  Run("r7 = cfg:GetDataById('t', 7); assert(rawequal(r7, cfg:GetDataById('t', 7)))");
  EXPECT_EQ(otherRead("return cfg:GetDataById('t', 7):Data(0)"), 1);

  // A reset from the host reaches every live state.
  assets["Cfg/t.bytes"] = BuildTable(two);
  CfgUtil::Instance().ResetEnv();
  EXPECT_EQ(Run("return cfg:GetDataById('t', 7):Data(0) .. ' ' .. r7:Data(0)"), "40 1");
  EXPECT_EQ(otherRead("return cfg:GetDataById('t', 7):Data(0)"), 40);
  EXPECT_EQ(loads["Cfg/t.bytes"], 2);

  // A reset from inside a coroutine; a state closed before a reset is left alone.
  assets["Cfg/t.bytes"] = BuildTable(one);
  other.Dispose();
  EXPECT_EQ(Run("coroutine.wrap(function() cfg:ResetEnv() end)(); return cfg:GetDataById('t', 7):Data(0)"), "1");
  CfgUtil::Instance().ResetEnv();

  // __init re-aims a row as __assign does; neither leaves the old row under its id.
  EXPECT_EQ(Run("local r = cfg:GetDataById('t', 8); r:__init(0, r.ByteBuffer); "
                "return rawequal(r, cfg:GetDataById('t', 8)) or cfg:GetDataById('t', 8):Data(0)"),
            "2");
  // Misses are never cached, and a float id with an integer value finds the row.
  EXPECT_EQ(Run("return cfg:GetDataById('t', 9)"), "nil");
  EXPECT_EQ(Run("return rawequal(cfg:GetDataById('t', 7), cfg:GetDataById('t', 7.0))"), "true");
}

TEST_F(CfgLuaTest, LookupErrorsPointAtTheCallingScript) {
  for (const char* call : {"cfg:GetDataById('t', 'x')", "cfg:GetDataById('nosuch', 1)", "cfg.GetDataById(1, 't', 1)"}) {
    const std::string msg = Run(std::string("local ok, e = pcall(function()\n\n local r = ") + call +
                                " return r end); assert(not ok); return tostring(e)");
    EXPECT_THAT(msg, HasSubstr(":3:")) << call;
    EXPECT_THAT(msg, testing::Not(HasSubstr("GetDataById:"))) << call;
  }
  EXPECT_THAT(Run("local ok, e = pcall(cfg.GetDataById, cfg, 'nosuch', 1); return e"), HasSubstr("nosuch"));
}

TEST_F(CfgLuaTest, BintMaskIsSharedAndSurvivesResetEnv) {
  Run("Brask.CfgUtil.bintMask = 0xFFFFFFFF; cfg:ResetEnv()");
  EXPECT_EQ(CfgUtil::bintMask, 0xFFFFFFFFu);
  EXPECT_EQ(Run("return (pcall(cfg.GetBigInt, cfg, 'item', 1 | 0x80000000))"), "false");
  CfgUtil::bintMask = 0x7FFFFFFF;
}

TEST_F(CfgLuaTest, InternalMembersAreNotBound) {
  EXPECT_EQ(Run("return cfg.GetData"), "nil");
  EXPECT_EQ(Run("return cfg.languageFolder"), "nil");
  EXPECT_EQ(Run("return (pcall(function() cfg.languageFolder = 'x' end))"), "false");
}

// A script builds a table with the builders and reads it back through the views.
TEST_F(CfgLuaTest, ScriptsBuildAndReadATable) {
  const char* chunk = R"(
    local CI, BD, FB = CS.cfg.ConfigInfo, CS.cfg.BaseData, CS.FlatBuffers
    local b = FB.FlatBufferBuilder()
    local rows = {}
    for i, cells in ipairs({{1, 2, 3}, {4}}) do
      rows[i] = BD.CreateBaseData(b, BD.CreateDataVector(b, cells))
    end
    local data = CI.CreateDataVector(b, rows)
    local ids = CI.CreateIndexToIdVector(b, {7, 0xFEDCBA9876543210})
    local names = CI.CreateStringsVector(b, {b:CreateString("a"), b:CreateString("bc")})
    CI.StartDataTypeVector(b, 2); b:AddByte(8); b:AddByte(9)  -- last to first
    local types = b:EndVector(2)
    local start = CI.StartConfigInfo(b)
    CI.AddData(b, data); CI.AddIndexToId(b, ids); CI.AddStrings(b, names); CI.AddDataType(b, types)
    CI.FinishConfigInfoBuffer(b, CI.EndConfigInfo(b, start))
    local bb = FB.ByteBuffer(b:SizedByteArray())
    assert(CI.VerifyConfigInfo(bb))
    local t = CI.GetRootAsConfigInfo(bb)
    local r0 = t:Data(0)
    return table.concat({t.DataLength, r0.DataLength, r0:Data(0), r0:Data(2), t:Data(1):Data(0),
      tostring(t:IndexToId(1) == 0xFEDCBA9876543210), t:Strings(1), t:DataType(0), t:DataType(1),
      t:MaxKey(0), tostring(t:IndexToKey(0)), tostring(t:GetBintArray()), #t:GetIndexToIdBytes(),
      table.concat(r0:GetDataArray(), "+")}, " ")
  )";
  EXPECT_EQ(Run(chunk), "2 3 1 3 4 true bc 9 8 0 nil nil 16 1+2+3");
  // A damaged buffer fails verification; a misused builder is a script error.
  EXPECT_EQ(Run("return CS.cfg.ConfigInfo.VerifyConfigInfo(CS.FlatBuffers.ByteBuffer('\\1\\0\\0'))"), "false");
  EXPECT_EQ(Run("local b = CS.FlatBuffers.FlatBufferBuilder(); CS.cfg.ConfigInfo.StartConfigInfo(b); "
                "return (pcall(CS.cfg.ConfigInfo.StartConfigInfo, b))"),
            "false");
}

}  // namespace

namespace {

// Scripts read and replace the four caches, and can make a store of their own.
TEST_F(CfgLuaTest, ScriptsReplaceTheCachesAndMakeStoresOfTheirOwn) {
  EXPECT_EQ(Run("return cfg:GetDataById('item', 1002):Data(0)"), "1002");
  // Another row under the same id: the replaced id map is what lookups use, at once.
  EXPECT_EQ(Run("local ids = cfg.idToIndexMapDict; ids.item[1002] = 0; cfg.idToIndexMapDict = ids "
                "return cfg:GetDataById('item', 1002):Data(0)"),
            "1001");
  EXPECT_EQ(CfgUtil::Instance().idToIndexMapDict.at("item").at(1002), 0);
  EXPECT_EQ(Run("cfg.keyToIndexMapDict = {item = {alias = 2}} return cfg:GetIndexByKey('item', 'alias')"), "2");
  EXPECT_EQ(Run("cfg.keyIntToIndexMapDict = {level = {[7] = 1}} return cfg:GetIndexByKeyInt('level', {7})"), "1");
  // A table moved under another name is found there without a load.
  EXPECT_EQ(Run("local d = cfg.dataDict; d.copy = d.item; cfg.dataDict = d return cfg:GetLength('copy')"), "3");
  EXPECT_EQ(loads["Cfg/copy.bytes"], 0);
  const std::string bad = Run("return select(2, pcall(function() cfg.dataDict = {x = 5} end))");
  EXPECT_THAT(bad, HasSubstr("cfg.ConfigInfo expected"));
  // A store made by a script: its own caches, the shared bintMask.
  EXPECT_EQ(Run("local mine = CS.Wexa.Brask.CfgUtil() local n = 0 for _ in pairs(mine.dataDict) do n = n + 1 end "
                "return n .. ' ' .. mine:GetLength('item') .. ' ' .. tostring(mine.bintMask == cfg.bintMask)"),
            "0 3 true");
}

}  // namespace
