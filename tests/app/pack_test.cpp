// `brask pack` end to end: the link rule for packing and for playing a plain folder, and a pack
// killed at any moment leaving the old package or the new one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "tests/app/brask_process.h"

namespace fs = std::filesystem;
using namespace brask_test;

namespace {

// Maps each file's relative path to its bytes, so equal maps mean equal names and contents; empty
// folders do not show. A missing root gives an empty map, since the error code ends the loop
// instead of throwing.
std::map<std::string, std::string> TreeBytes(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out[fs::relative(it->path(), root).generic_string()] = ReadFile(it->path());
  return out;
}

// One way of putting a symbolic link into the game, with the error expected from both pack and
// run.
struct LinkCase {
  const char* name;
  // Changes the probe game in `game`; `outside` is a folder beside it.
  std::function<void(const fs::path& game, const fs::path& outside)> make;
  const char* errorPart;  // nullptr: packs and plays
};

const LinkCase kLinkCases[] = {
    {"file link inside",
     [](const fs::path& g, const fs::path&) {
       // A relative link is resolved from the folder that holds it: "../real/util.lua" in probe/
       // leads to real/util.lua, still inside the game.
       fs::create_directories(g / "real");
       fs::rename(g / "probe/util.lua", g / "real/util.lua");
       fs::create_symlink("../real/util.lua", g / "probe/util.lua");
     },
     nullptr},
    {"file link outside",
     [](const fs::path& g, const fs::path& o) {
       WriteFile(o / "secret.txt", "secret");
       fs::create_symlink(o / "secret.txt", g / "probe/secret.txt");
     },
     "symbolic link \"probe/secret.txt\" leads outside the source folder"},
    {"folder link inside",
     [](const fs::path& g, const fs::path&) {
       fs::rename(g / "probe", g / "realprobe");
       fs::create_symlink("realprobe", g / "probe");
     },
     nullptr},
    {"folder link outside",
     [](const fs::path& g, const fs::path& o) {
       WriteFile(o / "x.txt", "x");
       fs::create_symlink(o, g / "ext");
     },
     "symbolic link \"ext\" leads outside the source folder"},
    {"a loop",
     [](const fs::path& g, const fs::path&) { fs::create_symlink("..", g / "probe/up"); },
     "symbolic link \"probe/up\" goes round in a loop"},
};

}  // namespace

TEST(PackCommand, TheLinkRuleHoldsForPackingAndForPlayingAPlainFolder) {
  for (auto& c : kLinkCases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    fs::path game = tmp.path() / "game", out = tmp.path() / "out";
    CopyFixtureGame("probe", game);
    // The link is made before either command runs, so packing and plain play judge the same tree.
    c.make(game, tmp.path() / "outside");
    RunResult pack = RunBrask({"pack", game.string(), out.string()});
    RunResult plain = RunBrask({"run", game.string(), "--data", (tmp.path() / "data").string(), "--frames", "3"});
    if (c.errorPart) {
      EXPECT_EQ(pack.exitCode, 1) << pack.err;
      EXPECT_NE(pack.err.find(c.errorPart), std::string::npos) << pack.err;
      // A refused pack must not leave a partial package behind.
      EXPECT_FALSE(fs::exists(out / "aa"));
      EXPECT_EQ(plain.exitCode, 1) << plain.err;
      EXPECT_NE(plain.err.find(c.errorPart), std::string::npos) << plain.err;
      continue;
    }
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The probe's util module is reached through the link in the two accepted cases, so this line
    // shows the link was followed.
    EXPECT_NE(plain.out.find("module: probe.util"), std::string::npos) << plain.out << plain.err;
    // A data folder of its own keeps state stored by the plain run out of this one.
    RunResult packed = RunBrask({"run", out.string(), "--data", (tmp.path() / "data2").string(), "--frames", "3"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_NE(packed.out.find("module: probe.util"), std::string::npos) << packed.out << packed.err;
  }
}

// Packs are killed at random moments over an older package; after every kill the package is
// the old one or the new one, whole, and the next pack clears what the killed one left.
TEST(PackCommand, AKilledPackLeavesTheOldPackageOrTheNewOne) {
  TempDir tmp;
  const fs::path oldSrc = tmp.path() / "old", newSrc = tmp.path() / "new", out = tmp.path() / "out";
  // 24 folders of 16 files make 384 files per tree. Old files are 6000 to 6015 bytes long and new
  // ones 7000 to 7023, so no path has the same content in both and a mixed package cannot pass for
  // either.
  for (int g = 0; g < 24; ++g)
    for (int f = 0; f < 16; ++f) {
      std::string rel = "G" + std::to_string(g) + "/f" + std::to_string(f) + ".bytes";
      WriteFile(oldSrc / rel, std::string(6000 + f, static_cast<char>('a' + g % 26)));
      WriteFile(newSrc / rel, std::string(7000 + g, static_cast<char>('A' + f % 26)));
    }
  WriteFile(oldSrc / "main.lua", "print('old')");
  WriteFile(newSrc / "main.lua", "print('new')");
  // The reference packages are built undisturbed. Comparing against them relies on a pack of the
  // same source giving the same bytes each time.
  for (auto& [src, ref] : {std::pair{oldSrc, tmp.path() / "refOld"}, std::pair{newSrc, tmp.path() / "refNew"}})
    ASSERT_EQ(RunBrask({"pack", src.string(), ref.string()}).exitCode, 0);
  const auto oldTree = TreeBytes(tmp.path() / "refOld/aa"), newTree = TreeBytes(tmp.path() / "refNew/aa");
  ASSERT_NE(oldTree, newTree);

  // How long one pack takes here, to spread the kills over it.
  auto t0 = std::chrono::steady_clock::now();
  // The timed pack also puts a whole old package in place, so the first kill already has something
  // to preserve.
  ASSERT_EQ(RunBrask({"pack", oldSrc.string(), out.string()}).exitCode, 0);
  long span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();

  std::mt19937 rng(20261226);
  // Delays reach a quarter past the measured time: a span of 200000 gives 0 to 250000
  // microseconds, so kills can also fall around the very end of a pack.
  std::uniform_int_distribution<long> delay(0, span + span / 4);
  int interrupted = 0;
  for (int i = 0; i < 40; ++i) {
    // Even rounds pack the new source and odd ones the old, so the package keeps having a reason
    // to change.
    const fs::path& src = i % 2 ? oldSrc : newSrc;
    if (RunBraskKilledAfter({"pack", src.string(), out.string()}, delay(rng))) ++interrupted;
    auto tree = TreeBytes(out / "aa");
    ASSERT_TRUE(tree == oldTree || tree == newTree) << "a mix after kill " << i << " (" << tree.size() << " files)";
  }
  // Recorded but not asserted, because how many kills land in time depends on the speed of the
  // machine.
  RecordProperty("interrupted", interrupted);

  // A last pack without a kill must succeed over whatever the 40 rounds left behind.
  ASSERT_EQ(RunBrask({"pack", newSrc.string(), out.string()}).exitCode, 0);
  EXPECT_EQ(TreeBytes(out / "aa"), newTree);
  std::vector<std::string> top;
  for (auto& e : fs::directory_iterator(out)) top.push_back(e.path().filename().string());
  EXPECT_EQ(top, std::vector<std::string>{"aa"}) << "the next pack removes what killed ones left";
}
