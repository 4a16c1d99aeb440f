/*
 * Lets a test lay out one set of files as installed and another as offered by the server, start an
 * update and follow it by its event codes. Both writers add a digest list made by ListOf, which is
 * what the update compares. The managers under test keep their state in static members, so SetUp
 * puts them back to known values and TearDown takes out the hooks a test may have set. Codes reach
 * events through a static callback that AssetUpdateManager::init() forgets, so a test that goes
 * through init() has to call ListenToEvents again before its next run.
 */
#pragma once
// An engine with install and data folders in a temporary folder, a real HTTP server serving a
// "remote" folder, and fresh hot-update and downloader state.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "brask/assets/asset_download_manager.h"
#include "brask/assets/asset_update_manager.h"
#include "brask/assets/http_limit_downloader.h"
#include "brask/core/file_util.h"
#include "brask/net/http_manager.h"
#include "engine/assets/asset_catalog.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "tests/support/http_test_server.h"
#include "tests/support/step_until.h"
#include "tests/support/temp_dir.h"

namespace hot_update_test {

namespace fs = std::filesystem;
using Wexa::Brask::AssetDownloadManager;
using Wexa::Brask::AssetUpdateManager;
using Wexa::Brask::FileUtil;
using Wexa::Brask::MD5Message;

using Files = std::vector<std::pair<std::string, std::string>>;

inline std::string Md5(const std::string& bytes) { return FileUtil::GetSteamingMd5(bytes); }

// The list of the files as the update server writes it.
inline std::string ListOf(const Files& files) {
  MD5Message m;
  for (auto& [key, bytes] : files) {
    auto& entry = (*m.mutable_md5())[key];
    entry.set_md5(Md5(bytes));
    entry.set_sizeb(static_cast<uint32_t>(bytes.size()));
  }
  // Keys in byte order, as the update server writes them.
  std::string out;
  {
    // The inner block ends both streams before out is returned: the coded stream gives back its
    // unused buffer space in its destructor, and only then does out have its final length.
    google::protobuf::io::StringOutputStream raw(&out);
    google::protobuf::io::CodedOutputStream coded(&raw);
    // Map order is otherwise unspecified, and tests compare two separate results of ListOf byte
    // for byte.
    coded.SetSerializationDeterministic(true);
    m.SerializeToCodedStream(&coded);
  }
  return out;
}

struct HotUpdateFixture : ::testing::Test {
  // Declared before the paths below, whose initialisers use it.
  brask_test::TempDir dir;
  engine::Engine engine;
  brask_test::HttpTestServer server;
  std::string install = dir / "install";
  std::string data = dir / "data";
  std::string remote = dir / "remote";
  std::vector<int> events;

  void SetUp() override {
    engine.app.streamingAssetsPath = install;
    engine.app.persistentDataPath = data;
    engine::AssetCatalog::Get().ResetForTests();
    fs::create_directories(data);
    fs::create_directories(remote);
    server.ServeFolder(remote);
    // Each test has its own engine, so the host of the last test is gone and a new one is set
    // before any request.
    auto host = engine::GameObject::Create("PersistRoot");
    Wexa::Brask::HttpManager::SetRoutineHost(host->AddComponent<engine::MonoBehaviour>());
    AssetUpdateManager::init();
    AssetUpdateManager::downloadFail = false;
    AssetUpdateManager::errMessage.clear();
    AssetUpdateManager::md5Info.reset();
    AssetUpdateManager::updatePath.reset();
    AssetUpdateManager::downloadThread = 4;
    AssetUpdateManager::checkMD5 = true;
    AssetDownloadManager::packetDownloaderList.clear();
    AssetDownloadManager::downloadingPacketDownloaderList.clear();
    // Comes last, since init() above clears the callback.
    ListenToEvents();
  }
  void TearDown() override {
    AssetUpdateManager::init();
    Wexa::Brask::HttpLimitDownloader::SetSleeperForTesting(nullptr);
    Wexa::Brask::FileUtil::SetRenameForTesting(nullptr);
  }

  void ListenToEvents() {
    AssetUpdateManager::eventCallback = [this](int32_t code) { events.push_back(code); };
  }
  void WriteRemote(const Files& files) {
    for (auto& [key, bytes] : files) brask_test::WriteFile(fs::path(remote) / key, bytes);
    brask_test::WriteFile(fs::path(remote) / "aa/md5.bytes", ListOf(files));
  }
  // With no files it still writes a list, which makes the remote files count as new; with no list
  // at all the check ends in 104.
  void WriteInstall(const Files& files) {
    for (auto& [key, bytes] : files) brask_test::WriteFile(fs::path(install) / key, bytes);
    brask_test::WriteFile(fs::path(install) / "aa/md5.bytes", ListOf(files));
  }
  std::string Data(const std::string& rel) const { return (fs::path(data) / rel).string(); }
  bool Has(int code) const { return std::find(events.begin(), events.end(), code) != events.end(); }
  // Steps until one of the codes arrived.
  bool AwaitEvent(std::initializer_list<int> codes) {
    // Codes stay in events, so one that came earlier answers at once; clear events before waiting
    // for a repeat.
    return brask_test::StepUntil(engine, [&] {
      for (int c : codes)
        if (Has(c)) return true;
      return false;
    });
  }
  void Check() {
    AssetUpdateManager::CheckUpdate(server.base());
    ASSERT_TRUE(AwaitEvent({1, 101, 104})) << "no answer to the check";
  }
  void Settle(int frames = 10) {
    for (int i = 0; i < frames; ++i) engine.Step(0.016f);
  }
};

}  // namespace hot_update_test
