// A source folder as the packer and the plain-folder mode read it: links, names, labels, and
// the packed form behaving like the folder.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/assets/asset_catalog.h"
#include "engine/assets/pack_manifest.h"
#include "engine/assets/packer.h"
#include "engine/assets/text_asset.h"
#include "engine/core/engine.h"
#include "tests/engine/assets/asset_test_util.h"

using namespace engine;
using namespace asset_test;

namespace {

// Gives each test its own temporary folder and drives the catalog over whatever folder StartOver
// is given, so the same addresses can be loaded from the plain source and from its package. The
// catalog is one shared object, hence the reset before each test. `src` is only a path at first:
// the test's own writes create the folder.
struct SourceFolderTest : ::testing::Test {
  TempDir dir;
  Engine engine;
  LogCapture log;
  AssetCatalog& catalog = AssetCatalog::Get();
  fs::path src = dir.path / "src";

  void SetUp() override { catalog.ResetForTests(); }

  // Starts the catalog over `install` (packed or plain); the start's error, "" on success.
  std::string StartOver(const fs::path& install) {
    // A test may start the catalog several times, say over the source and then over the package;
    // the reset drops what the previous start left.
    catalog.ResetForTests();
    engine.app.streamingAssetsPath = install.string();
    auto h = catalog.InitializeAsync();
    h.WaitForCompletion();
    // The status and error are read before Release gives the handle up.
    std::string err = h.Status() == AsyncOperationStatus::Succeeded ? "" : h.OperationException();
    h.Release();
    return err;
  }
  // Returns the asset's text, or a "<failed: ...>" string, so a failed load shows up as a readable
  // difference in a comparison. A null result stays null through the dynamic_cast and takes the
  // failure branch, as does an asset of another type.
  std::string Load(const std::string& address) {
    auto h = catalog.LoadAssetSync(address, TextAsset::StaticType());
    auto* t = dynamic_cast<TextAsset*>(h.Result());
    std::string out = t ? t->text() : "<failed: " + h.OperationException() + ">";
    h.Release();
    return out;
  }
};

// What a link case must give: the listed addresses and their bytes, or an error naming the link.
struct LinkCase {
  const char* name;
  std::function<void(const fs::path& src, const fs::path& outside)> make;
  std::map<std::string, std::string> assets;  // expected, on success
  const char* errorPart;                      // expected, on failure
};

// Each `make` fills a freshly wiped folder. Relative link targets are resolved from the folder
// that holds the link, so "real.txt" at data/alias.txt means data/real.txt. `outside` is a sibling
// of `src`, so a link into it leaves the source tree.
std::vector<LinkCase> LinkCases() {
  return {
      {"file link inside",
       [](const fs::path& s, const fs::path&) {
         WriteFile(s / "data/real.txt", "real");
         fs::create_symlink("real.txt", s / "data/alias.txt");
       },
       {{"data/alias.txt", "real"}, {"data/real.txt", "real"}},
       nullptr},
      {"file link outside",
       [](const fs::path& s, const fs::path& o) {
         WriteFile(o / "outside.txt", "secret");
         // No file is written under `data` in this case, so the folder has to be made before the
         // link.
         fs::create_directories(s / "data");
         fs::create_symlink(o / "outside.txt", s / "data/alias.txt");
       },
       {},
       "symbolic link \"data/alias.txt\" leads outside the source folder"},
      {"folder link inside",
       [](const fs::path& s, const fs::path&) {
         WriteFile(s / "real/a.txt", "a");
         WriteFile(s / "real/deep/b.txt", "b");
         // The files count under both paths, so two real files give four addresses.
         fs::create_symlink("real", s / "alias");
       },
       {{"alias/a.txt", "a"}, {"alias/deep/b.txt", "b"}, {"real/a.txt", "a"}, {"real/deep/b.txt", "b"}},
       nullptr},
      {"folder link outside",
       [](const fs::path& s, const fs::path& o) {
         WriteFile(o / "x.txt", "secret");
         fs::create_directories(s);
         fs::create_symlink(o, s / "ext");
       },
       {},
       "symbolic link \"ext\" leads outside the source folder"},
      {"a loop through a folder link",
       [](const fs::path& s, const fs::path&) {
         WriteFile(s / "a/x.txt", "x");
         // ".." seen from the folder `a` is `src` itself, so following the link gives a/up/a/up
         // and so on without end, though it never leaves the source folder.
         fs::create_symlink("..", s / "a/up");
       },
       {},
       "symbolic link \"a/up\" goes round in a loop"},
      {"a link to itself",
       [](const fs::path& s, const fs::path&) {
         fs::create_directories(s / "d");
         // The target is the link's own name, so resolving it never reaches a real file or folder.
         fs::create_symlink("self", s / "d/self");
       },
       {},
       "symbolic link \"d/self\" goes round in a loop"},
      {"a link that leads nowhere",
       [](const fs::path& s, const fs::path&) {
         fs::create_directories(s);
         // A symbolic link can be created without its target existing.
         fs::create_symlink("missing.txt", s / "gone.txt");
       },
       {},
       "symbolic link \"gone.txt\" leads nowhere"},
  };
}

}  // namespace

TEST_F(SourceFolderTest, LinksAreListedUnderTheirOwnPathOrRefusedByNameWhenPackedAndWhenPlain) {
  for (auto& c : LinkCases()) {
    SCOPED_TRACE(c.name);
    // Also clears the previous case's package; a leftover out/aa would otherwise fail the check
    // that nothing is written for a refused folder.
    fs::remove_all(dir.path);
    fs::create_directories(dir.path);
    c.make(src, dir.path / "outside");
    std::string err;
    const bool packed = PackInstallPackage(src.string(), dir / "out", nullptr, &err);
    // Run whether or not packing succeeded, because both ways of reading the folder have to accept
    // the same links and name the same error.
    const std::string plainErr = StartOver(src);
    if (c.errorPart) {
      EXPECT_FALSE(packed);
      EXPECT_NE(err.find(c.errorPart), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(dir.path / "out/aa")) << "nothing is written for a refused folder";
      EXPECT_NE(plainErr.find(c.errorPart), std::string::npos) << plainErr;
      continue;
    }
    ASSERT_TRUE(packed) << err;
    ASSERT_EQ(plainErr, "");
    std::map<std::string, std::string> plain;
    for (auto& [address, bytes] : c.assets) plain[address] = Load(address);
    EXPECT_EQ(plain, c.assets) << "plain folder";
    ASSERT_EQ(StartOver(dir.path / "out"), "");
    std::map<std::string, std::string> fromPack;
    for (auto& [address, bytes] : c.assets) fromPack[address] = Load(address);
    EXPECT_EQ(fromPack, c.assets) << "packed";
  }
}

TEST_F(SourceFolderTest, RootFilesNamedLikeBundlesLoadPackedAsTheyDoPlain) {
  WriteFile(src / "main.lua", "print('hi')");
  // This address and the next look like bundle names, and the folder also has a `data` directory
  // and root files to be bundled. Loading by address has to give these bytes and not a bundle.
  WriteFile(src / "data.bundle", "not a bundle, an asset");
  WriteFile(src / "_root.bundle", "the root group's name");
  WriteFile(src / "data/x.txt", "x");
  std::string err;
  ASSERT_TRUE(PackInstallPackage(src.string(), dir / "out", nullptr, &err)) << err;
  for (const fs::path& install : {src, dir.path / "out"}) {
    SCOPED_TRACE(install.string());
    ASSERT_EQ(StartOver(install), "");
    EXPECT_EQ(Load("data.bundle"), "not a bundle, an asset");
    EXPECT_EQ(Load("_root.bundle"), "the root group's name");
    EXPECT_EQ(Load("data/x.txt"), "x");
    EXPECT_EQ(Load("main.lua"), "print('hi')");
  }
}

// A label is looked up as a key just as an address is, so a label "main.lua" on a.lua would make
// that key mean two things. Packing and the plain start both have to refuse it.
TEST_F(SourceFolderTest, LabelsNamedLikeAnAddressOrABundleKeyAreRefused) {
  WriteFile(src / "main.lua", "main");
  WriteFile(src / "a.lua", "a");
  struct Case {
    const char* manifest;
    const char* errorPart;  // nullptr: accepted
  } cases[] = {
      {R"({"labels": {"main.lua": ["a.lua"]}})", "label \"main.lua\" is named like the address of a file"},
      {R"({"labels": {"bundle://_root.bundle": ["a.lua"]}})", "label \"bundle://_root.bundle\" is named like a bundle key"},
      {R"({"labels": {"scripts": ["a.lua", "main.lua"]}})", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    WriteFile(src / kPackManifestName, c.manifest);
    std::string err;
    bool packed = PackInstallPackage(src.string(), dir / "out", nullptr, &err);
    std::string plainErr = StartOver(src);
    if (!c.errorPart) {
      EXPECT_TRUE(packed) << err;
      EXPECT_EQ(plainErr, "");
      // Reads from the plain folder, since StartOver(src) was the last start.
      EXPECT_EQ(Load("main.lua"), "main");
      continue;
    }
    EXPECT_FALSE(packed);
    EXPECT_NE(err.find(c.errorPart), std::string::npos) << err;
    EXPECT_NE(plainErr.find(c.errorPart), std::string::npos) << plainErr;
  }
}

TEST_F(SourceFolderTest, NamesThatAreNotUtf8AreRefusedWithTheNameEscaped) {
  WriteFile(src / "main.lua", "main");
  // Each bad name breaks a different UTF-8 rule. The overlong case spreads the bits of "/" (0x2F)
  // over two bytes: 0xC0 carries five zero bits and 0xAF carries 101111. The two valid names show
  // that multi-byte characters as such are accepted.
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"data/\xff.txt", false},
      {"data/\xc3\x28.txt", false},        // a lead byte without its continuation
      {"data/\xc0\xaf.txt", false},        // an overlong "/"
      {"data/\xed\xa0\x80.txt", false},    // a surrogate
      {"dir\xfe/x.txt", false},            // in a folder's name
      {"data/\xe4\xbd\xa0.txt", true},     // a real character
      {"data/\xf0\x9f\x98\x80.txt", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case created, file or folder, so that the outcome depends on the
    // current name alone.
    for (auto& e : fs::directory_iterator(src))
      if (e.path().filename() != "main.lua") fs::remove_all(e.path());
    WriteFile(src / c.name, "x");
    std::string err;
    bool packed = PackInstallPackage(src.string(), dir / "out", nullptr, &err);
    if (c.valid) {
      EXPECT_TRUE(packed) << err;
      continue;
    }
    EXPECT_FALSE(packed);
    EXPECT_NE(err.find("file name is not valid UTF-8: \""), std::string::npos) << err;
    EXPECT_NE(err.find("\\x"), std::string::npos) << "the bad bytes are escaped: " << err;
    // For the first case this shows that the raw byte itself does not reach the message.
    EXPECT_EQ(err.find('\xff'), std::string::npos);
  }
}

TEST_F(SourceFolderTest, ListingSkipsHiddenNamesAndTheManifestAndSortsByAddress) {
  WriteFile(src / "b.txt", "b");
  WriteFile(src / "A/z.txt", "z");
  WriteFile(src / "A/a.txt", "a");
  // `config` has no leading dot; it is left out because a folder above it has one.
  WriteFile(src / ".git/config", "hidden");
  WriteFile(src / "A/.hidden", "hidden");
  WriteFile(src / kPackManifestName, "{}");
  std::vector<SourceFile> files;
  std::string err;
  ASSERT_TRUE(ListSourceFiles(src.string(), files, &err)) << err;
  std::vector<std::string> addresses;
  for (auto& f : files) {
    addresses.push_back(f.relative);
    // `path` opens the file on disk while `relative` is its address under the source folder; both
    // have to lead to the same content.
    EXPECT_EQ(ReadFile(f.path), ReadFile(src / f.relative));
  }
  // The files were created in the order b, z, a, so this order comes from sorting; the capital "A"
  // sorts before "b".
  EXPECT_EQ(addresses, (std::vector<std::string>{"A/a.txt", "A/z.txt", "b.txt"}));
}
