/*
 * Packs small files into a bundle in a temporary folder, opens it again and checks the names,
 * bytes and error texts. The fixture writes a fresh bundle before each test. The tests then read
 * it by name, open copies of it that are cut or overwritten, or pack the same input again to
 * compare bytes.
 */
#include <gtest/gtest.h>

#include "engine/assets/bundle_file.h"
#include "tests/engine/assets/asset_test_util.h"

using namespace engine;
using namespace asset_test;

namespace {

struct BundleTest : ::testing::Test {
  TempDir dir;
  // Built from dir, so it must stay declared after it.
  std::string bundle = dir / "b.bundle";
  void SetUp() override {
    WriteFile(dir / "src/a.txt", "alpha");
    WriteFile(dir / "src/empty.bin", "");
    // The explicit length keeps all three bytes: built from the literal alone, the string would
    // end at the leading zero and be empty.
    WriteFile(dir / "src/c.bin", std::string("\0\x01\x02", 3));
    BundleWriter w;
    w.Add("UI/a.txt", dir / "src/a.txt");
    w.Add("empty.bin", dir / "src/empty.bin");
    w.Add("Cfg/c.bin", dir / "src/c.bin");
    std::string err;
    ASSERT_TRUE(w.Write(bundle, &err)) << err;
  }
};

}  // namespace

TEST_F(BundleTest, RoundTripReadsEachEntryByName) {
  std::string err;
  auto b = BundleFile::Open(bundle, &err);
  ASSERT_TRUE(b) << err;
  EXPECT_EQ(b->names(), (std::vector<std::string>{"UI/a.txt", "empty.bin", "Cfg/c.bin"}));
  std::vector<uint8_t> out;
  ASSERT_TRUE(b->Read("Cfg/c.bin", out, &err));
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2}));
  // out still holds the three bytes of the read before, so this also shows that an empty entry
  // replaces old contents.
  ASSERT_TRUE(b->Read("empty.bin", out, &err));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(b->Read("UI/a.txt", out, &err));
  EXPECT_EQ(std::string(out.begin(), out.end()), "alpha");
  EXPECT_FALSE(b->Read("missing", out, &err));
  EXPECT_NE(err.find("holds no asset \"missing\""), std::string::npos) << err;
}

TEST_F(BundleTest, DamagedFilesAreRefusedWithTheirReason) {
  // Each cut stops in a later part of the file: 10 bytes end inside the header, 30 inside the
  // table, and losing just the final byte leaves both readable but an entry's data running past
  // the end.
  std::string whole = ReadFile(bundle);
  struct Case {
    std::string name, bytes, expected;
  } cases[] = {
      {"cut in the header", whole.substr(0, 10), "truncated in its header"},
      {"cut in the table", whole.substr(0, 30), "truncated in its table of contents"},
      {"cut in the data", whole.substr(0, whole.size() - 1), "lies past the end of the file"},
      {"bad magic", "XXXXXXXX" + whole.substr(8), "bad magic"},
      {"empty file", "", "truncated in its header"},
  };
  for (auto& c : cases) {
    WriteFile(dir / "bad.bundle", c.bytes);
    std::string err;
    EXPECT_FALSE(BundleFile::Open(dir / "bad.bundle", &err)) << c.name;
    EXPECT_NE(err.find(c.expected), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find("bad.bundle"), std::string::npos) << c.name << ": the path belongs in the error";
  }
  std::string err;
  EXPECT_FALSE(BundleFile::Open(dir / "nothing.bundle", &err));
  EXPECT_NE(err.find("cannot open bundle"), std::string::npos) << err;
}

TEST_F(BundleTest, SameInputGivesSameBytes) {
  BundleWriter w;
  // Same order as in SetUp, because names() returns entries as they were added and so the order is
  // part of the file.
  w.Add("UI/a.txt", dir / "src/a.txt");
  w.Add("empty.bin", dir / "src/empty.bin");
  w.Add("Cfg/c.bin", dir / "src/c.bin");
  std::string err;
  ASSERT_TRUE(w.Write(dir / "again.bundle", &err)) << err;
  EXPECT_EQ(ReadFile(bundle), ReadFile(dir / "again.bundle"));
  EXPECT_FALSE(fs::exists(dir / "again.bundle.tmp"));
}
