/*
 * Exercises the way a catalog id becomes a file on disk, and the upkeep of the writable folders
 * behind it. TransformId looks for the file under the data root and otherwise leaves the id on the
 * install root, and bundle loads open the path it returns. Clearing folders and the sweep at
 * Initialize change what those lookups can find. Initialize reports through a callback, so a test
 * places its files first, calls it, steps the engine and then asserts.
 */
#include "brask/assets/asset_system.h"

#include "brask/core/local_storage.h"
#include "tests/brask/assets/asset_fixture.h"

using namespace Wexa::Brask;
using namespace asset_test;
using engine::ResourceLocation;
using engine::ResourceType;

// A redirect swaps the root and keeps the rest of the id: install + "/aa/Android/x.bundle" becomes
// data + "/upgrade/aa/Android/x.bundle" when that file exists.
TEST_F(AssetFixture, RedirectionPrefersUpgradeThenPacketThenTheInstallPackage) {
  const std::string rel = "/aa/Android/x.bundle";
  struct Case {
    ResourceType type;
    bool inUpgrade, inPacket;
    std::string expectedRoot;
  } cases[] = {
      {ResourceType::Bundle, true, true, data + "/upgrade"},
      {ResourceType::Bundle, false, true, data + "/packet"},
      {ResourceType::Bundle, true, false, data + "/upgrade"},
      {ResourceType::Bundle, false, false, install},
      {ResourceType::RuntimeSettings, true, true, data + "/upgrade"},
      {ResourceType::ContentCatalog, false, true, data + "/packet"},
      {ResourceType::Asset, true, true, install},  // assets keep their ids
  };
  for (auto& c : cases) {
    // Without this wipe the first row's upgrade copy would still win in the second row, which
    // expects packet.
    fs::remove_all(data);
    if (c.inUpgrade) WriteFile(data + "/upgrade" + rel, "u");
    if (c.inPacket) WriteFile(data + "/packet" + rel, "p");
    ResourceLocation loc{install + rel, "x.bundle", c.type, engine::kBundleProvider, {}};
    EXPECT_EQ(AssetSystem::TransformId(loc), c.expectedRoot + rel)
        << engine::ResourceTypeName(c.type) << " upgrade=" << c.inUpgrade << " packet=" << c.inPacket;
  }
  // Decided per file each time: a file appearing later is picked up at the next transform.
  fs::remove_all(data);
  ResourceLocation loc{install + rel, "x.bundle", ResourceType::Bundle, engine::kBundleProvider, {}};
  EXPECT_EQ(AssetSystem::TransformId(loc), install + rel);
  WriteFile(data + "/packet" + rel, "p");
  // The same location object now gives another path, so the earlier answer may not be cached.
  EXPECT_EQ(AssetSystem::TransformId(loc), data + "/packet" + rel);
}

TEST_F(AssetFixture, LoadsReadBundlesFromTheRedirectedFolderAndReportThatPath) {
  Pack({{"A/a.txt", "install"}});
  Pack({{"A/a.txt", "packet"}}, dir / "other", "src2");
  // Both bundles carry the same name and key and differ in their text, so the text read back tells
  // which copy was opened.
  WriteFile(data + "/packet/aa/Android/a.bundle", ReadFile(dir / "other/aa/Android/a.bundle"));
  std::vector<std::string> opened;
  engine::AssetCatalog::abLoadCB.Add(engine::ABLoadCB([&](int32_t, const std::string& p) { opened.push_back(p); }));
  bool done = false;
  AssetSystem::Instance()->Initialize(Action([&] { done = true; }));
  Step(3);
  ASSERT_TRUE(done);
  EXPECT_EQ(TextOf(loaders.LoadAssetSync("A/a.txt", engine::Object::StaticType())), "packet");
  // A single entry means the install copy was not opened as well.
  EXPECT_EQ(opened, (std::vector<std::string>{data + "/packet/aa/Android/a.bundle"}));
}

TEST_F(AssetFixture, ClearingFoldersEmptiesThemAndRecordsThePacketDownloadAsUnfinished) {
  for (const char* f : {"download", "upgrade", "packet", "packet_download", "picture"}) WriteFile(data + "/" + f + "/aa/x", "x");
  // Seeded with "true" so that the "false" read below must come from the clearing.
  LocalStorage::SetValue("PACKET_DOWNLOAD_FINISH", std::string("true"));
  AssetSystem* sys = AssetSystem::Instance();
  sys->clearPacketFolder();
  EXPECT_TRUE(fs::is_empty(data + "/packet"));
  EXPECT_TRUE(fs::is_empty(data + "/packet_download"));
  EXPECT_FALSE(fs::is_empty(data + "/upgrade"));
  EXPECT_EQ(LocalStorage::GetValue("PACKET_DOWNLOAD_FINISH"), std::optional<std::string>("false"));
  EXPECT_EQ(LocalStorage::GetValue("PACKET_DOWNLOAD_INTEGRITY_CHECK"), std::optional<std::string>("false"));

  // Packet was emptied above, so it gets a file again to give the second clearing something to
  // remove.
  WriteFile(data + "/packet/aa/y", "y");
  sys->clearUpgradeFolder();
  for (const char* f : {"download", "upgrade", "packet", "packet_download"}) {
    EXPECT_TRUE(fs::is_directory(data + "/" + f)) << f << " is kept";
    EXPECT_TRUE(fs::is_empty(data + "/" + f)) << f;
  }
  EXPECT_FALSE(fs::is_empty(data + "/picture"));
}

// A quit between a download's end and its rename leaves its temporary; the next start removes it
// and keeps every other file.
TEST_F(AssetFixture, TheStartRemovesTemporariesOfDownloads) {
  for (const char* f : {"download", "packet", "packet_download"}) {
    WriteFile(data + "/" + f + "/aa/Android/x.bundle.~17.part", "partial");
    WriteFile(data + "/" + f + "/aa/Android/x.bundle", "whole");
    WriteFile(data + "/" + f + "/aa/Android/y.part", "a file named so");
    // The sweep goes by ".~", digits and ".part": "~17" is removed, while "y.part" has no number
    // and the "a" here is not one.
    WriteFile(data + "/" + f + "/aa/Android/z.~a.part", "a file named so");
  }
  bool done = false;
  AssetSystem::Instance()->Initialize(Action([&] { done = true; }));
  Step(3);
  ASSERT_TRUE(done);
  for (const char* f : {"download", "packet", "packet_download"}) {
    EXPECT_FALSE(fs::exists(data + "/" + f + "/aa/Android/x.bundle.~17.part")) << f;
    EXPECT_TRUE(fs::exists(data + "/" + f + "/aa/Android/x.bundle")) << f;
    EXPECT_TRUE(fs::exists(data + "/" + f + "/aa/Android/y.part")) << f;
    EXPECT_TRUE(fs::exists(data + "/" + f + "/aa/Android/z.~a.part")) << f;
  }
}
