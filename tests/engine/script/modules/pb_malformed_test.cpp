// "pb" decoding of malformed and hostile input: every case is a Lua error, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules_test_all.pb.h"
#include "tests/engine/script/modules/pb_test_state.h"

namespace {

// Feeds hand-made wire bytes to pb.decode and checks what comes of them. Bytes and NestedInner
// build the input, which goes into the Lua global input, and a chunk run by the fixture's state
// decodes it. The tests go from single malformed inputs with exact error texts and offsets,
// through valid but unknown fields that must be skipped, to bulk truncation and corruption of one
// rich message.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Inner { children = { Inner { children = ... } } }, `levels` messages below the top.
std::string NestedInner(int levels) {
  brask::test::Inner top;
  brask::test::Inner* at = &top;
  // Each step moves into the child just added, so levels = 2 gives the top, a child and a
  // grandchild.
  for (int i = 0; i < levels; ++i) at = at->add_children();
  return top.SerializeAsString();
}

TEST_F(PbTest, MalformedInputRaisesClearErrors) {
  struct Case {
    const char* type;
    std::string bytes;
    const char* message;
  };
  std::string overlong = Bytes({0x18});
  overlong += std::string(10, '\xff');
  overlong += '\x01';
  // AllTypes does not know field 999, so these groups show that the nesting limit also holds for
  // data that is merely skipped.
  std::string deepGroups;
  for (int i = 0; i < 150; ++i) deepGroups += Bytes({0xBB, 0x3E});  // start group 999
  // Offsets count from the start of the whole input, even inside a nested message: in 8A 01 02 12
  // 05 the inner field's length 5 sits at offset 4. A bad tag is reported where it starts, a bad
  // value or length where that starts. The field number is checked before the wire type, so 07,
  // field 0 with wire type 7, counts as an invalid field number.
  const std::vector<Case> cases = {
      {"AllTypes", Bytes({0x18}), "truncated varint at offset 1"},
      {"AllTypes", Bytes({0x18, 0xff}), "truncated varint at offset 1"},
      {"AllTypes", Bytes({0xff}), "truncated varint at offset 0"},
      {"AllTypes", overlong, "varint longer than 10 bytes at offset 1"},
      {"AllTypes", Bytes({0x72, 0x05, 'a', 'b'}), "length past the end of the data at offset 1"},
      {"AllTypes", Bytes({0x72, 0xff, 0xff, 0xff, 0xff, 0x0f}), "length past the end of the data at offset 1"},
      {"AllTypes", Bytes({0x0f}), "invalid wire type at offset 0"},
      {"AllTypes", Bytes({0x0e, 0x00}), "invalid wire type at offset 0"},
      {"AllTypes", Bytes({0x0c}), "unexpected end-group tag at offset 0"},
      {"AllTypes", Bytes({0x00}), "invalid field number at offset 0"},
      {"AllTypes", Bytes({0x08, 0x01, 0x07}), "invalid field number at offset 2"},
      {"AllTypes", Bytes({0x4d, 0x01, 0x02}), "truncated fixed32 at offset 1"},
      {"AllTypes", Bytes({0x51, 0x01}), "truncated fixed64 at offset 1"},
      {"AllTypes", Bytes({0xA2, 0x01, 0x01, 0xff}), "truncated varint at offset 3"},
      {"AllTypes", Bytes({0xAA, 0x01, 0x03, 0x01, 0x02}), "length past the end of the data at offset 2"},
      {"AllTypes", Bytes({0x8A, 0x01, 0x02, 0x12, 0x05}), "length past the end of the data at offset 4"},
      {"AllTypes", Bytes({0xF2, 0x01, 0x02, 0x0A, 0x04}), "length past the end of the data at offset 4"},
      {"AllTypes", Bytes({0xBB, 0x3E, 0x08, 0x01}), "missing end-group tag at offset 4"},
      {"AllTypes", Bytes({0xBB, 0x3E, 0xC4, 0x3E}), "unexpected end-group tag at offset 2"},
      {"AllTypes", deepGroups, "message nesting too deep"},
      {"Inner", NestedInner(101), "message nesting too deep"},
      {"legacy.Settings", Bytes({0x5b, 0x60, 0x01}), "missing end-group tag at offset 3"},
      {"legacy.Settings", Bytes({0x5b, 0x64}), "unexpected end-group tag at offset 1"},
  };
  for (const Case& c : cases) {
    lua.SetString("input", c.bytes);
    std::string type = c.type[0] == 'l' ? std::string("brask.") + c.type : std::string("brask.test.") + c.type;
    std::string error = lua.Error("pb.decode('" + type + "', input)");
    // Searches within the text because Lua puts the chunk position, as in "test:1: ", before the
    // message.
    EXPECT_NE(error.find(std::string("pb.decode: ") + c.message), std::string::npos)
        << c.message << " <- " << error;
  }
  // Right at the limit still decodes, and the state stays usable after the errors.
  lua.SetString("input", NestedInner(100));
  EXPECT_EQ(lua.Error("pb.decode('brask.test.Inner', input)"), "(no error)");
}

TEST_F(PbTest, UnknownAndMismatchedFieldsAreSkipped) {
  std::string bytes;
  bytes += Bytes({0xB8, 0x3E, 0x96, 0x01});                    // 999 varint
  bytes += Bytes({0xB9, 0x3E, 1, 2, 3, 4, 5, 6, 7, 8});        // 999 fixed64
  bytes += Bytes({0xBA, 0x3E, 0x02, 'h', 'i'});                // 999 length-delimited
  // The tag is 999 * 8 + 3 = 7995, the varint BB 3E; the skipper must walk the fields inside up to
  // the matching end tag BC 3E.
  bytes += Bytes({0xBB, 0x3E, 0x08, 0x01, 0xBD, 0x3E, 0, 0, 0, 0, 0xBC, 0x3E});  // 999 group
  bytes += Bytes({0xBD, 0x3E, 9, 9, 9, 9});                    // 999 fixed32
  bytes += Bytes({0x1A, 0x01, 0x00});                          // f_int32 (3) as length-delimited
  bytes += Bytes({0x18, 0x05});                                // f_int32 = 5
  lua.SetString("input", bytes);
  // Without this, proto3 defaults would fill the table and the count of keys below could not show
  // that f_int32 alone was stored.
  ASSERT_EQ(lua.Eval("pb.option('no_default_values')"), "true");
  EXPECT_EQ(lua.Eval("(function() local m = pb.decode('brask.test.AllTypes', input) local n = 0 "
                     "for k in pairs(m) do n = n + 1 end return m.f_int32 .. ' ' .. n end)()"),
            "5 1");
}

TEST_F(PbTest, TruncatedAndCorruptedMessagesNeverCrash) {
  brask::test::AllTypes m;
  m.set_f_string("some text");
  m.set_f_int64(-123456789012345);
  m.mutable_inner()->add_children()->set_name("deep");
  (*m.mutable_m_int_msg())[5].set_id(3);
  m.add_r_int32(1000);
  m.add_r_double(1.25);
  m.set_o_name("o");
  m.set_far_number(9);
  // Damaged bytes may still form a valid message, so success is accepted too; the chunk fails just
  // when an error lacks the "pb.decode: " prefix. The prefixes tried run from empty to one byte
  // short.
  lua.SetString("input", m.SerializeAsString());
  // Every prefix and a fixed set of byte corruptions either decodes or raises a pb.decode error.
  EXPECT_EQ(lua.Error(R"(
    local function try(bytes)
      local ok, err = pcall(pb.decode, 'brask.test.AllTypes', bytes)
      assert(ok or tostring(err):find('pb.decode: ', 1, true), tostring(err))
      return ok
    end
    assert(try(input))
    for i = 0, #input - 1 do try(input:sub(1, i)) end
    math.randomseed(7)
    for round = 1, 3000 do
      local bytes = {input:byte(1, -1)}
      for _ = 1, math.random(1, 3) do bytes[math.random(#bytes)] = math.random(0, 255) end
      try(string.char(table.unpack(bytes)))
    end
  )"),
            "(no error)");
}

}  // namespace
