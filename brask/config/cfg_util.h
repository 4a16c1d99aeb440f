#pragma once
// The configuration table store: tables loaded by name on first use from "Cfg/<name>.bytes",
// verified, cached until ResetEnv, and looked up by position, id, text key or composite
// integer key; 1-based cell references resolved into the side vectors.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "brask/config/config_info.h"
#include "brask/core/singleton.h"

namespace Wexa::Brask {

// A table that cannot be loaded or indexed, or a reference outside its vector. The message
// names the table.
class CfgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CfgUtil : public Singleton<CfgUtil> {
 public:
  // Gives the bytes of the text asset at an address, or nothing when it is missing or not a
  // text asset. The source gives back whatever asset reference it took before returning.
  using TableSource = std::function<std::optional<std::string>(const std::string& address)>;

  // The source every store loads through; an empty one restores the default, the asset
  // system (LoadTableAsset).
  static void SetTableSource(TableSource source);

  CfgUtil() = default;

  std::unordered_map<std::string, cfg::ConfigInfo> dataDict;
  std::unordered_map<std::string, std::unordered_map<std::string, int32_t>> keyToIndexMapDict;
  std::unordered_map<std::string, std::unordered_map<uint64_t, int32_t>> keyIntToIndexMapDict;
  std::unordered_map<std::string, std::unordered_map<uint64_t, int32_t>> idToIndexMapDict;
  static inline uint32_t bintMask = 0x7FFFFFFF;
  std::string languageFolder;

  void Init() {}
  void ResetEnv();

  // Counts the changes that can make a row found earlier differ from a new lookup: ResetEnv and
  // every table load. Caches kept on top of the store (the scripts' row cache) start again when
  // it moves; the listener (one per process, empty for none) hears each move at once.
  uint64_t changeCount() const { return changeCount_; }
  // Counts a change made from outside the store (a script replacing one of its caches).
  void CachesReplaced() { Changed(); }
  static void SetChangeListener(std::function<void()> listener);

  // The table, loaded on first use. Throws CfgError when it is missing or malformed.
  cfg::ConfigInfo GetData(const std::string& cfgName);
  int32_t GetLength(const std::string& cfgName);

  std::optional<cfg::BaseData> GetDataByIndex(const std::string& cfgName, int32_t index);
  std::optional<cfg::BaseData> GetDataByKey(const std::string& cfgName, const std::string& key);
  std::optional<cfg::BaseData> GetDataById(const std::string& cfgName, uint64_t id);
  std::optional<cfg::BaseData> GetDataByKeyInt(const std::string& cfgName, const std::vector<int32_t>& keyList);
  std::optional<cfg::BaseData> GetDataByKeyInt(const std::string& cfgName, uint64_t key);
  int32_t GetIndexById(const std::string& cfgName, uint64_t id);
  int32_t GetIndexByKey(const std::string& cfgName, const std::string& key);
  int32_t GetIndexByKeyInt(const std::string& cfgName, const std::vector<int32_t>& keyList);
  void GenerateIndexMap(const std::string& cfgName);

  std::optional<std::string> GetString(const std::string& cfgName, int32_t index);
  uint64_t GetBigInt(const std::string& cfgName, uint32_t index);
  std::optional<cfg::BaseData> GetSonTable(const std::string& cfgName, int32_t index);
  uint8_t GetSonTableType(const std::string& cfgName, int32_t index);
  std::vector<uint8_t> GetTypeList(const std::string& cfgName);

 private:
  uint64_t CompositeKey(const std::string& cfgName, const std::vector<int32_t>& keyList);
  const cfg::ConfigInfo& Table(const std::string& cfgName);
  std::string Address(const std::string& cfgName) const;
  template <class Map>
  const Map& IndexOf(std::unordered_map<std::string, Map>& cache, const std::string& cfgName);
  void Changed();

  uint64_t changeCount_ = 0;
};

}  // namespace Wexa::Brask
