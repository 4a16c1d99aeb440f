/*
 * Checks the protoxs code without a socket: parsing a key table out of bytes, turning a random
 * draw into an index, and XOR-scrambling a body. The tests chain these steps as a sender would: a
 * draw picks key k, a second draw picks c within that key, and ScrambleBody changes the body in
 * place and returns a flag carrying both. A receiver holding the same table needs just that flag
 * and the cseq to undo it.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "brask/net/protoxs.h"
#include "net_test_util.h"

using namespace Wexa::Brask;

namespace {

std::vector<uint8_t> TableBytes(const ProtoxsTable& keys) { return nettest::KeyTableBytes(keys, 0xEE); }

}  // namespace

TEST(NetProtoxs, ParsesEntriesAndIgnoresTrailingBytes) {
  const ProtoxsTable keys{{1, 2, 3}, {9}, std::vector<uint8_t>(255, 0x42)};
  auto bytes = TableBytes(keys);
  bytes.push_back(0x77);
  EXPECT_EQ(ParseProtoxs(bytes), keys);
  EXPECT_TRUE(ParseProtoxs(TableBytes({})).empty());
}

TEST(NetProtoxs, RefusesBrokenTables) {
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back(std::vector<uint8_t>(66, 0));             // no count
  auto truncatedEntry = TableBytes({{1, 2, 3}, {4, 5}});
  truncatedEntry.pop_back();
  bad.push_back(truncatedEntry);                           // ends inside a key
  auto missingEntry = TableBytes({{1}});
  // Byte 66, right after the 66 leading bytes, is the entry count: the table now claims two keys
  // but holds one.
  missingEntry[66] = 2;
  bad.push_back(missingEntry);                             // ends before an entry
  bad.push_back(TableBytes({{1, 2}, {}}));                 // a key of length 0
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_THROW(ParseProtoxs(bad[i]), std::runtime_error) << i;
}

TEST(NetProtoxs, PickIndexFromDraw) {
  struct Case { float r; size_t count; uint32_t index; };
  // The expected index is floor(r * (count - 1)): 0.999 * 4 = 3.996 gives 3, and 0.49 * 2 = 0.98
  // gives 0.
  const Case cases[] = {
      {0.0f, 1, 0}, {1.0f, 1, 0}, {0.0f, 5, 0}, {0.999f, 5, 3}, {1.0f, 5, 4},  // last only at exactly 1
      {0.5f, 3, 1}, {0.49f, 3, 0}, {1.0f, 255, 254}, {0.99999994f, 255, 253},
  };
  for (const Case& c : cases) EXPECT_EQ(PickProtoxsIndex(c.r, c.count), c.index) << c.r << " " << c.count;
}

TEST(NetProtoxs, ThreeByteKeyExample) {
  // Key of three bytes, c = 1, cseq 7: start at key byte 2; body bytes 0..2 use key bytes 2, 0, 1.
  const ProtoxsTable table{{0x11, 0x22, 0x33}};
  std::vector<uint8_t> body{0xA0, 0xB0, 0xC0, 0xD0};
  // In the flag, k = 0 fills the top byte, c = 1 the next one, and the low 16 bits are 2.
  EXPECT_EQ(ScrambleBody(table, body, 7, 0, 1), 0x00010002u);
  EXPECT_EQ(body, (std::vector<uint8_t>{0xA0 ^ 0x33, 0xB0 ^ 0x11, 0xC0 ^ 0x22, 0xD0}));

  std::vector<uint8_t> shorter{0x01, 0x02};
  ScrambleBody(table, shorter, 7, 0, 1);
  EXPECT_EQ(shorter, (std::vector<uint8_t>{0x01 ^ 0x33, 0x02 ^ 0x11}));
}

TEST(NetProtoxs, RoundTripThroughADescramblerThatKnowsOnlyTableFlagAndCseq) {
  std::mt19937 rng(99);
  ProtoxsTable table;
  for (int i = 0; i < 40; ++i) {
    // Lengths run from 1 to 255, since a key of length 0 is refused by the parser.
    std::vector<uint8_t> key(1 + rng() % 255);
    for (auto& b : key) b = uint8_t(rng());
    table.push_back(std::move(key));
  }
  std::uniform_real_distribution<float> draw(0.0f, 1.0f);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> body(1 + rng() % 600);
    for (auto& b : body) b = uint8_t(rng());
    const std::vector<uint8_t> original = body;
    const uint32_t cseq = uint32_t(rng());
    const uint32_t k = PickProtoxsIndex(draw(rng), table.size());
    // c depends on the length of the chosen key, so k has to be drawn first.
    const uint32_t c = PickProtoxsIndex(draw(rng), table[k].size());
    const uint32_t flag = ScrambleBody(table, body, cseq, k, c);
    EXPECT_EQ(flag & 0xFFFFu, 2u);
    const size_t K = table[k].size();
    // Body bytes past the key's length stay as they were; the key is not repeated.
    if (body.size() > K) {
      EXPECT_TRUE(std::equal(body.begin() + long(K), body.end(), original.begin() + long(K)));
    }
    ASSERT_TRUE(DescrambleBody(table, body, cseq, flag));
    ASSERT_EQ(body, original) << i;
  }
  std::vector<uint8_t> body{1, 2, 3};
  EXPECT_FALSE(DescrambleBody(table, body, 0, (200u << 24) | 2u));  // names a key the table lacks
  EXPECT_EQ(body, (std::vector<uint8_t>{1, 2, 3}));
}
