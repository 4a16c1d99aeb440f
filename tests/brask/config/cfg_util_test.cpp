/*
 * Drives CfgUtil stores through tables that each test builds in memory. The fixture installs a
 * fake source behind the static SetTableSource hook. A store asks it for an address on first use
 * of a table, verifies the bytes and keeps the table in dataDict. Id and key lookups also build
 * three index maps in one go, while lookups by position or reference work without them. The source
 * and bintMask are shared by all stores, while the caches belong to one store, so each test gets a
 * fresh store and removes the source at the end.
 */
#include "brask/config/cfg_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "tests/brask/config/table_fixture.h"

namespace {

using cfg_test::BuildTable;
using cfg_test::Rows;
using cfg_test::TableFields;
using testing::HasSubstr;
using Wexa::Brask::CfgError;
using Wexa::Brask::CfgUtil;

// It is negative as a signed 64-bit number, and its set bits span more than the 53 a double can
// hold, so a detour through either type would show up as a failed lookup.
constexpr uint64_t kTopId = 0xFEDCBA9876543210ull;  // above 2^63

// Table assets by address; records every load the store asks for.
class FakeAssets {
 public:
  // Keyed by the full address, such as Cfg/item.bytes. Leaving an entry out is how a test makes a
  // table missing.
  std::map<std::string, std::string> assets;
  std::vector<std::string> loads;

  // The lambda captures this, and the source it sets is static, so this object must stay in place
  // and alive until the source is replaced.
  void Install() {
    CfgUtil::SetTableSource([this](const std::string& address) -> std::optional<std::string> {
      // Recorded before the lookup, so requests for missing assets count too; the retry tests
      // depend on that.
      loads.push_back(address);
      auto it = assets.find(address);
      if (it == assets.end()) return std::nullopt;
      return it->second;
    });
  }
  long LoadsOf(const std::string& address) const { return std::count(loads.begin(), loads.end(), address); }
};

class CfgUtilTest : public testing::Test {
 protected:
  void SetUp() override { fake.Install(); }
  // Clears the static source before fake is destroyed with the fixture; otherwise the source would
  // keep a dangling pointer to it.
  void TearDown() override { CfgUtil::SetTableSource({}); }

  // Adding a name again replaces the asset, but a store that has already loaded the table keeps
  // its old copy until ResetEnv.
  void Add(const std::string& name, const TableFields& fields) { fake.assets["Cfg/" + name + ".bytes"] = BuildTable(fields); }

  // Three items; ids above 2^63 included, one id repeated.
  static TableFields Items() {
    // There are three rows but just two strings, big integers, son rows and son types. Position 2
    // is therefore a valid row, while reference 3 is already out of range in every side vector.
    TableFields s;
    s.data = Rows{{10, 1}, {20, 2}, {30, 3}};
    s.indexToId = std::vector<uint64_t>{1001, kTopId, 1001};
    s.indexToKey = std::vector<std::string>{"sword", "shield", "potion"};
    s.strings = std::vector<std::string>{"Sword", "Shield"};
    s.bint = std::vector<uint64_t>{kTopId, 7};
    s.sonTable = Rows{{5, 6}, {7}};
    s.sonTableType = std::vector<uint8_t>{3, 4};
    s.dataType = std::vector<uint8_t>{1, 2};
    return s;
  }

  FakeAssets fake;
  CfgUtil store;
};

// An absent row becomes an empty vector, so comparing with non-empty cells fails the expectation
// instead of dereferencing an empty optional.
std::vector<uint32_t> Cells(const std::optional<cfg::BaseData>& row) {
  return row ? *row->GetDataArray() : std::vector<uint32_t>{};
}

// ---- loading and caching ----

TEST_F(CfgUtilTest, LoadsEachTableOnceOnFirstUse) {
  Add("item", Items());
  store.Init();
  // Init asks for nothing; the first lookup below triggers the load.
  EXPECT_TRUE(fake.loads.empty());

  EXPECT_EQ(store.GetLength("item"), 3);
  EXPECT_EQ(Cells(store.GetDataById("item", kTopId)), (std::vector<uint32_t>{20, 2}));
  EXPECT_EQ(store.GetString("item", 1), "Sword");
  EXPECT_EQ(Cells(store.GetDataByKey("item", "potion")), (std::vector<uint32_t>{30, 3}));
  // Four kinds of access, by length, id, reference and key, share the one load.
  EXPECT_EQ(fake.loads, (std::vector<std::string>{"Cfg/item.bytes"}));
  EXPECT_TRUE(store.dataDict.contains("item"));
}

TEST_F(CfgUtilTest, LanguageFolderPrefixesTheAddress) {
  // The folder goes between Cfg/ and the table name. Nothing is installed under the plain address,
  // and the exact load list below shows that it is not tried either.
  fake.assets["Cfg/en/item.bytes"] = BuildTable(Items());
  store.languageFolder = "en";
  EXPECT_EQ(store.GetLength("item"), 3);
  EXPECT_EQ(fake.loads, (std::vector<std::string>{"Cfg/en/item.bytes"}));
}

TEST_F(CfgUtilTest, MissingTableRaisesAndIsTriedAgain) {
  try {
    store.GetLength("nope");
    FAIL() << "no error";
  } catch (const CfgError& e) {
    EXPECT_THAT(e.what(), HasSubstr("nope"));
    EXPECT_THAT(e.what(), HasSubstr("Cfg/nope.bytes"));
  }
  // A failed load leaves no entry behind, which is why the next call asks the source again.
  EXPECT_TRUE(store.dataDict.empty());
  EXPECT_THROW(store.GetDataById("nope", 1), CfgError);
  EXPECT_EQ(fake.LoadsOf("Cfg/nope.bytes"), 2);

  // Once the asset exists, the same store picks it up without a ResetEnv.
  Add("nope", Items());
  EXPECT_EQ(store.GetLength("nope"), 3);
}

TEST_F(CfgUtilTest, TableThatFailsVerificationRaisesAndIsNotCached) {
  std::string bytes = BuildTable(Items());
  // Half a buffer is still found by the source, so the error comes from checking the bytes and not
  // from a missing asset.
  bytes.resize(bytes.size() / 2);
  fake.assets["Cfg/bad.bytes"] = bytes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      store.GetDataByIndex("bad", 0);
      FAIL() << "no error";
    } catch (const CfgError& e) {
      EXPECT_THAT(e.what(), HasSubstr("bad"));
    }
  }
  // One load per attempt: a refused table is not remembered as good or as bad.
  EXPECT_EQ(fake.LoadsOf("Cfg/bad.bytes"), 2);
  EXPECT_TRUE(store.dataDict.empty());
}

TEST_F(CfgUtilTest, ResetEnvReloadsAndRebuilds) {
  Add("item", Items());
  store.languageFolder = "";
  CfgUtil::bintMask = 0x7FFFFFFF;
  EXPECT_EQ(store.GetIndexByKey("item", "shield"), 1);
  // A lookup by text key has filled the id map as well, because the maps of a table are built
  // together.
  EXPECT_EQ(store.idToIndexMapDict.size(), 1u);

  store.ResetEnv();
  EXPECT_TRUE(store.dataDict.empty());
  EXPECT_TRUE(store.keyToIndexMapDict.empty());
  EXPECT_TRUE(store.keyIntToIndexMapDict.empty());
  EXPECT_TRUE(store.idToIndexMapDict.empty());
  // The mask is static and shared, so resetting one store leaves it alone.
  EXPECT_EQ(CfgUtil::bintMask, 0x7FFFFFFFu);

  // The asset changed meanwhile: the store reads the new one.
  TableFields changed = Items();
  // The key shield moves from position 1 to 2, so a stale table or a stale index map would still
  // answer 1 below.
  changed.indexToKey = std::vector<std::string>{"a", "b", "shield"};
  Add("item", changed);
  EXPECT_EQ(store.GetIndexByKey("item", "shield"), 2);
  EXPECT_EQ(fake.LoadsOf("Cfg/item.bytes"), 2);
}

// Rows, son rows and whole tables share ownership of the buffer they read. Callers may therefore
// keep them after the store has dropped its caches or has itself been destroyed.
TEST_F(CfgUtilTest, RowHeldAcrossResetEnvStaysReadable) {
  Add("item", Items());
  std::optional<cfg::BaseData> row = store.GetDataByKey("item", "shield");
  std::optional<cfg::BaseData> son = store.GetSonTable("item", 1);
  cfg::ConfigInfo table = store.GetData("item");
  store.ResetEnv();
  // Drops the source's copies too, leaving the views as the remaining holders of the old bytes.
  fake.assets.clear();
  {
    CfgUtil other;  // a store that goes away entirely
    Add("item", Items());
    row = other.GetDataByIndex("item", 0);
  }
  EXPECT_EQ(Cells(row), (std::vector<uint32_t>{10, 1}));
  EXPECT_EQ(Cells(son), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(table.IndexToKey(2), "potion");
}

TEST_F(CfgUtilTest, StoresHaveTheirOwnCachesAndShareTheMask) {
  Add("item", Items());
  CfgUtil& single = CfgUtil::Instance();
  EXPECT_EQ(&single, &CfgUtil::Instance());
  EXPECT_EQ(store.GetLength("item"), 3);
  // The singleton outlives each test, so this holds as long as nothing earlier in the process has
  // loaded a table through it.
  EXPECT_TRUE(single.dataDict.empty());
  EXPECT_EQ(single.GetLength("item"), 3);
  // One load for each store, since caches are not shared.
  EXPECT_EQ(fake.LoadsOf("Cfg/item.bytes"), 2);

  CfgUtil::bintMask = 0xFFFFFFFF;
  EXPECT_EQ(single.bintMask, store.bintMask);
}

// ---- positions ----

TEST_F(CfgUtilTest, PositionLookupsNeverBuildIndexMaps) {
  Add("item", Items());
  // A row position outside 0 to 2 gives an empty result, unlike a bad string or son table
  // reference, which raises.
  EXPECT_FALSE(store.GetDataByIndex("item", -1));
  EXPECT_FALSE(store.GetDataByIndex("item", 3));
  EXPECT_EQ(Cells(store.GetDataByIndex("item", 2)), (std::vector<uint32_t>{30, 3}));
  (void)store.GetString("item", 1);
  (void)store.GetBigInt("item", 1);
  (void)store.GetSonTable("item", 1);
  (void)store.GetSonTableType("item", 1);
  (void)store.GetTypeList("item");
  (void)store.GetLength("item");
  EXPECT_TRUE(store.idToIndexMapDict.empty());
  EXPECT_TRUE(store.keyToIndexMapDict.empty());

  // Creates an entry in all three dictionaries, even for a kind of key the table does not use.
  store.GenerateIndexMap("item");
  EXPECT_EQ(store.idToIndexMapDict.size(), 1u);
  EXPECT_EQ(store.keyToIndexMapDict.size(), 1u);
  EXPECT_EQ(store.keyIntToIndexMapDict.size(), 1u);
  // Item has text keys, so its composite map is empty. The operator[] here would insert a missing
  // entry, so the size check has to come first.
  EXPECT_TRUE(store.keyIntToIndexMapDict["item"].empty());
}

TEST_F(CfgUtilTest, TableWithoutRowsHasLengthZero) {
  Add("empty", TableFields{});
  EXPECT_EQ(store.GetLength("empty"), 0);
  EXPECT_FALSE(store.GetDataByIndex("empty", 0));
  // Id 0 is not a general default hit: with no rows there is nothing to index, so the answer is
  // -1.
  EXPECT_EQ(store.GetIndexById("empty", 0), -1);
}

// ---- index build ----

TEST_F(CfgUtilTest, IndexBuildRules) {
  TableFields both;  // text keys win over composite keys
  both.data = Rows{{1}, {2}};
  both.indexToKey = std::vector<std::string>{"x", "y"};
  both.indexToKeyInt = std::vector<uint64_t>{5, 6};
  Add("both", both);
  EXPECT_EQ(store.GetIndexByKey("both", "y"), 1);
  // Key 5 does belong to row 0, but composite keys are not indexed when text keys are present.
  EXPECT_EQ(store.GetIndexByKeyInt("both", {5}), -1);
  EXPECT_FALSE(store.GetDataByKeyInt("both", uint64_t{6}));

  TableFields emptyText = both;  // an empty text key vector falls through to composite keys
  emptyText.indexToKey = std::vector<std::string>{};
  Add("emptyText", emptyText);
  // The table has no multipliers, so the list {6} combines to key 6, which is row 1.
  EXPECT_EQ(store.GetIndexByKeyInt("emptyText", {6}), 1);
  EXPECT_EQ(store.GetIndexByKey("emptyText", "y"), -1);

  TableFields noIds;  // every row's id reads 0: id 0 is row 0
  noIds.data = Rows{{1}, {2}};
  Add("noIds", noIds);
  // Both rows read id 0. A repeated id is no error and the first row keeps it, hence 0 and not 1.
  EXPECT_EQ(store.GetIndexById("noIds", 0), 0);
  EXPECT_EQ(store.GetIndexById("noIds", 1), -1);

  Add("item", Items());  // the first row with an id keeps it
  EXPECT_EQ(store.GetIndexById("item", 1001), 0);
  EXPECT_EQ(store.GetIndexById("item", kTopId), 1);
  EXPECT_EQ(store.GetIndexById("item", 1002), -1);
  EXPECT_EQ(store.GetIndexByKey("item", "missing"), -1);
  EXPECT_FALSE(store.GetDataByKey("item", "missing"));
  EXPECT_FALSE(store.GetDataById("item", 1));
}

// The key member holds the text that the error message must contain, not a key to look up.
struct DuplicateCase {
  const char* name;
  TableFields fields;
  const char* key;
};

// All three maps are built together or not at all, so a repeated text or composite key also breaks
// lookups by id. Repeated ids, in contrast, are tolerated.
TEST_F(CfgUtilTest, DuplicateKeyFailsEveryKeyLookupOfItsTable) {
  TableFields text;
  text.data = Rows{{1}, {2}, {3}};
  text.indexToKey = std::vector<std::string>{"a", "b", "a"};
  text.strings = std::vector<std::string>{"s"};
  TableFields composite;
  composite.data = Rows{{1}, {2}};
  composite.indexToKeyInt = std::vector<uint64_t>{77, 77};
  composite.strings = std::vector<std::string>{"s"};

  for (const DuplicateCase& c : {DuplicateCase{"text", text, "Key: a"}, DuplicateCase{"composite", composite, "Key: 77"}}) {
    SCOPED_TRACE(c.name);
    Add(c.name, c.fields);
    // The second round shows that a failed build leaves nothing half-filled that a later lookup
    // could mistake for a finished index.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        store.GetIndexById(c.name, 1);
        FAIL() << "no error";
      } catch (const CfgError& e) {
        EXPECT_THAT(e.what(), HasSubstr("An item with the same key has already been added"));
        EXPECT_THAT(e.what(), HasSubstr(c.key));
        EXPECT_THAT(e.what(), HasSubstr(c.name));
      }
      EXPECT_THROW(store.GetDataByKey(c.name, "b"), CfgError);
      EXPECT_THROW(store.GetIndexByKeyInt(c.name, {1}), CfgError);
      EXPECT_THROW(store.GenerateIndexMap(c.name), CfgError);
    }
    EXPECT_FALSE(store.idToIndexMapDict.contains(c.name));
    EXPECT_FALSE(store.keyToIndexMapDict.contains(c.name));
    EXPECT_FALSE(store.keyIntToIndexMapDict.contains(c.name));
    // Everything that needs no index still works.
    EXPECT_EQ(Cells(store.GetDataByIndex(c.name, 1)), (std::vector<uint32_t>{2}));
    EXPECT_EQ(store.GetString(c.name, 1), "s");
  }
  // One load for each of the two cases: the table itself is valid and stays cached although its
  // index cannot be built.
  EXPECT_EQ(fake.loads.size(), 2u);  // failing builds do not reload
}

TEST_F(CfgUtilTest, KeyOrIdVectorShorterThanTheRowsRaises) {
  TableFields shortIds;
  shortIds.data = Rows{{1}, {2}};
  shortIds.indexToId = std::vector<uint64_t>{9};
  // An id vector that is present but empty is too short and raises, whereas an absent one makes
  // every id read 0, as in IndexBuildRules.
  TableFields emptyIds = shortIds;
  emptyIds.indexToId = std::vector<uint64_t>{};
  TableFields shortKeys;
  shortKeys.data = Rows{{1}, {2}};
  shortKeys.indexToKey = std::vector<std::string>{"a"};
  TableFields shortIntKeys;
  shortIntKeys.data = Rows{{1}, {2}};
  shortIntKeys.indexToKeyInt = std::vector<uint64_t>{1};
  const std::vector<std::pair<std::string, TableFields>> cases = {
      {"shortIds", shortIds}, {"emptyIds", emptyIds}, {"shortKeys", shortKeys}, {"shortIntKeys", shortIntKeys}};
  for (const auto& [name, fields] : cases) {
    SCOPED_TRACE(name);
    Add(name, fields);
    try {
      store.GenerateIndexMap(name);
      FAIL() << "no error";
    } catch (const CfgError& e) {
      EXPECT_THAT(e.what(), HasSubstr(name));
      EXPECT_THAT(e.what(), HasSubstr("for 2 rows"));
    }
    EXPECT_FALSE(store.idToIndexMapDict.contains(name));
  }
}

TEST_F(CfgUtilTest, IndexCachesReplacedInconsistentlyRaiseInsteadOfMisreading) {
  Add("item", Items());
  store.GenerateIndexMap("item");
  // The id map still has an entry for item while the text key map has lost its own. The key lookup
  // must report the mismatch, and the id lookup goes on working from its own map.
  store.keyToIndexMapDict = {};  // a script replaced one cache only
  EXPECT_THROW(store.GetIndexByKey("item", "sword"), CfgError);
  EXPECT_EQ(store.GetIndexById("item", 1001), 0);
}

// ---- composite keys ----

TableFields Levels(std::optional<std::vector<uint64_t>> maxKey, std::vector<uint64_t> keys) {
  // Row i holds the single cell i and has keys[i] as its composite key, so the cells of a result
  // tell which position was found.
  TableFields s;
  s.data = Rows{};
  for (size_t i = 0; i < keys.size(); ++i) s.data->push_back({static_cast<uint32_t>(i)});
  s.indexToKeyInt = std::move(keys);
  s.maxKey = std::move(maxKey);
  return s;
}

// The first level counts as it is, and each later level i is multiplied by maxKey[i - 1]. With
// multipliers 10 and 100, {3, 2, 1} gives 3 + 2*10 + 1*100 = 123. The arithmetic is unsigned
// 64-bit and wraps.
TEST_F(CfgUtilTest, CompositeKeysCombineWithTheirMultipliers) {
  struct Case {
    const char* name;
    std::optional<std::vector<uint64_t>> maxKey;
    std::vector<int32_t> keyList;
    uint64_t key;
  };
  // Multipliers are not accumulated: {0, 0, 2} gives 2*100 = 200, not 2*10*100. In the wrapping
  // case, 1 + 2*2^63 is 2^64 + 1, which leaves 1.
  const std::vector<Case> cases = {
      {"example", std::vector<uint64_t>{10, 100}, {3, 2, 1}, 123},
      {"multipliers used directly", std::vector<uint64_t>{10, 100}, {0, 0, 2}, 200},
      {"minus one sets every bit", std::vector<uint64_t>{10}, {-1}, ~0ull},
      {"negative level sign-extends", std::vector<uint64_t>{10}, {5, -1}, uint64_t(5) - 10},
      {"wraps modulo 2^64", std::vector<uint64_t>{1ull << 63}, {1, 2}, 1},
      {"without max_key only the first counts", std::nullopt, {7, 99, 5}, 7},
      {"empty list is key 0", std::vector<uint64_t>{10}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses the name lv, so the previous table and its index must be dropped first.
    store.ResetEnv();
    // The wanted key sits at position 1 behind a different one, so an answer of 1 cannot come from
    // a default of 0. For the all-ones key, the neighbour wraps to 0 and still differs.
    Add("lv", Levels(c.maxKey, {c.key + 1, c.key}));
    EXPECT_EQ(store.GetIndexByKeyInt("lv", c.keyList), 1);
    EXPECT_EQ(Cells(store.GetDataByKeyInt("lv", c.keyList)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Cells(store.GetDataByKeyInt("lv", c.key)), (std::vector<uint32_t>{1}));
  }
}

TEST_F(CfgUtilTest, CompositeKeyWithMoreLevelsThanMaxKeyRaises) {
  Add("lv", Levels(std::vector<uint64_t>{10}, {1, 2}));
  // One multiplier allows two levels: 2 + 0*10 = 2, found at position 1. A third level has no
  // multiplier and raises, even when its value is 0.
  EXPECT_EQ(store.GetIndexByKeyInt("lv", {2, 0}), 1);
  EXPECT_THROW(store.GetIndexByKeyInt("lv", {2, 0, 0}), CfgError);
  EXPECT_THROW(store.GetDataByKeyInt("lv", std::vector<int32_t>{2, 0, 0}), CfgError);
}

// ---- references ----

TEST_F(CfgUtilTest, ReferencesAreOneBasedAndChecked) {
  Add("item", Items());
  // References count from 1, so 2 is the second string; 0 is refused below.
  EXPECT_EQ(store.GetString("item", 2), "Shield");
  EXPECT_EQ(store.GetBigInt("item", 1), kTopId);
  EXPECT_EQ(store.GetBigInt("item", 2), 7u);
  EXPECT_EQ(Cells(store.GetSonTable("item", 1)), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(store.GetSonTableType("item", 2), 4);

  struct Bad {
    const char* name;
    std::function<void()> call;
  };
  // The case masked to 0 needs a mask that clears the top bit: 0x80000000 & 0x7FFFFFFF is 0, which
  // is not a valid reference.
  const std::vector<Bad> bad = {
      {"string 0", [&] { store.GetString("item", 0); }},
      {"string past the end", [&] { store.GetString("item", 3); }},
      {"string negative", [&] { store.GetString("item", -1); }},
      {"bint 0", [&] { store.GetBigInt("item", 0); }},
      {"bint masked to 0", [&] { store.GetBigInt("item", 0x80000000u); }},
      {"bint past the end", [&] { store.GetBigInt("item", 3); }},
      {"son table 0", [&] { store.GetSonTable("item", 0); }},
      {"son table past the end", [&] { store.GetSonTable("item", 3); }},
      {"son table type 0", [&] { store.GetSonTableType("item", 0); }},
      {"son table type past the end", [&] { store.GetSonTableType("item", 3); }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    try {
      b.call();
      FAIL() << "no error";
    } catch (const CfgError& e) {
      EXPECT_THAT(e.what(), HasSubstr("item"));
      EXPECT_THAT(e.what(), HasSubstr("out of range"));
    }
  }
}

TEST_F(CfgUtilTest, BigIntReferenceTopBitFollowsTheMask) {
  Add("item", Items());
  // With the mask 0x7FFFFFFF, 0x80000001 becomes 1, so the top bit of the cell does not affect the
  // reference.
  EXPECT_EQ(store.GetBigInt("item", 0x80000001u), store.GetBigInt("item", 1));
  CfgUtil::bintMask = 0xFFFFFFFF;
  // With all bits kept, the reference stays 2147483649, far beyond the two entries.
  EXPECT_THROW(store.GetBigInt("item", 0x80000001u), CfgError);
  store.ResetEnv();
  EXPECT_EQ(CfgUtil::bintMask, 0xFFFFFFFFu);
}

// A vector that is absent gives an empty or zero result for reference 1, while one that is present
// but too short raises, as tested above.
TEST_F(CfgUtilTest, AbsentSideVectorsResolveToDefaults) {
  TableFields bare;
  bare.data = Rows{{1}};
  Add("bare", bare);
  EXPECT_FALSE(store.GetString("bare", 1));
  EXPECT_EQ(store.GetBigInt("bare", 1), 0u);
  EXPECT_FALSE(store.GetSonTable("bare", 1));
  EXPECT_EQ(store.GetSonTableType("bare", 1), 0);
  EXPECT_TRUE(store.GetTypeList("bare").empty());
}

TEST_F(CfgUtilTest, TypeListIsANewCopyEachCall) {
  Add("item", Items());
  std::vector<uint8_t> first = store.GetTypeList("item");
  EXPECT_EQ(first, (std::vector<uint8_t>{1, 2}));
  // Writing to the returned list must not reach the cached table, which the next call reads again.
  first[0] = 99;
  EXPECT_EQ(store.GetTypeList("item"), (std::vector<uint8_t>{1, 2}));
}

}  // namespace
