// Tables compiled from JSON by brask_compile_tables, read through the store from disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "brask/config/cfg_util.h"
#include "tests/support/temp_dir.h"

namespace {

using Wexa::Brask::CfgUtil;

// "Cfg/<name>.bytes" from the folder the build compiled the tables into.
std::optional<std::string> ReadCompiled(const std::string& dir, const std::string& address) {
  const std::string prefix = "Cfg/";
  // Searching backwards from position 0 can match just at the start, so this is a prefix test.
  if (address.rfind(prefix, 0) != 0) return std::nullopt;
  const std::filesystem::path file = std::filesystem::path(dir) / address.substr(prefix.size());
  // An empty result tells the store that the table is missing, which it reports as an error naming
  // the table.
  if (!std::filesystem::exists(file)) return std::nullopt;
  return brask_test::ReadFile(file);
}

class CompiledTables : public testing::Test {
 protected:
  void SetUp() override {
    // The folder is a macro fixed at build time, so the lambda captures nothing and cannot outlive
    // its data.
    CfgUtil::SetTableSource([](const std::string& address) { return ReadCompiled(BRASK_CONFIG_TABLES, address); });
  }
  void TearDown() override { CfgUtil::SetTableSource({}); }
  CfgUtil store;
};

TEST_F(CompiledTables, DemoItemsResolveKeysAndReferences) {
  const auto potion = store.GetDataByKey("item", "potion");
  ASSERT_TRUE(potion);
  EXPECT_EQ(potion->Data(0), 1003u);
  // Cell 1 does not hold the text but a one-based reference into the table's strings.
  EXPECT_EQ(store.GetString("item", static_cast<int32_t>(potion->Data(1))), "Small Potion");

  const auto shield = store.GetDataById("item", 1002);
  ASSERT_TRUE(shield);
  // This is 2^64 - 1, the largest 64-bit value; it does not fit a signed integer, and a double
  // would round it.
  EXPECT_EQ(store.GetBigInt("item", shield->Data(3)), 18446744073709551615ull);
  const auto effect = store.GetSonTable("item", static_cast<int32_t>(shield->Data(4)));
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->GetDataArray(), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(store.GetTypeList("item"), (std::vector<uint8_t>{1, 2, 1, 3, 4}));
}

TEST_F(CompiledTables, DemoLevelsByChapterAndStage) {
  const auto row = store.GetDataByKeyInt("level", std::vector<int32_t>{1, 2});
  ASSERT_TRUE(row);
  EXPECT_EQ(store.GetString("level", static_cast<int32_t>(row->Data(3))), "Old Bridge");
  // Position 2 is the third row; a pair that matches no row gives -1 instead of an error.
  EXPECT_EQ(store.GetIndexByKeyInt("level", {2, 1}), 2);
  EXPECT_EQ(store.GetIndexByKeyInt("level", {3, 1}), -1);
}

TEST_F(CompiledTables, IdsAboveTwoToTheSixtyThreeSurviveFromJson) {
  // Ids near the top of the range reveal a compiler step that parses JSON numbers as signed
  // integers or doubles.
  EXPECT_EQ(store.GetIndexById("mixed", 18446744073709551615ull), 0);
  EXPECT_EQ(store.GetIndexById("mixed", 9223372036854775808ull), 1);
  EXPECT_EQ(store.GetBigInt("mixed", 1), 9223372036854775809ull);
  EXPECT_EQ(store.GetIndexByKey("mixed", "gamma"), 2);
  EXPECT_EQ(store.GetIndexByKeyInt("mixed", {3}), -1);  // text keys win
}

}  // namespace
