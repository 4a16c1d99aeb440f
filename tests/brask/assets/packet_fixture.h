/*
 * Lets a test drive the shared packet manager step by step without a network. SetUp points the
 * engine at temporary folders, resets global state and installs a downloader that only queues
 * requests. The test then writes its list and addresses, starts the manager, and uses CompleteNext
 * or Drain to run the queued callbacks, which may queue further downloads. The hooks capture the
 * fixture, so TearDown has to remove them before it is destroyed.
 */
#pragma once
// An engine with install and data folders in a temporary folder, a fresh packet manager whose
// downloads are recorded (and completed by the test), and helpers to write "miss.md5.txt" and
// addresses with bundle dependencies.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brask/assets/asset_packet_manager.h"
#include "brask/core/file_util.h"
#include "brask/core/local_storage.h"
#include "engine/assets/asset_catalog.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"

namespace packet_test {

namespace fs = std::filesystem;
using Wexa::Brask::ABInfo;
using Wexa::Brask::AssetDownloadManager;
using Wexa::Brask::AssetPacketManager;
using Wexa::Brask::FileUtil;
using Wexa::Brask::LocalStorage;

// The bytes serve only to compute the digest and size in the list; writing a list does not put the
// bundle itself on disk.
struct Bundle {
  std::string key;
  std::string bytes;
  std::optional<int> level;  // no "downloadLevel" member when absent
};

// The arguments of one downloader call, kept until the test decides how it ends.
struct Download {
  std::string url, key;
  AssetDownloadManager::DownloadCallback cb;
  std::optional<std::string> md5;
  bool isLimit;
  int32_t speed;
};

// The manager is a singleton that outlives each fixture, hence the resets at both ends. dir is
// declared before install and data because their initializers use it.
struct PacketFixture : ::testing::Test {
  brask_test::TempDir dir;
  engine::Engine engine;
  engine::LogCapture log;
  AssetPacketManager& pm = AssetPacketManager::Instance();
  std::string install = dir / "install";
  std::string data = dir / "data";
  std::deque<Download> pending;
  std::vector<std::string> started;  // keys, in the order downloads started
  std::vector<std::pair<int, std::string>> states;
  // The hooks read this and networkType when called, so a test can change either one midway.
  int32_t versionCode = 57;
  std::string networkType = "wifi";

  void SetUp() override {
    engine.app.streamingAssetsPath = install;
    engine.app.persistentDataPath = data;
    fs::create_directories(data);
    engine::AssetCatalog::Get().ResetForTests();
    LocalStorage::ResetState();
    pm.ResetEnv();
    // Assigned after ResetEnv, so tests start from these values whatever the reset leaves behind.
    pm.onlyDownloadWithWifi = false;
    pm.checkIntegrity = false;
    pm.enableLimitDownload = true;
    pm.enableMD5Check = true;
    pm.mustDownloadAll = false;
    pm.staticListLimit = 3;
    pm.staticRetryTimes = 1;
    pm.dynamicListLimit = 10;
    pm.dynamicRetryTimes = 3;
    AssetPacketManager::sdkVersionCode = [this] { return versionCode; };
    AssetPacketManager::sdkNetworkType = [this] { return networkType; };
    AssetPacketManager::SetDownloaderForTesting([this](const std::string& url, const std::string& key,
                                                       AssetDownloadManager::DownloadCallback cb,
                                                       const std::optional<std::string>& md5, bool isLimit, int32_t speed) {
      // started keeps the full history, retries included, while pending shrinks as downloads
      // complete.
      started.push_back(key);
      pending.push_back(Download{url, key, std::move(cb), md5, isLimit, speed});
    });
    // An absent second argument is recorded as empty text, so states cannot tell the two apart.
    pm.setStateChangeCB([this](int32_t s, const std::optional<std::string>& p) { states.emplace_back(s, p.value_or("")); });
  }
  void TearDown() override {
    pm.ResetEnv();
    AssetPacketManager::SetDownloaderForTesting(nullptr);
    AssetPacketManager::sdkVersionCode = nullptr;
    AssetPacketManager::sdkNetworkType = nullptr;
    LocalStorage::ResetState();
  }

  static std::string Md5(const std::string& b) { return FileUtil::GetSteamingMd5(b); }
  // A bundle aa/x of three bytes at level 2 becomes an entry with its md5, sizeB 3 and
  // downloadLevel 2. Keys are not escaped, so they must hold no quotes or backslashes. No bundles
  // gives an empty md5 object.
  static std::string ListJson(const std::vector<Bundle>& bundles) {
    std::string s = "{\"md5\":{";
    for (size_t i = 0; i < bundles.size(); ++i) {
      const Bundle& b = bundles[i];
      s += (i ? "," : "") + std::string("\"") + b.key + "\":{\"md5\":\"" + Md5(b.bytes) + "\",\"sizeB\":" +
           std::to_string(b.bytes.size());
      if (b.level) s += ",\"downloadLevel\":" + std::to_string(*b.level);
      s += "}";
    }
    return s + "}}";
  }
  void WriteList(const std::string& json) { brask_test::WriteFile(fs::path(install) / "aa" / "miss.md5.txt", json); }
  void WriteList(const std::vector<Bundle>& bundles) { WriteList(ListJson(bundles)); }
  void WritePacket(const std::string& key, const std::string& bytes) { brask_test::WriteFile(fs::path(data) / "packet" / key, bytes); }
  bool InPacket(const std::string& key) const { return fs::exists(fs::path(data) / "packet" / key); }

  // An address whose location depends on the given bundle keys (ids under the install package).
  void AddAddress(const std::string& address, const std::vector<std::string>& bundleKeys) {
    auto& catalog = engine::AssetCatalog::Get();
    // The first call registers one locator, and later addresses join the same map.
    if (!map_) {
      map_ = std::make_shared<engine::ResourceLocationMap>("test");
      catalog.AddResourceLocator(map_);
    }
    auto loc = std::make_shared<engine::ResourceLocation>();
    loc->primaryKey = loc->internalId = address;
    loc->providerId = engine::kBundledAssetProvider;
    for (const std::string& k : bundleKeys) {
      auto b = std::make_shared<engine::ResourceLocation>();
      b->internalId = install + "/" + k;
      // For aa/Android/ui.bundle this gives ui.bundle. Without a slash, rfind returns npos, adding
      // 1 wraps to 0, and the whole key is kept.
      b->primaryKey = k.substr(k.rfind('/') + 1);
      b->resourceType = engine::ResourceType::Bundle;
      b->providerId = engine::kBundleProvider;
      loc->dependencies.push_back(b);
    }
    map_->Add(address, loc);
  }

  // Completes the oldest pending download; a success also lands its file.
  void CompleteNext(bool ok, const std::string& err = "HTTP/1.1 500 Internal Server Error") {
    ASSERT_FALSE(pending.empty());
    // The entry leaves the queue before its callback runs, so a retry started inside the callback
    // lines up behind the others.
    Download d = std::move(pending.front());
    pending.pop_front();
    // The file must exist before the callback looks for it. Its content is fixed, so it matches
    // the list's digest only when the Bundle's bytes are also "bytes".
    if (ok) WritePacket(d.key, "bytes");
    d.cb(ok, d.key, ok ? std::string() : err);
  }
  // Completes downloads, failing the first `failures` attempts of `key`, until none is pending.
  void Drain(const std::string& key = "", int failures = 0) {
    // The guard stops after 1000 completions, so endless retries cannot hang the test. With
    // failures at 2, the key's first two attempts fail and its third succeeds.
    for (int guard = 0; !pending.empty() && guard < 1000; ++guard) {
      const bool fail = pending.front().key == key && failures > 0;
      if (fail) --failures;
      CompleteNext(!fail);
    }
  }
  std::vector<int> StateCodes() const {
    std::vector<int> out;
    for (auto& [s, p] : states) out.push_back(s);
    return out;
  }

 private:
  std::shared_ptr<engine::ResourceLocationMap> map_;
};

}  // namespace packet_test
