#pragma once
// A development recorder of asset and bundle load times and of frames per second, exported as
// JSON text (to the clipboard) and read back. Nothing in the framework feeds it on its own.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brask/core/singleton.h"

namespace Wexa::Brask {

// One asset or bundle. Times and time stamps in milliseconds.
struct AssetStatistics {
  int32_t callTimes = 0;
  int32_t loadTimes = 0;
  int32_t unloadTimes = 0;
  int32_t avgLoadTime = 0;
  std::string assetKey;
  std::vector<int64_t> callTimeStampList;
  std::vector<int64_t> loadTimeStampList;
  std::vector<int64_t> loadFinishTimeStampList;
  std::vector<int64_t> unloadTimeStampList;
  int64_t firstCallTimeStamp = 0;
  int64_t lastLoadTimeStamp = 0;
  int64_t lastUnloadTimeStamp = 0;
  double avgLiveTime = 0;
  bool operator==(const AssetStatistics&) const = default;
};

struct SingleStatistics {
  int64_t timeStamp = 0;
  float value = 0;
};

// A serialisable list.
template <class T>
struct Serialization {
  std::vector<T> target;
  const std::vector<T>& ToList() const { return target; }
};

// A serialisable map: `keys` and `values` carry it; `target` is rebuilt from the pairs at equal
// positions, up to the shorter list.
template <class K, class V>
struct SerializationMap {
  std::vector<K> keys;
  std::vector<V> values;
  std::map<K, V> target;
  const std::map<K, V>& ToDictionary() const { return target; }
  void OnBeforeSerialize() {
    keys.clear();
    values.clear();
    for (auto& [k, v] : target) keys.push_back(k), values.push_back(v);
  }
  void OnAfterDeserialize() {
    target.clear();
    const size_t n = std::min(keys.size(), values.size());
    for (size_t i = 0; i < n; ++i) target.emplace(keys[i], values[i]);
  }
};

// Records by key in the order the keys were first seen (the export keeps that order). A record
// stays where it is while others are added, so references to it stay valid.
template <class V>
class InsertionOrderedMap {
 public:
  V& operator[](const std::string& key) {
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added) entries_.emplace_back(key, V{});
    return entries_[it->second].second;
  }
  const V* Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(), index_.clear(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const InsertionOrderedMap& o) const { return entries_ == o.entries_; }

 private:
  std::deque<std::pair<std::string, V>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

class ResStatisticsManager : public Singleton<ResStatisticsManager> {
 public:
  static constexpr const char* gapString = "ResStatisticsManager_Json_Gap";
  // The script update's time this frame in nanoseconds, or nothing when the engine has no
  // valid recorder (ours has none unless one is installed).
  using FrameTimeRecorder = std::function<std::optional<int64_t>()>;
  // Milliseconds since 1970-01-01 UTC.
  using Clock = std::function<int64_t()>;

  void CallAsset(const std::string& assetKey);
  void LoadAsset(const std::string& assetKey);
  void LoadFinishAsset(const std::string& assetKey);
  void UnloadAsset(const std::string& assetKey);
  // A bundle loaded (type 0) or unloaded (type 1), named by its file path.
  void ABLoaded(int32_t type, const std::string& path);
  // Once per frame: the script update's milliseconds and the frame rate, per second.
  void Update();

  std::string GetJson();
  void CopyJson();
  // Replaces every record with those of an export. A text that is not a whole export is refused:
  // false, the reason in `error` and in an error log line, and nothing changes.
  bool ReadFromJson(const std::string& json, std::string* error = nullptr);
  void Clear();

  // The record of the key, made empty (with its key) on first use.
  AssetStatistics& GetAssetStatistics(const std::string& assetKey) { return Record(_assetStatisticsDict, assetKey); }
  AssetStatistics& GetABStatistics(const std::string& assetKey) { return Record(_abStatisticsDict, assetKey); }
  // Now, in milliseconds.
  int64_t GetTimeStamp() const;
  // Now, rounded to the second (a half to the even one), in milliseconds: the key of the
  // per-second samples.
  int64_t GetSecondTimeStamp() const;
  // The bundle name of a bundle file path: its file name without ".bundle" and without the
  // "_" + hash parts.
  static std::string BundleName(const std::string& path);

  const InsertionOrderedMap<AssetStatistics>& assetStatisticsDict() const { return _assetStatisticsDict; }
  const InsertionOrderedMap<AssetStatistics>& abStatisticsDict() const { return _abStatisticsDict; }
  const std::map<int64_t, float>& fpsDict() const { return _fpsDict; }
  const std::map<int64_t, int32_t>& lupDict() const { return _lupDict; }
  int64_t startTimeStamp() const { return _startTimeStamp; }
  int64_t endTimeStamp() const { return _endTimeStamp; }
  int64_t curTimestamp() const { return _curTimestamp; }

  int32_t frameCount = 0;
  float lastUpdateShowTime = 0;
  float updateShowDeltaTime = 0.05f;
  // Injectable for tests; the defaults are the system clock and no recorder.
  Clock clock;
  FrameTimeRecorder _behaviourUpdateRecorder;

 private:
  static AssetStatistics& Record(InsertionOrderedMap<AssetStatistics>& records, const std::string& key) {
    AssetStatistics& s = records[key];
    s.assetKey = key;
    return s;
  }
  void RecordLoad(AssetStatistics& s);
  void RecordUnload(AssetStatistics& s);

  InsertionOrderedMap<AssetStatistics> _assetStatisticsDict;
  InsertionOrderedMap<AssetStatistics> _abStatisticsDict;
  std::map<int64_t, float> _fpsDict;
  std::map<int64_t, int32_t> _lupDict;
  int64_t _startTimeStamp = 0;
  int64_t _endTimeStamp = 0;
  int64_t _curTimestamp = 0;
};

}  // namespace Wexa::Brask
