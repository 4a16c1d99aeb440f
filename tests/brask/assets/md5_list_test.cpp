// The integrity list: the schema's wire form, unknown fields, duplicate keys and refused keys.
#include "brask/assets/md5_list.h"

#include <gtest/gtest.h>

#include <string>

using Wexa::Brask::IsIntegrityListKey;
using Wexa::Brask::MD5Message;
using Wexa::Brask::ParseIntegrityList;

namespace {

// One map entry: field 1 holding key (1) and value (2: md5 (1), sizeB (2)).
std::string Entry(const std::string& key, const std::string& md5, uint8_t size) {
  // Each length and the size go out as one byte, which is a valid varint only below 128, so keep
  // test strings short. Entry("aa/a", "", 0) has an empty value: the inner part is 0a 04, four key
  // bytes and 12 00, eight bytes in all, and the outer tag and length make ten.
  std::string value;
  if (!md5.empty()) value += std::string("\x0a") + char(md5.size()) + md5;
  if (size) value += std::string("\x10") + char(size);
  std::string entry = std::string("\x0a") + char(key.size()) + key + "\x12" + char(value.size()) + value;
  return std::string("\x0a") + char(entry.size()) + entry;
}

TEST(Md5List, ReadsTheWireFormInOrder) {
  // The keys are deliberately not in alphabetical order, so a parser that returned them sorted
  // would fail.
  const std::string bytes = Entry("aa/b", "bbbb", 7) + Entry("aa/a", "", 0) + Entry("aa/c", "cc", 1);
  MD5Message m;
  std::vector<std::string> order;
  std::string err;
  ASSERT_TRUE(ParseIntegrityList(bytes, m, &order, &err)) << err;
  EXPECT_EQ(order, (std::vector<std::string>{"aa/b", "aa/a", "aa/c"}));
  EXPECT_EQ(m.md5().at("aa/b").md5(), "bbbb");
  EXPECT_EQ(m.md5().at("aa/b").sizeb(), 7u);
  EXPECT_EQ(m.md5().at("aa/a").md5(), "");  // neither field set
  EXPECT_EQ(m.md5().at("aa/a").sizeb(), 0u);
  // Only sizes are compared, because protobuf does not promise the order in which map entries are
  // written.
  EXPECT_EQ(m.SerializeAsString().size(), bytes.size());
}

TEST(Md5List, AnEmptyListNamesNothing) {
  MD5Message m;
  std::vector<std::string> order;
  ASSERT_TRUE(ParseIntegrityList("", m, &order, nullptr));
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(m.md5_size(), 0);
}

TEST(Md5List, TheLaterDuplicateWins) {
  MD5Message m;
  std::vector<std::string> order;
  // The value comes from the last aa/x while its place in the order comes from the first, so aa/x
  // still precedes aa/y and is listed once.
  ASSERT_TRUE(ParseIntegrityList(Entry("aa/x", "first", 1) + Entry("aa/y", "y", 1) + Entry("aa/x", "second", 2), m, &order, nullptr));
  EXPECT_EQ(m.md5().at("aa/x").md5(), "second");
  EXPECT_EQ(m.md5().at("aa/x").sizeb(), 2u);
  EXPECT_EQ(order, (std::vector<std::string>{"aa/x", "aa/y"}));
}

TEST(Md5List, UnknownFieldsSurviveAReadAndAWrite) {
  // The tag byte is 5 * 8 + 0 = 40, or 0x28, where wire type 0 means varint.
  const std::string unknown = "\x28\x2a";  // field 5, varint 42
  MD5Message m;
  ASSERT_TRUE(ParseIntegrityList(Entry("aa/x", "d", 3) + unknown, m, nullptr, nullptr));
  EXPECT_NE(m.SerializeAsString().find(unknown), std::string::npos);
  MD5Message copy(m);
  EXPECT_EQ(copy.SerializeAsString(), m.SerializeAsString());
}

TEST(Md5List, BytesThatDoNotParseAreRefused) {
  MD5Message m;
  std::string err;
  // The first input promises five bytes and has two, the second is a tag whose continuation bits
  // never end, and the third promises 127 bytes and has none. The first literal is split because a
  // and b are hex digits and would otherwise join the \x05 escape.
  for (std::string bad : {std::string("\x0a\x05" "ab"), std::string("\xff\xff\xff\xff"), std::string("\x0a\x7f")}) {
    EXPECT_FALSE(ParseIntegrityList(bad, m, nullptr, &err));
    EXPECT_FALSE(err.empty());
  }
}

TEST(Md5List, KeysStayInsideTheCatalogFolder) {
  // Dots inside a name are fine; only whole segments of one or two dots are refused.
  for (std::string ok : {"aa/md5.bytes", "aa/Android/ui.bundle", "aa/x.y.z"}) EXPECT_TRUE(IsIntegrityListKey(ok)) << ok;
  // The explicit length 6 keeps the zero byte and the y after it, which a plain literal would cut
  // off.
  for (std::string bad : std::vector<std::string>{"../x", "aa/../../x", "/aa/x", "aa\\x", "aa/x:y", "aa//x", "aa/./x", "bb/x", "aa/", "aa",
                          "", std::string("aa/x\0y", 6), "C:/aa/x", "aa/.."}) {
    // Declared inside the loop, so each refused key has to supply its own reason.
    std::string why;
    EXPECT_FALSE(IsIntegrityListKey(bad, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
  MD5Message m;
  std::string err;
  // These bytes are well-formed protobuf, so the failure comes from the key check alone, and one
  // bad key fails the whole list.
  EXPECT_FALSE(ParseIntegrityList(Entry("aa/../../x", "d", 1), m, nullptr, &err));
  EXPECT_NE(err.find("refused key"), std::string::npos);
}

TEST(Md5List, TheSchemaNamesBothMessagesInOrder) {
  auto* file = Wexa::Brask::Md5Reflection::Descriptor();
  EXPECT_EQ(file->package(), "cproto");
  // An assertion that stops the test, since the indexed calls below need both messages to exist.
  ASSERT_EQ(file->message_type_count(), 2);
  EXPECT_EQ(file->message_type(0)->name(), "MD5Struct");
  EXPECT_EQ(file->message_type(1)->name(), "MD5Message");
}

}  // namespace
