#pragma once
// The missing-bundle download. An install package may leave bundles out and name them in
// "miss.md5.txt" (digest, size, level). The manager fetches them into "packet", from where the
// catalog reads them: a static queue in the background by level (three at a time, throttled)
// and a dynamic queue for the bundles an address needs now (ten at a time, unthrottled).
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "brask/assets/asset_download_manager.h"
#include "brask/core/delegates.h"
#include "brask/core/singleton.h"
#include "engine/core/delegate.h"

namespace Wexa::Brask {

struct ABInfo {
  std::string md5;
  int64_t size = 0;
  int32_t level = 0;
};

// (isSuccess, abPath, abInfo, error).
using PacketDownloadCallback = engine::Delegate<void(bool, const std::string&, const ABInfo&, const std::string&)>;
// (state, param): param is nil or the text the state carries.
using PacketStateChangeCallback = engine::Delegate<void(int32_t, const std::optional<std::string>&)>;

// A map that keeps the order of insertion (the list's order decides the fallback pick).
template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;
  using List = std::list<Entry>;

  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  bool contains(const std::string& k) const { return index_.count(k) != 0; }
  V* find(const std::string& k) {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  const V* find(const std::string& k) const {
    auto it = index_.find(k);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  // Inserts at the end, or replaces the value in place.
  V& set(const std::string& k, V v) {
    if (V* old = find(k)) return *old = std::move(v);
    entries_.emplace_back(k, std::move(v));
    index_.emplace(k, std::prev(entries_.end()));
    return entries_.back().second;
  }
  bool erase(const std::string& k) {
    auto it = index_.find(k);
    if (it == index_.end()) return false;
    entries_.erase(it->second);
    index_.erase(it);
    return true;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  typename List::const_iterator begin() const { return entries_.begin(); }
  typename List::const_iterator end() const { return entries_.end(); }

 private:
  List entries_;
  std::unordered_map<std::string, typename List::iterator> index_;
};

class AssetPacketManager : public Singleton<AssetPacketManager> {
 public:
  enum STATE : int32_t {
    STATIC_DOWNLOAD_STOP = 1,
    STATIC_DOWNLOAD_START = 2,
    SINGLE_DOWNLOAD_START = 3,
    SINGLE_DOWNLOAD_FINISH = 4,
    DYNAMIC_DOWNLOAD_START = 5,
    DOWNLOAD_CANCEL = 6,
    NETWORK_CHANGE_STOP = 7,
  };

  static constexpr const char* packetFileName = "miss.md5.txt";
  static constexpr const char* downloadFinishStroageKey = "PACKET_DOWNLOAD_FINISH";
  static constexpr const char* integrityStroageKey = "PACKET_DOWNLOAD_INTEGRITY_CHECK";

  std::string UIABPrefix = "aa/Android/fgui_assets_fgui/";
  std::vector<std::string> spPrefixList = {
      "aa/Android/orbel_spine_assets_",           "aa/Android/art_assets_art/character/",
      "aa/Android/audio_assets_audio/voice/orbel/", "audio_assets_audio/effect/battle/",
      "aa/Android/battle_assets_battle/effects/", "aa/Android/image_assets_images/pic/orbel",
  };
  bool isPacket = false;
  bool hasDownloadFinish = true;
  std::string updatePath;
  int64_t totalSize = 0;
  OrderedMap<ABInfo> missABDict;
  std::unordered_map<std::string, std::vector<ActionBool>> downloadCB;
  std::unordered_map<std::string, int32_t> uiABPriorityDict;
  PacketDownloadCallback downloadCompleteCB;
  bool autoDownloadEffect = true;
  bool onlyDownloadWithWifi = false;
  bool checkIntegrity = false;
  bool enableLimitDownload = true;
  bool enableMD5Check = true;
  int32_t curSpeed = 256;
  std::unordered_map<std::string, int32_t> retryTimesDict;
  std::vector<std::string> abLoadedBeforeInitList;
  ActionString abLoadCB;
  ActionInt priorityLoadedCB;
  PacketStateChangeCallback stateChangeCB;
  std::vector<std::string> dynamicList;
  std::vector<std::string> dynamicDownloadingList;
  int32_t dynamicListLimit = 10;
  int32_t dynamicRetryTimes = 3;
  bool isDownloading = false;
  std::vector<std::vector<std::string>> priorityList;
  std::vector<std::string> staticDownloadingList;
  int32_t staticListLimit = 3;
  int32_t staticRetryTimes = 1;
  bool mustDownloadAll = false;

  // Set-up and records.
  void init(const std::string& path, bool isDebug);
  void checkVersion();
  static std::string GetMissABList();
  bool checkResIntegrity(const std::string& missABJson);
  void updateDownloadFinishRecord(bool isFinish);
  void _totalDownloadFinish();
  void ResetEnv();
  void setDownloadCompleteCB(PacketDownloadCallback cb) { downloadCompleteCB = std::move(cb); }
  void setPriorityLoadedCB(ActionInt cb) { priorityLoadedCB = std::move(cb); }
  void setABLoadCB(ActionString cb) { abLoadCB = std::move(cb); }
  void setStateChangeCB(PacketStateChangeCallback cb) { stateChangeCB = std::move(cb); }

  // Queries.
  bool hasResDownloaded(const std::string& key);
  bool hasUIResDownloaded(const std::string& abName) const;
  int32_t getUIABPriority(const std::string& packageName) const;
  int32_t getMissABCount() const { return static_cast<int32_t>(missABDict.size()); }
  static bool hasPacketDownloaded(const std::string& abName);
  static bool isResExists(const std::string& resPath);
  std::string getNetworkType() const;

  // Downloads.
  void startDownload();
  void stopDownload();
  void downloadRes(const std::string& key, ActionBool onComplete);
  void downloadAB(const std::string& abPath, ActionBool onComplete);
  void updatePrioritySetting(const std::string& abName, int32_t priority);

  // The catalog's bundle-loaded callback.
  void setABLoadBeforeInit();
  void ABLoaded(int32_t type, const std::string& abName);

  // The bundle keys an address depends on, each cut to begin at "aa/".
  std::vector<std::string> DependentKeys(const std::string& address) const;
  // Called when missABDict or the catalog changed behind the manager's back (a script set it).
  void Invalidate();

  // Seams to the platform SDK (the launcher sets them; assets cannot link the launcher) and to
  // the packet download (tests record downloads through it).
  static inline std::function<int32_t()> sdkVersionCode;
  static inline std::function<std::string()> sdkNetworkType;
  using DownloadFn = std::function<void(const std::string& url, const std::string& key, AssetDownloadManager::DownloadCallback,
                                        const std::optional<std::string>& md5, bool isLimit, int32_t speed)>;
  static void SetDownloaderForTesting(DownloadFn fn);

 private:
  void _initDownloadData(const std::string& json);
  void downloadStatic();
  void downloadDynamic();
  // The static and the dynamic completion.
  void onQueueDownloaded(bool isStatic, bool isSuccess, const std::string& abPath, const std::string& err);
  // One attempt of a queue's bundle; its completion goes back to that queue.
  void startAttempt(const std::string& key, bool isStatic);
  void doDownload(const std::string& key, AssetDownloadManager::DownloadCallback completion, bool isLimit);
  void onDownloadSuccess(const std::string& key);
  void onDownloadFail(const std::string& key, const std::string& err);
  void onDownloadCancel(const std::string& key);
  void stopStatic();
  void RaiseState(int32_t state, const std::optional<std::string>& param = std::nullopt);
  void CallWaiting(const std::string& key, bool ok);
  std::optional<std::string> PickStatic();
  bool IsWifi() const;

  // Bundles that failed all their retries: left until the next startDownload or downloadAB.
  std::unordered_set<std::string> givenUp_;
  // Answers of hasResDownloaded for the current state of missABDict, and the dependency keys
  // per address for the current catalog start.
  uint64_t missVersion_ = 0;
  std::unordered_map<std::string, std::pair<uint64_t, bool>> answerCache_;
  mutable std::unordered_map<std::string, std::vector<std::string>> depCache_;
  engine::Delegate<void(int32_t, const std::string&)> loadedHook_;
};

}  // namespace Wexa::Brask
