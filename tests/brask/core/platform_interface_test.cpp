/*
 * Checks which platform variant is chosen for the running platform and how the variants turn a
 * relative name into read, bundle and write paths. The fixture points the engine's data folders
 * into a temporary folder, so files placed under "upgrade" decide whether a lookup finds an update
 * or falls back to the installed data. Most tests build variants directly and initialise them;
 * only the selection test goes through the shared instance, which has to be reset before a new
 * platform takes effect.
 */
#include "brask/core/platform_interface.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/engine.h"
#include "temp_dir.h"

using namespace Wexa::Brask;
using brask_test::TempDir;
using brask_test::WriteFile;
using engine::LogType;
using engine::RuntimePlatform;

namespace {

struct PlatformFixture : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  TempDir tmp;
  std::string pdp, sa, app;
  void SetUp() override {
    pdp = tmp / "persist";
    sa = tmp / "streaming";
    // Two levels deep, so that the editor's "/../../test/data" still resolves inside the temporary
    // folder: game/Data goes up to its root and then down to test/data.
    app = tmp / "game/Data";
    engine.app.persistentDataPath = pdp;
    engine.app.streamingAssetsPath = sa;
    engine.app.dataPath = app;
    // The instance is shared by the whole process. Dropping it here keeps a variant left by
    // another test from being reused with that test's paths.
    PlatformInterface::ResetInstance();
  }
  // Runs before the fixture's members are destroyed, so the instance goes while the engine and the
  // folder still exist.
  void TearDown() override { PlatformInterface::ResetInstance(); }
};

// Builds an initialised variant apart from the shared instance, so several can live side by side
// in one test. Init reads the engine's paths, so call this only after SetUp has filled them.
template <class T>
T Made() {
  T p;
  p.Init();
  return p;
}

}  // namespace

TEST_F(PlatformFixture, VariantFollowsRunningPlatform) {
  // The Linux editor gets the Standalone variant, unlike the Windows and OSX editors.
  struct Case {
    RuntimePlatform platform;
    const char* variant;
  } cases[] = {
      {RuntimePlatform::Android, "Android"},         {RuntimePlatform::IPhonePlayer, "iOS"},
      {RuntimePlatform::WindowsEditor, "Editor"},    {RuntimePlatform::OSXEditor, "Editor"},
      {RuntimePlatform::LinuxEditor, "Standalone"},  {RuntimePlatform::WindowsPlayer, "Standalone"},
      {RuntimePlatform::OSXPlayer, "Standalone"},    {RuntimePlatform::LinuxPlayer, "Standalone"},
  };
  for (auto& c : cases) {
    // Without this reset the variant chosen for the previous row would be returned again, whatever
    // platform is set next.
    PlatformInterface::ResetInstance();
    engine.app.platform = c.platform;
    PlatformInterface* p = PlatformInterface::instance();
    // The four variants share the class name CustomInterface in different namespaces, so the
    // run-time type is what tells them apart.
    const char* got = dynamic_cast<Android::CustomInterface*>(p)  ? "Android"
                      : dynamic_cast<iOS::CustomInterface*>(p)    ? "iOS"
                      : dynamic_cast<Editor::CustomInterface*>(p) ? "Editor"
                      : dynamic_cast<Standalone::CustomInterface*>(p) ? "Standalone"
                                                                   : "?";
    EXPECT_STREQ(got, c.variant) << engine::PlatformName(c.platform);
    EXPECT_EQ(PlatformInterface::instance(), p);
  }
}

TEST_F(PlatformFixture, MobileInitSetsRootsAndLogs) {
  auto a = Made<Android::CustomInterface>();
  EXPECT_EQ(a.nativePath(), sa);
  EXPECT_EQ(a.writeRootPath(), pdp);
  EXPECT_EQ(a.updatePath(), pdp + "/upgrade");
  EXPECT_EQ(a.downloadPath(), pdp + "/download");
  EXPECT_TRUE(log.Contains(LogType::Log, "Init Platform Android"));
  EXPECT_TRUE(log.Contains(LogType::Log, "Init Platform Android Data Native Path: " + sa + " Data Update Path: " + pdp +
                                             "/upgrade Document Path: " + pdp));
  auto i = Made<iOS::CustomInterface>();
  EXPECT_TRUE(log.Contains(LogType::Log, "Init Platform iOS"));
  EXPECT_TRUE(log.Contains(LogType::Log, "Init Platform iOS Data Native Path: " + sa + " Data Update Path: " + pdp +
                                             "/upgrade Document Path: " + pdp));
  auto s = Made<Standalone::CustomInterface>();
  EXPECT_TRUE(log.Contains(LogType::Log, "Init Platform Standalone: Windows / Mac OSX"));
  // Standalone leaves both roots empty even after Init; its install and write paths are built from
  // dataPath instead.
  EXPECT_EQ(s.writeRootPath(), "");
  EXPECT_EQ(s.nativePath(), "");
}

TEST_F(PlatformFixture, PathTablePerVariant) {
  auto android = Made<Android::CustomInterface>();
  auto ios = Made<iOS::CustomInterface>();
  auto editor = Made<Editor::CustomInterface>();
  auto standalone = Made<Standalone::CustomInterface>();
  const std::string up = pdp + "/upgrade/";
  // The stored name is already lower case, because lookups lower-case the requested name and
  // compare nothing else. The file is created after Init, so the variants must look at the disk
  // later than that.
  WriteFile(up + "cfg/item.bytes", "x");
  struct Case {
    PlatformInterface* p;
    const char* rel;
    std::string path, bundle, write;
    bool updated;
  } cases[] = {
      // in the upgrade folder (the name is lower-cased and "\" turned to "/" first)
      {&android, "Cfg\\Item.BYTES", up + "cfg/item.bytes", "file://" + up + "cfg/item.bytes",
       pdp + "/data/cfg/item.bytes", true},
      {&ios, "Cfg\\Item.BYTES", up + "cfg/item.bytes", "file://" + up + "cfg/item.bytes", pdp + "/data/cfg/item.bytes",
       true},
      {&editor, "Cfg\\Item.BYTES", app + "/../../test/data/cfg/item.bytes", "file:///" + up + "cfg/item.bytes",
       app + "/../../test/data/cfg/item.bytes", false},
      {&standalone, "Cfg\\Item.BYTES", app + "/../data/cfg/item.bytes", "file:///" + up + "cfg/item.bytes",
       app + "/../data/cfg/item.bytes", false},
      // not updated: fall back to the install package
      {&android, "UI/Main.bytes", sa + "/data/ui/main.bytes", sa + "/data/ui/main.bytes", pdp + "/data/ui/main.bytes",
       false},
      {&ios, "UI/Main.bytes", "file://" + sa + "/data/ui/main.bytes", "file://" + sa + "/data/ui/main.bytes",
       pdp + "/data/ui/main.bytes", false},
      {&editor, "UI/Main.bytes", app + "/../../test/data/ui/main.bytes", "file://" + app + "/../../test/data/ui/main.bytes",
       app + "/../../test/data/ui/main.bytes", false},
      {&standalone, "UI/Main.bytes", app + "/../data/ui/main.bytes", "file://" + app + "/../data/ui/main.bytes",
       app + "/../data/ui/main.bytes", false},
      // the edge cases of the write path
      {&android, "Log\\Day1.TXT", sa + "/data/log/day1.txt", sa + "/data/log/day1.txt", pdp + "/data/log/day1.txt", false},
      {&android, "", sa + "/data/", sa + "/data/", pdp + "/data/", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(c.p->GetPath(c.rel), c.path);
    EXPECT_EQ(c.p->GetBundlePath(c.rel), c.bundle);
    EXPECT_EQ(c.p->GetWritePath(c.rel), c.write);
    EXPECT_EQ(c.p->IsFileUpdate(c.rel), c.updated);
  }
  EXPECT_EQ(ios.GetNativePath("A\\B"), sa + "/data/a/b");
  EXPECT_EQ(ios.GetUpdatePath("A\\B"), pdp + "/upgrade/a/b");
}

TEST_F(PlatformFixture, IsFileUpdateLooksOnlyAtLowerCasedName) {
  auto android = Made<Android::CustomInterface>();
  // This relies on a case-sensitive file system; on another kind the lookup for "upper.txt" would
  // find the file.
  WriteFile(pdp + "/upgrade/Upper.txt", "x");  // stored with a capital: never matched
  EXPECT_FALSE(android.IsFileUpdate("Upper.txt"));
  WriteFile(pdp + "/upgrade/lower.txt", "x");
  EXPECT_TRUE(android.IsFileUpdate("LOWER.TXT"));
  std::filesystem::create_directories(pdp + "/upgrade/folder");
  EXPECT_FALSE(android.IsFileUpdate("folder"));  // a folder is not a file
}

TEST_F(PlatformFixture, DesktopOpenUrlLogsRefusal) {
  auto editor = Made<Editor::CustomInterface>();
  auto standalone = Made<Standalone::CustomInterface>();
  auto android = Made<Android::CustomInterface>();
  // Both desktop calls use schemes that are refused, so running the test launches nothing.
  editor.OpenUrl("file:///etc/passwd");
  standalone.OpenUrl("javascript:alert(1)");
  android.OpenUrl("ftp://x");  // mobile variants do nothing
  auto errors = log.messages(LogType::Error);
  // An ASSERT, because the lines below index two entries and must not run on a shorter list.
  // Exactly two also proves that the Android call logged no error.
  ASSERT_EQ(errors.size(), 2u);
  // rfind with start position 0 can match only at the front, so this is a starts-with check.
  EXPECT_EQ(errors[0].rfind("Editor.OpenUrl: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find(" / only http and https URLs are opened: file:///etc/passwd"), std::string::npos);
  EXPECT_EQ(errors[1].rfind("Standalone.OpenUrl: ", 0), 0u) << errors[1];
}

namespace {
// Overrides nothing, so calls reach the base class's own behaviour.
class Bare : public PlatformInterface {};
}  // namespace

TEST_F(PlatformFixture, BaseOperationsWithoutVariant) {
  Bare b;
  // The base Init logs its error and also throws, so a variant that fails to override it cannot go
  // unnoticed.
  EXPECT_THROW(b.Init(), std::invalid_argument);
  EXPECT_TRUE(log.Contains(LogType::Error, "Interface.Init: Occur Errors, Should Call custom platform Init!!!"));
  EXPECT_EQ(b.GetPath("a"), "");
  EXPECT_EQ(b.GetBundlePath("a"), "");
  EXPECT_EQ(b.GetWritePath("a"), "");
  EXPECT_FALSE(b.IsFileUpdate("a"));
  // The update folder is known although Init threw, while the three path lookups above answer with
  // an empty string.
  EXPECT_EQ(b.updatePath(), pdp + "/upgrade");
  EXPECT_EQ(PlatformInterface::StandardlizePath("A\\B/C.TxT"), "a/b/c.txt");
}
