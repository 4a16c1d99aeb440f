/*
 * Serves rows and pooled values of binary config tables by row index, text key, id or composite
 * integer key. Table loads a table on first use through a replaceable source, verifies it and
 * caches it; the other calls go through it. The key and id lookups build their index maps on first
 * use, turn the key into a row index and hand that to GetDataByIndex, where the -1 of a miss
 * becomes an empty result. Misses are thus ordinary results, while a missing table or a bad
 * reference throws CfgError. ResetEnv drops the tables and maps together.
 */
#include "brask/config/cfg_util.h"

#include "brask/config/cfg_asset_source.h"

#include <type_traits>
#include <utility>

namespace Wexa::Brask {

namespace {

using Field = cfg::ConfigInfo::Field;

// One source for the whole process. As a function-local static it is built on first use, so it
// does not depend on the initialisation order of other files.
CfgUtil::TableSource& Source() {
  static CfgUtil::TableSource source = LoadTableAsset;
  return source;
}

std::function<void()>& ChangeListener() {
  static std::function<void()> listener;
  return listener;
}

// Being noreturn, it can end a function that returns a value, as in the catch block of GetString.
[[noreturn]] void Fail(const std::string& cfgName, const std::string& what) {
  throw CfgError("Config table " + cfgName + ": " + what);
}

// A 1-based reference into a vector of n elements, as its 0-based element index.
uint32_t Element(const std::string& cfgName, const char* vector, int64_t ref, uint32_t n) {
  // Compared as 64-bit signed values, so a negative reference fails instead of turning into a
  // large unsigned one. With n = 5, references 1 to 5 give elements 0 to 4, while 0 and 6 throw.
  if (ref < 1 || ref > int64_t{n})
    Fail(cfgName, std::string(vector) + " reference " + std::to_string(ref) + " out of range 1.." + std::to_string(n));
  return static_cast<uint32_t>(ref - 1);
}

// A key or id vector that is read row by row must cover every row.
void CheckCovers(const std::string& cfgName, const char* vector, const cfg::VectorView& v, int32_t rows) {
  // Extra entries are accepted and ignored; too few would make the row loop read past the vector.
  if (v.size() < static_cast<uint32_t>(rows))
    Fail(cfgName, std::string(vector) + " has " + std::to_string(v.size()) + " entries for " + std::to_string(rows) +
                      " rows");
}

template <class Key>
[[noreturn]] void Duplicate(const std::string& cfgName, const Key& key) {
  std::string text;
  // Integer keys need to_string; text keys arrive as a string_view and are copied.
  if constexpr (std::is_same_v<Key, uint64_t>)
    text = std::to_string(key);
  else
    text = std::string(key);
  throw CfgError("An item with the same key has already been added. Key: " + text + " (config table " + cfgName +
                 ")");
}

}  // namespace

// An empty function restores the asset system as source. Tables already cached stay as they are
// until ResetEnv.
void CfgUtil::SetTableSource(TableSource source) { Source() = source ? std::move(source) : LoadTableAsset; }

void CfgUtil::SetChangeListener(std::function<void()> listener) { ChangeListener() = std::move(listener); }

void CfgUtil::Changed() {
  // Counted before the listener runs, so a listener that reads the count sees the new value.
  ++changeCount_;
  if (ChangeListener()) ChangeListener()();
}

// The maps hold row indexes into the cached tables, so they have to go together with them; a map
// left behind could point at the wrong rows of a reloaded table. References returned by Table end
// here.
void CfgUtil::ResetEnv() {
  dataDict.clear();
  keyToIndexMapDict.clear();
  keyIntToIndexMapDict.clear();
  idToIndexMapDict.clear();
  Changed();
}

// For "Item" the address is "Cfg/Item.bytes", or "Cfg/en/Item.bytes" with the language folder
// "en". The cache is keyed by the table name alone, so a changed language folder reaches a cached
// table only after its entry is dropped.
std::string CfgUtil::Address(const std::string& cfgName) const {
  if (languageFolder.empty()) return "Cfg/" + cfgName + ".bytes";
  return "Cfg/" + languageFolder + "/" + cfgName + ".bytes";
}

// Returns a reference into the cache, valid only while the entry stays there. A failed load throws
// before anything is stored, so the next call tries again.
const cfg::ConfigInfo& CfgUtil::Table(const std::string& cfgName) {
  if (auto it = dataDict.find(cfgName); it != dataDict.end()) return it->second;
  const std::string address = Address(cfgName);
  // The source has already given its asset reference back: the store keeps only this copy.
  std::optional<std::string> bytes = Source()(address);
  if (!bytes) Fail(cfgName, "not found at " + address);
  cfg::ByteBufferPtr buffer;
  try {
    buffer = cfg::TableBytes::Make(std::move(*bytes));
  } catch (const cfg::TableError& e) {
    Fail(cfgName, e.what());
  }
  // Verified before the insertion, so a refused buffer never enters the cache.
  if (!cfg::ConfigInfo::VerifyConfigInfo(buffer)) Fail(cfgName, address + " is not a valid ConfigInfo buffer");
  const cfg::ConfigInfo& table =
      dataDict.emplace(cfgName, cfg::ConfigInfo::GetRootAsConfigInfo(std::move(buffer))).first->second;
  Changed();  // a table loaded again (its entry was dropped) has new rows
  return table;
}

cfg::ConfigInfo CfgUtil::GetData(const std::string& cfgName) { return Table(cfgName); }

int32_t CfgUtil::GetLength(const std::string& cfgName) { return Table(cfgName).DataLength(); }

// The index is 0-based here, unlike the references taken by GetString and GetSonTable. An index
// out of range gives an empty result instead of an error, which the key and id lookups rely on
// when they pass -1.
std::optional<cfg::BaseData> CfgUtil::GetDataByIndex(const std::string& cfgName, int32_t index) {
  const cfg::ConfigInfo& table = Table(cfgName);
  auto rows = table.Vector(Field::Data);
  if (!rows || index < 0 || static_cast<uint32_t>(index) >= rows->size()) return std::nullopt;
  return cfg::BaseData(rows->TablePosition(static_cast<uint32_t>(index)), table.ByteBuffer());
}

// Builds the three maps of a table in one pass. They are filled as locals and stored only at the
// end, so an exception on the way leaves no half-built index behind.
void CfgUtil::GenerateIndexMap(const std::string& cfgName) {
  if (idToIndexMapDict.contains(cfgName)) return;
  const cfg::ConfigInfo& table = Table(cfgName);
  std::unordered_map<std::string, int32_t> keys;
  std::unordered_map<uint64_t, int32_t> intKeys;
  std::unordered_map<uint64_t, int32_t> ids;
  try {
    const int32_t rows = table.DataLength();
    const auto keyVec = table.Vector(Field::IndexToKey);
    const auto intVec = table.Vector(Field::IndexToKeyInt);
    const auto idVec = table.Vector(Field::IndexToId);
    // Text keys win: a table with both key vectors is found by its text keys only.
    const bool byText = keyVec && keyVec->size() > 0;
    const bool byInt = !byText && intVec && intVec->size() > 0;
    if (byText) {
      CheckCovers(cfgName, "index_to_key", *keyVec, rows);
      keys.reserve(rows);
    } else if (byInt) {
      CheckCovers(cfgName, "index_to_key_int", *intVec, rows);
      intKeys.reserve(rows);
    }
    // Without an id vector every row is tried under id 0, so only id 0 is found and it gives row
    // 0.
    if (idVec) {
      CheckCovers(cfgName, "index_to_id", *idVec, rows);
      ids.reserve(rows);
    }
    for (int32_t i = 0; i < rows; ++i) {
      const auto row = static_cast<uint32_t>(i);
      if (byText) {
        const std::string_view key = keyVec->String(row);
        // A repeated key ends the build with an error, unlike a repeated id below.
        if (!keys.try_emplace(std::string(key), i).second) Duplicate(cfgName, key);
      } else if (byInt) {
        const uint64_t key = intVec->U64(row);
        if (!intKeys.try_emplace(key, i).second) Duplicate(cfgName, key);
      }
      // The first row with an id keeps it; later rows with that id are not found by id.
      ids.try_emplace(idVec ? idVec->U64(row) : 0, i);
    }
  } catch (const cfg::TableError& e) {
    // Rethrown as CfgError so that the message names the table.
    Fail(cfgName, e.what());
  }
  // All three maps are stored, even the empty ones: IndexOf expects an entry in each cache, so a
  // text lookup in a table with integer keys finds an empty map and simply misses.
  keyToIndexMapDict[cfgName] = std::move(keys);
  keyIntToIndexMapDict[cfgName] = std::move(intKeys);
  idToIndexMapDict[cfgName] = std::move(ids);  // last: its entry marks a finished build
}

// Finds the table's map in one of the three caches, building all three if it is absent. The second
// find is needed because GenerateIndexMap fills the cache itself, and returns at once when the id
// map already exists.
template <class Map>
const Map& CfgUtil::IndexOf(std::unordered_map<std::string, Map>& cache, const std::string& cfgName) {
  auto it = cache.find(cfgName);
  if (it == cache.end()) {
    GenerateIndexMap(cfgName);
    it = cache.find(cfgName);
    // Only a script that replaced one index cache and not the others gets here.
    if (it == cache.end()) Fail(cfgName, "its index maps were replaced without it");
  }
  return it->second;
}

// Answers -1 for an unknown id; a table that cannot be loaded or indexed throws instead.
int32_t CfgUtil::GetIndexById(const std::string& cfgName, uint64_t id) {
  const auto& ids = IndexOf(idToIndexMapDict, cfgName);
  auto it = ids.find(id);
  return it == ids.end() ? -1 : it->second;
}

int32_t CfgUtil::GetIndexByKey(const std::string& cfgName, const std::string& key) {
  const auto& keys = IndexOf(keyToIndexMapDict, cfgName);
  auto it = keys.find(key);
  return it == keys.end() ? -1 : it->second;
}

// The levels are folded into one number by CompositeKey, which must match the way the table's
// stored integer keys were combined.
int32_t CfgUtil::GetIndexByKeyInt(const std::string& cfgName, const std::vector<int32_t>& keyList) {
  const auto& keys = IndexOf(keyIntToIndexMapDict, cfgName);
  auto it = keys.find(CompositeKey(cfgName, keyList));
  return it == keys.end() ? -1 : it->second;
}

std::optional<cfg::BaseData> CfgUtil::GetDataByKey(const std::string& cfgName, const std::string& key) {
  return GetDataByIndex(cfgName, GetIndexByKey(cfgName, key));
}

std::optional<cfg::BaseData> CfgUtil::GetDataById(const std::string& cfgName, uint64_t id) {
  return GetDataByIndex(cfgName, GetIndexById(cfgName, id));
}

std::optional<cfg::BaseData> CfgUtil::GetDataByKeyInt(const std::string& cfgName, const std::vector<int32_t>& keyList) {
  return GetDataByIndex(cfgName, GetIndexByKeyInt(cfgName, keyList));
}

// Takes a key that is already combined, so max_key is not consulted.
std::optional<cfg::BaseData> CfgUtil::GetDataByKeyInt(const std::string& cfgName, uint64_t key) {
  const auto& keys = IndexOf(keyIntToIndexMapDict, cfgName);
  auto it = keys.find(key);
  return GetDataByIndex(cfgName, it == keys.end() ? -1 : it->second);
}

// Sums each level times its multiplier: 1 for the first, then the max_key entries as stored, not
// multiplied up. With max_key {100, 10000}, the levels {7, 3, 2} give 7 + 300 + 20000 = 20307;
// without max_key they give 7. An empty list gives 0, and a single level of -1 gives 2^64 - 1.
uint64_t CfgUtil::CompositeKey(const std::string& cfgName, const std::vector<int32_t>& keyList) {
  const auto maxKey = Table(cfgName).Vector(Field::MaxKey);
  uint64_t key = 0;
  for (size_t i = 0; i < keyList.size(); ++i) {
    uint64_t multiplier = 1;
    if (i > 0) {
      // Without max_key every level after the first counts 0; with it, each level needs its entry.
      if (!maxKey) {
        multiplier = 0;
      } else if (i - 1 >= maxKey->size()) {
        Fail(cfgName, "a key of " + std::to_string(keyList.size()) + " levels needs " +
                          std::to_string(keyList.size() - 1) + " max_key entries, the table has " +
                          std::to_string(maxKey->size()));
      } else {
        // The first level has no entry, so level i reads entry i - 1.
        multiplier = maxKey->U64(static_cast<uint32_t>(i - 1));
      }
    }
    // Sign-extended, then unsigned so that overflow wraps modulo 2^64.
    key += static_cast<uint64_t>(static_cast<int64_t>(keyList[i])) * multiplier;
  }
  return key;
}

// The index is a 1-based reference: 1 reads the first string and 0 throws. Only a table without a
// strings vector gives an empty result.
std::optional<std::string> CfgUtil::GetString(const std::string& cfgName, int32_t index) {
  const auto strings = Table(cfgName).Vector(Field::Strings);
  if (!strings) return std::nullopt;
  const uint32_t e = Element(cfgName, "strings", index, strings->size());
  try {
    return std::string(strings->String(e));
  } catch (const cfg::TableError& err) {
    Fail(cfgName, err.what());
  }
}

uint64_t CfgUtil::GetBigInt(const std::string& cfgName, uint32_t index) {
  const auto bint = Table(cfgName).Vector(Field::Bint);
  if (!bint) return 0;
  // The top bit of a reference is a flag of the producer; the mask clears it.
  const uint32_t masked = index & bintMask;
  // Zero is refused before the subtraction below, which would otherwise wrap. A reference of
  // 0x80000003 is masked to 3 and reads element 2.
  if (masked == 0 || masked > bint->size())
    Fail(cfgName, "bint reference " + std::to_string(index) + " (masked " + std::to_string(masked) +
                      ") out of range 1.." + std::to_string(bint->size()));
  return bint->U64(masked - 1);
}

// Gives the same kind of row as GetDataByIndex, but from the son_table vector and by a 1-based
// reference, so a bad one throws.
std::optional<cfg::BaseData> CfgUtil::GetSonTable(const std::string& cfgName, int32_t index) {
  const cfg::ConfigInfo& table = Table(cfgName);
  const auto rows = table.Vector(Field::SonTable);
  if (!rows) return std::nullopt;
  const uint32_t e = Element(cfgName, "son_table", index, rows->size());
  return cfg::BaseData(rows->TablePosition(e), table.ByteBuffer());
}

// The reference is checked against the length of the type vector itself, not that of son_table. A
// table without the vector answers 0.
uint8_t CfgUtil::GetSonTableType(const std::string& cfgName, int32_t index) {
  const auto types = Table(cfgName).Vector(Field::SonTableType);
  if (!types) return 0;
  return types->U8(Element(cfgName, "son_table_type", index, types->size()));
}

std::vector<uint8_t> CfgUtil::GetTypeList(const std::string& cfgName) {
  auto types = Table(cfgName).GetDataTypeArray();
  // A table without type data gives an empty list; otherwise the local array is moved out rather
  // than copied.
  return types ? std::move(*types) : std::vector<uint8_t>{};
}

}  // namespace Wexa::Brask
