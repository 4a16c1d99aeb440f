// The "pb" Lua module against libprotobuf's own encoding of the same schemas.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "modules_test_all.pb.h"
#include "modules_test_legacy.pb.h"
#include "tests/engine/script/modules/pb_test_state.h"

namespace {

using brask::legacy::Settings;
using brask::test::AllTypes;
using google::protobuf::util::MessageDifferencer;

// Pairs a Lua expression with the text that Eval must give for it. The expected side is a
// std::string because a value may hold a NUL: the two bytes expected for f_bytes start with one,
// and a plain C string would end before them.
struct Check {
  const char* expression;
  std::string expected;
};

// Runs the checks in order against one Lua state, so an expression can read globals set before the
// call, such as m. EXPECT_EQ records a mismatch and goes on, so one run reports the failing
// expressions together, labelled with their source text.
void ExpectAll(LuaTestState& lua, const std::vector<Check>& checks) {
  for (const Check& c : checks) EXPECT_EQ(lua.Eval(c.expression), c.expected) << c.expression;
}

// Builds the message that the decode test and the re-encode test share, so a changed value here
// needs a changed expected text there. The map fields stay empty: protobuf leaves the order of map
// entries on the wire undefined, so several entries could not be compared byte for byte.
// MapsDecodeToKeyValueTables covers them instead.
AllTypes FullMessage() {
  AllTypes m;
  m.set_f_double(3.25);
  m.set_f_float(1.5f);
  m.set_f_int32(-42);
  m.set_f_int64(std::numeric_limits<int64_t>::min());
  // Above the int32 maximum of 2147483647: a reader that took these 32 bits as signed would give
  // -294967296.
  m.set_f_uint32(4000000000u);
  m.set_f_uint64(std::numeric_limits<uint64_t>::max());
  m.set_f_sint32(-7);
  // Zigzag maps -9000000000 to 17999999999, which does not fit in 32 bits, so a 32-bit zigzag step
  // would corrupt the value.
  m.set_f_sint64(-9000000000LL);
  m.set_f_fixed32(0xFFFFFFFFu);
  // Top and bottom bit are both set. Seen as a signed number this is -9223372036854775807, and a
  // detour through a double would lose the low bit.
  m.set_f_fixed64(0x8000000000000001ULL);
  m.set_f_sfixed32(-3);
  m.set_f_sfixed64(-4);
  m.set_f_bool(true);
  m.set_f_string("h\xC3\xA9llo");
  m.set_f_bytes(std::string("\0\xff", 2));
  m.set_color(brask::test::BLUE);
  m.mutable_inner()->set_id(5);
  m.mutable_inner()->set_name("in");
  m.mutable_inner()->add_children()->set_id(6);
  // A negative int32 is sign-extended to 64 bits and takes a ten-byte varint, while 1 takes one
  // byte and 300 takes two. The packed payload is therefore 13 bytes of mixed widths.
  for (int v : {1, -1, 300}) m.add_r_int32(v);
  for (int v : {5, 6}) m.add_r_unpacked(v);
  for (double v : {0.5, -2.0}) m.add_r_double(v);
  for (const char* v : {"a", "", "c"}) m.add_r_string(v);
  m.add_r_inner()->set_name("first");
  // An element with no fields set is still written, as a tag and a length of zero. Skipping it as
  // empty would shorten the list, which the decode test sees through #m.r_inner.
  m.add_r_inner();
  m.add_r_color(brask::test::RED);
  m.add_r_color(brask::test::NEGATIVE);
  m.add_r_sint64(-1);
  m.add_r_sint64(std::numeric_limits<int64_t>::max());
  m.add_r_fixed32(7);
  m.add_r_bool(true);
  m.add_r_bool(false);
  m.add_r_uint64(std::numeric_limits<uint64_t>::max());
  m.set_o_number(0);  // a oneof member keeps its presence even at zero
  m.set_opt_int(0);
  // The field number is 100000, so the tag is at least 800000 and takes three varint bytes. A
  // reader that assumes short tags would lose its place here.
  m.set_far_number(77);
  return m;
}

TEST_F(PbTest, DecodesEveryFieldKindLibprotobufWrites) {
  lua.SetString("bytes", FullMessage().SerializeAsString());
  ASSERT_EQ(lua.Error("m = pb.decode('brask.test.AllTypes', bytes)"), "(no error)");
  // Some expressions join several values, so one text covers them. For example "first200" is the
  // name "first", the list length 2, then id 0 and zero children of the empty second element.
  ExpectAll(lua, {
                     {"m.f_double", "3.25"},
                     {"m.f_float", "1.5"},
                     {"m.f_int32", "-42"},
                     {"m.f_int64", "-9223372036854775808"},
                     {"math.type(m.f_int64)", "integer"},
                     {"m.f_uint32", "4000000000"},
                     {"m.f_uint64", "-1"},  // bit for bit
                     {"m.f_sint32", "-7"},
                     {"m.f_sint64", "-9000000000"},
                     {"m.f_fixed32", "4294967295"},
                     {"m.f_fixed64", "-9223372036854775807"},
                     {"m.f_sfixed32", "-3"},
                     {"m.f_sfixed64", "-4"},
                     {"m.f_bool", "true"},
                     {"m.f_string", "h\xC3\xA9llo"},
                     {"m.f_bytes", std::string("\0\xff", 2)},
                     {"m.color", "BLUE"},
                     {"m.inner.id .. m.inner.name .. m.inner.children[1].id", "5in6"},
                     {"table.concat(m.r_int32, ',')", "1,-1,300"},
                     {"table.concat(m.r_unpacked, ',')", "5,6"},
                     {"table.concat(m.r_double, ',')", "0.5,-2.0"},
                     {"#m.r_string .. m.r_string[3]", "3c"},
                     {"m.r_inner[1].name .. #m.r_inner .. m.r_inner[2].id .. #m.r_inner[2].children", "first200"},
                     {"table.concat(m.r_color, ',')", "RED,NEGATIVE"},
                     {"table.concat(m.r_sint64, ',')", "-1,9223372036854775807"},
                     {"m.r_fixed32[1]", "7"},
                     {"tostring(m.r_bool[1]) .. tostring(m.r_bool[2])", "truefalse"},
                     {"m.r_uint64[1]", "-1"},
                     {"m.o_number", "0"},
                     {"m.o_name", "nil"},
                     {"m.opt_int", "0"},
                     {"m.far_number", "77"},
                 });
}

TEST_F(PbTest, ReencodingGivesLibprotobufsBytes) {
  const std::vector<AllTypes> messages = [] {
    std::vector<AllTypes> list{FullMessage(), AllTypes()};
    AllTypes sparse;
    // Negative zero compares equal to zero but has the bits 0x80000000. A writer that tests the
    // value with == would drop the field, while one that looks at the bits keeps it.
    sparse.set_f_float(-0.0f);
    // Selects the oneof member without filling it. The choice itself is data, so the empty message
    // must come back as a tag with length zero and not vanish.
    sparse.mutable_o_inner();
    sparse.set_far_number(-1);
    list.push_back(sparse);
    return list;
  }();
  for (const AllTypes& m : messages) {
    std::string bytes = m.SerializeAsString();
    lua.SetString("bytes", bytes);
    std::string again = lua.Eval("pb.encode('brask.test.AllTypes', pb.decode('brask.test.AllTypes', bytes))");
    // Stricter than the protobuf format asks: two encodings can mean the same message and differ
    // in field order or packing. The parse and comparison below then tell whether the meaning
    // holds even when the bytes do not match.
    EXPECT_EQ(again, bytes) << m.ShortDebugString();
    AllTypes parsed;
    ASSERT_TRUE(parsed.ParseFromString(again));
    EXPECT_TRUE(MessageDifferencer::Equals(parsed, m)) << parsed.ShortDebugString();
  }
}

TEST_F(PbTest, LuaTablesEncodeToWhatLibprotobufReads) {
  // The table mixes the accepted forms of a value: a whole float for f_fixed32, decimal strings
  // for 64-bit fields, enum names beside enum numbers, and negative numbers standing for large
  // unsigned ones, so f_uint64 = -1 becomes 2^64 - 1. The string for f_fixed64 is past the int64
  // range and could not be written as a Lua integer literal without becoming a float. A key that
  // the schema does not know is skipped without an error.
  std::string bytes = Encode("brask.test.AllTypes", R"({
      f_double = 2.5, f_float = 0.25, f_int32 = -1, f_int64 = math.mininteger, f_uint32 = 4294967295,
      f_uint64 = -1, f_sint32 = -2147483648, f_sint64 = math.maxinteger, f_fixed32 = 1.0,
      f_fixed64 = "18446744073709551614", f_sfixed32 = -9, f_sfixed64 = "-10", f_bool = true,
      f_string = "s", f_bytes = "\0\1", color = 2, inner = {id = 3, children = {{name = "kid"}}},
      r_int32 = {3, 4}, r_color = {"BLUE", -5}, r_string = {"x", "y"}, r_inner = {{id = 1}, {}},
      m_str_int = {a = 1, b = -2}, m_int_msg = {[7] = {id = 1}, [-1] = {name = "neg"}},
      m_color = {[1] = "RED", [2] = 3}, m_bool = {[true] = "yes", [false] = "no"},
      o_name = "picked", opt_int = 0, unknown_field = "ignored" })");
  AllTypes m;
  ASSERT_TRUE(m.ParseFromString(bytes)) << bytes;
  EXPECT_EQ(m.f_double(), 2.5);
  EXPECT_EQ(m.f_float(), 0.25f);
  EXPECT_EQ(m.f_int32(), -1);
  EXPECT_EQ(m.f_int64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(m.f_uint32(), 4294967295u);
  EXPECT_EQ(m.f_uint64(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(m.f_sint32(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(m.f_sint64(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(m.f_fixed32(), 1u);
  EXPECT_EQ(m.f_fixed64(), 18446744073709551614ULL);
  EXPECT_EQ(m.f_sfixed32(), -9);
  EXPECT_EQ(m.f_sfixed64(), -10);
  EXPECT_TRUE(m.f_bool());
  EXPECT_EQ(m.f_string(), "s");
  EXPECT_EQ(m.f_bytes(), std::string("\0\1", 2));
  EXPECT_EQ(m.color(), brask::test::GREEN);
  EXPECT_EQ(m.inner().id(), 3);
  // Fatal on purpose of order: the next line indexes element 0, and a protobuf repeated field must
  // not be indexed past its size. The r_color check below follows the same pattern.
  ASSERT_EQ(m.inner().children_size(), 1);
  EXPECT_EQ(m.inner().children(0).name(), "kid");
  EXPECT_EQ(m.r_int32_size(), 2);
  EXPECT_EQ(m.r_int32(1), 4);
  ASSERT_EQ(m.r_color_size(), 2);
  EXPECT_EQ(m.r_color(0), brask::test::BLUE);
  EXPECT_EQ(m.r_color(1), brask::test::NEGATIVE);
  EXPECT_EQ(m.r_string(1), "y");
  EXPECT_EQ(m.r_inner_size(), 2);
  EXPECT_EQ(m.m_str_int().at("a"), 1);
  EXPECT_EQ(m.m_str_int().at("b"), -2);
  EXPECT_EQ(m.m_int_msg().at(7).id(), 1);
  EXPECT_EQ(m.m_int_msg().at(-1).name(), "neg");
  EXPECT_EQ(m.m_color().at(1), brask::test::RED);
  EXPECT_EQ(m.m_color().at(2), brask::test::BLUE);
  EXPECT_EQ(m.m_bool().at(true), "yes");
  EXPECT_EQ(m.m_bool().at(false), "no");
  EXPECT_EQ(m.choice_case(), AllTypes::kOName);
  EXPECT_TRUE(m.has_opt_int());
}

TEST_F(PbTest, Proto3ZeroValuesAreLeftOutUnlessTheyHavePresence) {
  // Each entry equals its proto3 default, whichever form it is given in: the enum by the name of
  // its zero value, the uint64 as the string '0', the list and the map as empty tables. None has
  // presence, so the encoding has no bytes.
  EXPECT_EQ(Encode("brask.test.AllTypes",
                   "{f_int32 = 0, f_string = '', f_bool = false, color = 'COLOR_UNSPECIFIED', f_double = 0.0, "
                   "f_uint64 = '0', r_int32 = {}, m_str_int = {}}"),
            "");
  // The tag bytes 0x90 0x03 are the varint 16 + 3 * 128 = 400, which is field 50 with wire type 0,
  // followed by the value 0. The explicit length 3 keeps that final NUL in the expected string.
  EXPECT_EQ(Encode("brask.test.AllTypes", "{opt_int = 0}"), std::string("\x90\x03\x00", 3));
  EXPECT_EQ(Encode("brask.test.AllTypes", "{o_number = 0}"), std::string("\xC8\x02\x00", 3));
  // One tag byte plus the eight bytes of a double. Negative zero is not the default bit pattern,
  // so it is written although it compares equal to 0.0.
  EXPECT_EQ(Encode("brask.test.AllTypes", "{f_double = -0.0}").size(), 9u);
  // Proto2 fields have presence, so both zeros are written: 0x40 is the tag of field 8, and 0x88
  // 0x01 is 136, the tag of field 17.
  EXPECT_EQ(Encode("brask.legacy.Settings", "{zero = 0, id = 0}"), std::string("\x40\x00\x88\x01\x00", 5));
}

TEST_F(PbTest, MapsDecodeToKeyValueTables) {
  AllTypes m;
  (*m.mutable_m_str_int())["one"] = 1;
  (*m.mutable_m_str_int())[""] = -1;
  (*m.mutable_m_int_msg())[std::numeric_limits<int64_t>::min()].set_name("low");
  (*m.mutable_m_color())[4000000000u] = brask::test::GREEN;
  (*m.mutable_m_bool())[false] = "f";
  lua.SetString("bytes", m.SerializeAsString());
  ASSERT_EQ(lua.Error("m = pb.decode('brask.test.AllTypes', bytes)"), "(no error)");
  // The keys keep their Lua types: string, integer and boolean. The uint32 key 4000000000 must not
  // turn negative, and a key that has no entry reads as nil, not as a default value.
  ExpectAll(lua, {
                     {"m.m_str_int.one", "1"},
                     {"m.m_str_int['']", "-1"},
                     {"m.m_int_msg[math.mininteger].name", "low"},
                     {"m.m_color[4000000000]", "GREEN"},
                     {"m.m_bool[false]", "f"},
                     {"m.m_bool[true]", "nil"},
                 });
  // Entries may leave out the key or the value: both take their defaults.
  lua.SetString("partial", std::string("\xF2\x01\x02\x10\x05" "\xFA\x01\x02\x08\x07" "\x82\x02\x00", 13));
  // The 13 bytes hold three map entries. Field 30 has length 2 and carries just value 5, so the
  // key is ''. Field 31 has length 2 and carries just key 7, so the value is an empty message with
  // id 0. Field 32 has length 0, so key and value are both defaults, 0 and COLOR_UNSPECIFIED.
  ExpectAll(lua, {
                     {"pb.decode('brask.test.AllTypes', partial).m_str_int['']", "5"},
                     {"pb.decode('brask.test.AllTypes', partial).m_int_msg[7].id", "0"},
                     {"pb.decode('brask.test.AllTypes', partial).m_color[0]", "COLOR_UNSPECIFIED"},
                 });
}

TEST_F(PbTest, OnlyTheLastOneofMemberAppears) {
  AllTypes m;
  m.mutable_o_inner()->set_id(9);
  lua.SetString("bytes", m.SerializeAsString());
  ExpectAll(lua, {{"pb.decode('brask.test.AllTypes', bytes).o_inner.id", "9"},
                  {"pb.decode('brask.test.AllTypes', bytes).o_name", "nil"}});
  // o_name = "a" then o_number = 3 on the wire; decoding into a table that holds o_inner.
  lua.SetString("both", std::string("\xC2\x02\x01" "a" "\xC8\x02\x03", 7));
  // Setting a oneof member must clear its siblings, whether they came from the same bytes or were
  // in the target table before the call. o_number arrives last, so o_name from the wire and
  // o_inner from the table are both gone. In the byte string, "a" stands in a literal of its own
  // because \x01a would be read as one hex escape.
  ExpectAll(lua, {
                     {"(function() local t = pb.decode('brask.test.AllTypes', both, {o_inner = {}}) "
                      "return tostring(t.o_name) .. tostring(t.o_inner) .. t.o_number end)()",
                      "nilnil3"},
                 });
  AllTypes parsed;
  ASSERT_TRUE(parsed.ParseFromString(Encode("brask.test.AllTypes", "{o_inner = {name = 'x'}}")));
  EXPECT_EQ(parsed.choice_case(), AllTypes::kOInner);
  EXPECT_EQ(parsed.o_inner().name(), "x");
}

TEST_F(PbTest, RepeatedScalarsAcceptPackedAndUnpackedInput) {
  // r_int32 (packed) sent unpacked and then packed; r_unpacked sent packed.
  lua.SetString("bytes", std::string("\xA0\x01\x01\xA0\x01\x02" "\xA2\x01\x02\x07\x08" "\xAA\x01\x02\x03\x04", 16));
  // Wire type decides how an element is read, not the declaration. Field 20 arrives as varints 1
  // and 2 (tag 0xA0 0x01) and then as a packed run of 7 and 8 (tag 0xA2 0x01), and the parts join
  // in wire order. Field 21 is declared unpacked but arrives packed.
  ExpectAll(lua, {{"table.concat(pb.decode('brask.test.AllTypes', bytes).r_int32, ',')", "1,2,7,8"},
                  {"table.concat(pb.decode('brask.test.AllTypes', bytes).r_unpacked, ',')", "3,4"}});
  // On output the declaration does decide: r_int32 shares one tag and a length of 2, while
  // r_unpacked repeats its tag 0xA8 0x01 before each value.
  EXPECT_EQ(Encode("brask.test.AllTypes", "{r_int32 = {3, 4}}"), "\xA2\x01\x02\x03\x04");
  EXPECT_EQ(Encode("brask.test.AllTypes", "{r_unpacked = {3, 4}}"), "\xA8\x01\x03\xA8\x01\x04");

  Settings s;
  s.set_id(1);
  s.add_values(10);
  s.add_values(-1);
  s.add_packed_values(2);
  s.add_packed_values(3);
  std::string bytes = s.SerializeAsString();
  lua.SetString("settings", bytes);
  // The proto2 schema holds one list of each kind. The byte comparison would fail if either were
  // written in the other's form, even though the decoded lists would look the same.
  ExpectAll(lua, {{"table.concat(pb.decode('brask.legacy.Settings', settings).values, ',')", "10,-1"},
                  {"table.concat(pb.decode('brask.legacy.Settings', settings).packed_values, ',')", "2,3"},
                  {"pb.encode('brask.legacy.Settings', pb.decode('brask.legacy.Settings', settings)) == settings",
                   "true"}});
  // Decoding into a table appends to its lists, as a merge does.
  EXPECT_EQ(lua.Eval("table.concat(pb.decode('brask.legacy.Settings', settings, {values = {5}}).values, ',')"),
            "5,10,-1");
}

TEST_F(PbTest, EnumsAsNamesOrValues) {
  AllTypes m;
  // 99 has no name in the enum. Proto3 enums are open, so the number survives on the wire, and the
  // decoder hands it back as a number where a known value would give a name.
  m.set_color(static_cast<brask::test::Color>(99));
  m.add_r_color(brask::test::NEGATIVE);
  m.add_r_color(static_cast<brask::test::Color>(-100));
  lua.SetString("bytes", m.SerializeAsString());
  ExpectAll(lua, {{"pb.decode('brask.test.AllTypes', bytes).color", "99"},
                  {"table.concat(pb.decode('brask.test.AllTypes', bytes).r_color, ',')", "NEGATIVE,-100"},
                  {"pb.encode('brask.test.AllTypes', pb.decode('brask.test.AllTypes', bytes)) == bytes", "true"}});
  // An option stays in force for later calls on this Lua state, including pb.defaults, until the
  // matching option replaces it. The checks below therefore depend on their order.
  ASSERT_EQ(lua.Eval("pb.option('enum_as_value')"), "true");
  ExpectAll(lua, {{"table.concat(pb.decode('brask.test.AllTypes', bytes).r_color, ',')", "-5,-100"},
                  {"pb.defaults('brask.legacy.Settings').mode", "2"}});
  ASSERT_EQ(lua.Eval("pb.option('enum_as_name')"), "true");
  EXPECT_EQ(lua.Eval("pb.defaults('brask.legacy.Settings').mode"), "MODE_B");
}

TEST_F(PbTest, Int64AsStringOption) {
  AllTypes m;
  m.set_f_int64(std::numeric_limits<int64_t>::min());
  m.set_f_uint64(std::numeric_limits<uint64_t>::max());
  m.set_f_fixed64(1ULL << 63);
  m.set_f_sint64(-5);
  m.set_f_int32(-5);
  std::string bytes = m.SerializeAsString();
  lua.SetString("bytes", bytes);
  ASSERT_EQ(lua.Eval("pb.option('int64_as_string')"), "true");
  ASSERT_EQ(lua.Error("m = pb.decode('brask.test.AllTypes', bytes)"), "(no error)");
  // The "#" prefix marks a 64-bit value held as text, and encode accepts it again, as the byte
  // comparison shows. Unsigned fields show their true value here and not the negative Lua integer.
  // 32-bit fields are left as integers, since they fit without loss.
  ExpectAll(lua, {{"m.f_int64", "#-9223372036854775808"},
                  {"m.f_uint64", "#18446744073709551615"},
                  {"m.f_fixed64", "#9223372036854775808"},
                  {"type(m.f_sint64) .. m.f_sint64", "string#-5"},
                  {"math.type(m.f_int32)", "integer"},
                  {"pb.encode('brask.test.AllTypes', m) == bytes", "true"},
                  {"pb.defaults('brask.legacy.Settings').ubig", "#18000000000000000000"}});
  ASSERT_EQ(lua.Eval("pb.option('int64_as_hexstring')"), "true");
  // Hex text is a sign and a magnitude for signed fields, so the int64 minimum is
  // -0x8000000000000000. Unsigned fields show their plain 64 bits.
  ExpectAll(lua, {{"pb.decode('brask.test.AllTypes', bytes).f_int64", "#-0x8000000000000000"},
                  {"pb.decode('brask.test.AllTypes', bytes).f_uint64", "#0xFFFFFFFFFFFFFFFF"},
                  {"pb.decode('brask.test.AllTypes', bytes).f_int32", "-5"},
                  {"pb.encode('brask.test.AllTypes', pb.decode('brask.test.AllTypes', bytes)) == bytes", "true"}});
  ASSERT_EQ(lua.Eval("pb.option('int64_as_number')"), "true");
  EXPECT_EQ(lua.Eval("pb.decode('brask.test.AllTypes', bytes).f_uint64"), "-1");
}

TEST_F(PbTest, Proto2DefaultsAndGroups) {
  // Defaults pass through the same conversions as decoded values: mode appears by name, and ubig,
  // declared as 18000000000000000000, appears as that number minus 2^64. Decoding an empty
  // message, in contrast, fills in no keys at all.
  ExpectAll(lua, {
                     {"(function() local d = pb.defaults('brask.legacy.Settings') return table.concat({d.volume, "
                      "d.title, d.mode, tostring(d.enabled), d.ratio, d.big, d.ubig, d.id, d.scale, d.plain_mode, "
                      "d.zero}, ' ') end)()",
                      "7 hello MODE_B true 1.5 -9000000000 -446744073709551616"},
                     // proto2 fields without a declared default have none, as in the library
                     {"(function() local d = pb.defaults('brask.legacy.Settings') "
                      "return tostring(d.id) .. tostring(d.scale) .. tostring(d.plain_mode) end)()",
                      "nilnilnil"},
                     {"pb.defaults('brask.legacy.Settings').values", "nil"},
                     {"pb.defaults('brask.legacy.Settings').inner", "nil"},
                     {"next(pb.decode('brask.legacy.Settings', ''))", "nil"},
                 });

  Settings s;
  s.set_id(4);
  // The declared default of volume is 7, so a present zero differs from an absent field. With
  // use_default_values on, the check below must still see 0.
  s.set_volume(0);
  // A group is framed by a start tag and an end tag and has no length in front, so the decoder has
  // to read fields until the matching end tag.
  s.mutable_extra()->set_level(3);
  s.mutable_extra()->set_note("n");
  s.mutable_inner()->set_name("i");
  std::string bytes = s.SerializeAsString();
  lua.SetString("bytes", bytes);
  ExpectAll(lua, {
                     {"pb.decode('brask.legacy.Settings', bytes).extra.level", "3"},
                     {"pb.decode('brask.legacy.Settings', bytes).extra.note", "n"},
                     {"pb.decode('brask.legacy.Settings', bytes).title", "nil"},
                     {"pb.encode('brask.legacy.Settings', pb.decode('brask.legacy.Settings', bytes)) == bytes",
                      "true"},
                 });

  ASSERT_EQ(lua.Eval("pb.option('use_default_values')"), "true");
  // With the option on, decode fills a field that is on neither the wire nor in the target table.
  // The order of preference is wire value, then the value the table already holds, then the
  // default. Oneof members stay nil, because a default there would look like a choice.
  ExpectAll(lua, {
                     {"pb.decode('brask.legacy.Settings', bytes).volume", "0"},  // present on the wire
                     {"pb.decode('brask.legacy.Settings', bytes).title", "hello"},
                     {"pb.decode('brask.legacy.Settings', bytes).inner.id", "0"},  // nested messages too
                     {"pb.decode('brask.legacy.Settings', bytes).extra.level", "3"},
                     {"pb.decode('brask.legacy.Settings', bytes, {title = 'kept'}).title", "kept"},
                     {"pb.decode('brask.test.AllTypes', '').o_name", "nil"},  // no defaults inside oneofs
                     {"pb.decode('brask.test.AllTypes', '').f_string", ""},
                 });
  ASSERT_EQ(lua.Eval("pb.option('no_default_values')"), "true");
  EXPECT_EQ(lua.Eval("pb.decode('brask.legacy.Settings', bytes).title"), "nil");

  Settings parsed;
  ASSERT_TRUE(parsed.ParseFromString(Encode("brask.legacy.Settings", "{id = 1, extra = {level = 4}, mode = 'MODE_A'}")));
  EXPECT_EQ(parsed.extra().level(), 4);
  EXPECT_EQ(parsed.mode(), brask::legacy::MODE_A);
  EXPECT_FALSE(parsed.has_volume());
}

TEST_F(PbTest, SchemaQueries) {
  // pb.type gives the full name, short name and kind. pb.field gives name, number, type, default,
  // label and, for a oneof member, the oneof's name and index, which select(6, ...) picks out. A
  // field is found by name or number, and an enum entry likewise in both directions. A map field
  // reports the entry message that protobuf derives from its name, such as MColorEntry.
  ExpectAll(lua, {
                     {"table.concat({pb.type('.brask.test.AllTypes')}, ' ')", ".brask.test.AllTypes AllTypes message"},
                     {"table.concat({pb.type('brask.test.Color')}, ' ')", ".brask.test.Color Color enum"},
                     {"table.concat({pb.type('brask.legacy.Settings.Extra')}, ' ')",
                      ".brask.legacy.Settings.Extra Extra message"},
                     {"pb.type('brask.test.Missing')", "nil"},
                     {"table.concat({pb.field('brask.legacy.Settings', 'volume')}, ' ')", "volume 1 int32 7 optional"},
                     {"table.concat({pb.field('.brask.legacy.Settings', 'mode')}, ' ')",
                      "mode 3 .brask.legacy.Mode MODE_B optional"},
                     {"select(4, pb.field('brask.legacy.Settings', 'values'))", "nil"},
                     {"select(5, pb.field('brask.legacy.Settings', 'values'))", "repeated"},
                     {"select(5, pb.field('brask.legacy.Settings', 'id'))", "optional"},
                     {"select(5, pb.field('brask.legacy.Settings', 'packed_values'))", "packed"},
                     {"table.concat({select(6, pb.field('brask.test.AllTypes', 'o_name'))}, ' ')", "choice 0"},
                     {"select(3, pb.field('brask.legacy.Settings', 'extra'))", ".brask.legacy.Settings.Extra"},
                     {"select(3, pb.field('brask.test.AllTypes', 'm_color'))", ".brask.test.AllTypes.MColorEntry"},
                     {"pb.field('brask.test.AllTypes', 100000)", "far_number"},
                     {"pb.field('brask.test.AllTypes', 'nope')", "nil"},
                     {"pb.enum('brask.test.Color', 'BLUE')", "3"},
                     {"pb.enum('.brask.test.Color', -5)", "NEGATIVE"},
                     {"pb.enum('brask.test.Color', 42)", "nil"},
                     {"pb.enum('brask.test.Color', 'PURPLE')", "nil"},
                     {"pb.enum('brask.test.Nope', 1)", "nil"},
                 });
  EXPECT_EQ(lua.Eval("(function() local names = {} for name, _, kind in pb.fields('brask.test.Inner') do "
                     "names[#names + 1] = name end return table.concat(names, ',') end)()"),
            "id,name,children");
  // The result is gathered by name before it is joined, so the check does not depend on the order
  // in which pb.types walks the schema.
  EXPECT_EQ(lua.Eval("(function() local seen = {} for name, basename, kind in pb.types() do "
                     "seen[name] = basename .. ':' .. kind end return table.concat({seen['.brask.test.Color'], "
                     "seen['.brask.test.AllTypes'], seen['.brask.legacy.Mode'], seen['.brask.test.AllTypes.MBoolEntry']}, "
                     "' ') end)()"),
            "Color:enum AllTypes:message Mode:enum MBoolEntry:map");
  // Both spellings of a name reach the same type.
  EXPECT_EQ(Encode(".brask.test.Inner", "{id = 1}"), Encode("brask.test.Inner", "{id = 1}"));
}

// Serializes just the listed files. Imports are not added, which lets the loading test hand over a
// file before the one it depends on.
std::string FileSet(std::initializer_list<const google::protobuf::FileDescriptor*> files) {
  google::protobuf::FileDescriptorSet set;
  for (const auto* f : files) f->CopyTo(set.add_file());
  return set.SerializeAsString();
}

// Uses TEST with a state of its own and not the PbTest fixture, whose SetUp loads the schemas: the
// steps below need to start with an empty module. They build on one another and must stay in this
// order.
TEST(PbSchemaLoading, LoadsAreLenientAndFailuresKeepTheOldSchema) {
  LuaTestState lua;
  const auto* all = AllTypes::descriptor()->file();
  const auto* legacy = Settings::descriptor()->file();
  lua.SetString("legacy", FileSet({legacy}));
  lua.SetString("all", FileSet({all}));
  EXPECT_EQ(lua.Eval("table.concat({tostring(pb.load('garbage'))}, ' ')"), "false");
  EXPECT_EQ(lua.Eval("select(2, pb.load('garbage'))"), "0");
  EXPECT_EQ(lua.Eval("select(3, pb.load('garbage'))"), "not a serialized FileDescriptorSet");
  // A file whose imports are not loaded yet still loads; its unresolved types are empty messages.
  EXPECT_EQ(lua.Eval("select(2, pb.load(legacy)) == #legacy"), "true");
  // Settings is loaded but the type of inner is not, so id is dropped and the result is a two-byte
  // tag and a length of zero. Once the second file is loaded, the same call gives 5 bytes, the
  // extra two being 0x08 0x01 for id = 1, without loading the first file again.
  EXPECT_EQ(lua.Eval("#pb.encode('brask.legacy.Settings', {inner = {id = 1}})"), "3");
  EXPECT_EQ(lua.Eval("pb.load(all)"), "true");
  EXPECT_EQ(lua.Eval("pb.load(all)"), "true");  // the same file again
  EXPECT_EQ(lua.Eval("#pb.encode('brask.legacy.Settings', {inner = {id = 1}})"), "5");
  // The failed load returns false, so "or" goes on to the decode. That decode succeeds just if the
  // earlier schema is still in place.
  EXPECT_EQ(lua.Eval("pb.load('garbage') or pb.decode('brask.test.Inner', '\\8\\1').id"), "1");

  // A changed file replaces the old one; files that import it are rebuilt against it.
  google::protobuf::FileDescriptorProto changed;
  all->CopyTo(&changed);
  for (auto& m : *changed.mutable_message_type()) {
    if (m.name() != "Inner") continue;
    auto* extra = m.add_field();
    extra->set_name("added");
    // Field 9 as a varint has the tag 9 * 8 = 72, or 0x48, the first byte expected below. Before
    // the changed file is loaded, the key is unknown and encodes to nothing.
    extra->set_number(9);
    extra->set_type(google::protobuf::FieldDescriptorProto::TYPE_INT32);
    extra->set_label(google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
  }
  google::protobuf::FileDescriptorSet changedSet;
  *changedSet.add_file() = changed;
  lua.SetString("changed", changedSet.SerializeAsString());
  EXPECT_EQ(lua.Eval("pb.encode('brask.test.Inner', {added = 1})"), "");
  EXPECT_EQ(lua.Eval("pb.load(changed)"), "true");
  EXPECT_EQ(lua.Eval("pb.encode('brask.test.Inner', {added = 1})"), std::string("\x48\x01", 2));
  EXPECT_EQ(lua.Eval("pb.decode('brask.legacy.Settings', pb.encode('brask.legacy.Settings', "
                     "{inner = {added = 5}})).inner.added"),
            "5");
}

TEST_F(PbTest, ClearForgetsTypes) {
  lua.SetString("inner", std::string("\x8A\x01\x02\x08\x01", 5));  // AllTypes.inner = {id = 1}
  ASSERT_EQ(lua.Eval("pb.clear('brask.test.Inner')"), "nil");
  EXPECT_EQ(lua.Eval("pb.type('brask.test.Inner')"), "nil");
  EXPECT_EQ(lua.Error("pb.encode('brask.test.Inner', {})"), "test:1: type 'brask.test.Inner' does not exists");
  // Types that hold the cleared one decode and encode without those fields, as the library does.
  EXPECT_EQ(lua.Eval("pb.decode('brask.test.AllTypes', inner).inner"), "nil");
  // Two bytes are left, the tag and value of f_int32. The inner table is passed over like an
  // unknown key, not refused.
  EXPECT_EQ(lua.Eval("#pb.encode('brask.test.AllTypes', {inner = {id = 1}, f_int32 = 1})"), "2");
  EXPECT_EQ(lua.Eval("pb.field('brask.test.AllTypes', 'inner')"), "nil");
  // Loading another schema does not bring it back; loading it again does.
  EXPECT_EQ(lua.Eval("pb.load('')"), "true");  // an empty set
  EXPECT_EQ(lua.Eval("pb.type('brask.test.Inner')"), "nil");
  EXPECT_EQ(lua.Eval("pb.loadfile(descriptors_path) and pb.type('brask.test.Inner')"), ".brask.test.Inner");
  EXPECT_EQ(lua.Eval("pb.decode('brask.test.AllTypes', inner).inner.id"), "1");

  lua.Run("pb.clear()");
  EXPECT_EQ(lua.Error("pb.decode('brask.test.AllTypes', '')"), "test:1: type 'brask.test.AllTypes' does not exists");
  EXPECT_EQ(lua.Eval("pb.types()()"), "nil");
  // Compares just the start of the message, since the rest may carry a reason that differs between
  // systems.
  EXPECT_EQ(lua.Eval("select(2, pb.loadfile('/nonexistent/x.pb')):match('^cannot open') ~= nil"), "true");
  EXPECT_EQ(lua.Eval("pb.loadfile(descriptors_path)"), "true");
  EXPECT_EQ(lua.Eval("pb.decode('brask.test.AllTypes', inner).inner.id"), "1");
}

TEST_F(PbTest, EncodeRefusesBadValues) {
  struct Case {
    const char* type;
    // Lua source of the table to encode, pasted into the call as it stands. The type above lacks
    // its package, which the loop puts in front.
    const char* table;
    const char* message;
  };
  // Errors name the innermost field, without a path or list index: a bad id two levels down is
  // reported as 'id', and a map entry as 'key' or 'value'. In Lua 2^31 is a float with a whole
  // value, so it passes the check for an integer form and then fails the int32 range.
  const Case cases[] = {
      {"AllTypes", "{f_int32 = 'x'}", "number expected for field 'f_int32', got string"},
      {"AllTypes", "{f_int32 = {}}", "number expected for field 'f_int32', got table"},
      {"AllTypes", "{f_int32 = 2^31}", "integer 2147483648 out of range for field 'f_int32'"},
      {"AllTypes", "{f_uint32 = -1}", "integer -1 out of range for field 'f_uint32'"},
      {"AllTypes", "{f_int32 = 1.5}", "number has no integer representation for field 'f_int32'"},
      {"AllTypes", "{f_bool = 1}", "boolean expected for field 'f_bool', got number"},
      {"AllTypes", "{f_string = 5}", "string expected for field 'f_string', got number"},
      {"AllTypes", "{f_double = true}", "number expected for field 'f_double', got boolean"},
      {"AllTypes", "{f_int64 = '12x'}", "number expected for field 'f_int64', got string"},
      {"AllTypes", "{f_int64 = '#'}", "number expected for field 'f_int64', got string"},
      {"AllTypes", "{color = 'PURPLE'}", "can not encode unknown enum 'PURPLE' at field 'color'"},
      {"AllTypes", "{color = true}", "number/string expected at field 'color', got boolean"},
      {"AllTypes", "{inner = 5}", "table expected at field 'inner', got number"},
      {"AllTypes", "{r_int32 = 5}", "table expected at field 'r_int32', got number"},
      {"AllTypes", "{r_int32 = {1, 'a'}}", "number expected for field 'r_int32', got string"},
      {"AllTypes", "{r_inner = {{}, 1}}", "table expected at field 'r_inner', got number"},
      {"AllTypes", "{inner = {children = {{id = 'x'}}}}", "number expected for field 'id', got string"},
      {"AllTypes", "{m_str_int = {[1] = 2}}", "string expected for field 'key', got number"},
      {"AllTypes", "{m_str_int = {a = 'b'}}", "number expected for field 'value', got string"},
      {"Missing", "{}", "type 'brask.test.Missing' does not exists"},
  };
  // Checks one message in full, with its position and argument prefix. The loop below searches
  // just for the part that differs from case to case.
  EXPECT_EQ(lua.Error("pb.encode('brask.test.AllTypes', {f_string = true})"),
            "test:1: bad argument #2 to 'encode' (string expected for field 'f_string', got boolean)");
  for (const Case& c : cases) {
    std::string error = lua.Error(std::string("pb.encode('brask.test.") + c.type + "', " + c.table + ")");
    EXPECT_NE(error.find(c.message), std::string::npos) << c.table << " -> " << error;
  }
  // The table contains itself, so walking it would not end. The depth limit of 100 turns that into
  // an error before the C stack runs out.
  std::string cyclic = lua.Error("local t = {} t.children = {t} pb.encode('brask.test.Inner', t)");
  EXPECT_NE(cyclic.find("nesting deeper than 100 levels"), std::string::npos) << cyclic;
  // An encode after the failures must start afresh, with no bytes or depth left over: the result
  // is 0x08 0x01 alone.
  EXPECT_EQ(lua.Eval("#pb.encode('brask.test.Inner', {id = 1})"), "2");
}

}  // namespace
