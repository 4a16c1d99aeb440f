// "pb" decoding of malformed and hostile input: the library's error or its partial result, never
// a crash.
#include <gtest/gtest.h>

#include <cstring>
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

// Known fields that are malformed raise the library's error; what the type does not know is
// skipped, and where it cannot be skipped the message ends with what was read.
TEST_F(PbTest, MalformedInputGivesTheLibrarysResult) {
  struct Case {
    const char* type;
    std::string bytes;
    const char* result;  // the error, or "ok: " and the decoded message's keys
  };
  std::string overlong = Bytes({0x18});
  overlong += std::string(10, '\xff');
  overlong += '\x01';
  std::string deepGroups;
  for (int i = 0; i < 150; ++i) deepGroups += Bytes({0xBB, 0x3E});  // start group 999
  const std::vector<Case> cases = {
      {"AllTypes", Bytes({0x18}), "invalid varint value at offset 2"},
      {"AllTypes", Bytes({0x18, 0xff}), "invalid varint value at offset 2"},
      {"AllTypes", overlong, "invalid varint value at offset 2"},
      {"AllTypes", Bytes({0x72, 0xff}), "invalid bytes length: 0 (at offset 2)"},
      {"AllTypes", Bytes({0x72, 0x05, 'a', 'b'}), "unfinished bytes (len 5 at offset 3)"},
      {"AllTypes", Bytes({0x72, 0xff, 0xff, 0xff, 0xff, 0x0f}), "unfinished bytes (len 4294967295 at offset 7)"},
      {"AllTypes", Bytes({0x4d, 0x01, 0x02}), "invalid fixed32 value at offset 2"},
      {"AllTypes", Bytes({0x51, 0x01}), "invalid fixed64 value at offset 2"},
      {"AllTypes", Bytes({0xA2, 0x01, 0x01, 0xff}), "invalid varint value at offset 4"},
      {"AllTypes", Bytes({0xAA, 0x01, 0x03, 0x01, 0x02}), "unfinished bytes (len 3 at offset 4)"},
      {"AllTypes", Bytes({0x8A, 0x01, 0x02, 0x12, 0x05}), "unfinished bytes (len 5 at offset 6)"},
      {"AllTypes", Bytes({0x1A, 0x01, 0x00}),
       "type mismatch for field 'f_int32' at offset 2, varint expected for type int32, got bytes"},
      {"AllTypes", Bytes({0x0D, 1, 2, 3, 4}),
       "type mismatch for field 'f_double' at offset 2, 64bit expected for type double, got 32bit"},
      {"AllTypes", Bytes({0xF0, 0x01, 0x01}),
       "type mismatch for repeated field 'm_str_int' at offset 3, bytes expected for type message, got varint"},
      {"AllTypes", Bytes({0xC0, 0x01, 0x00}),
       "type mismatch for repeated field 'r_inner' at offset 3, bytes expected for type message, got varint"},
      {"Inner", NestedInner(101), "message nesting too deep at offset"},
      // Unknown or unreadable: the decode ends quietly with what it has.
      {"AllTypes", Bytes({0x18, 0x05, 0xff}), "ok: f_int32"},  // a tag cut short
      {"AllTypes", Bytes({0x18, 0x05, 0x0f, 0x20, 0x01}), "ok: f_int32"},  // wire type 7
      {"AllTypes", Bytes({0x00, 0x18, 0x05}), "ok: f_int32"},  // field number 0: the tag is dropped
      {"AllTypes", Bytes({0x18, 0x05, 0xBA, 0x3E, 0x09, 'x'}), "ok: f_int32"},  // unknown bytes cut short
      {"AllTypes", Bytes({0xBB, 0x3E, 0x08, 0x01}), "ok: "},  // unknown group never closed
      {"AllTypes", Bytes({0xBB, 0x3E, 0xC4, 0x3E, 0x18, 0x05}), "ok: "},  // closed by another group's end
      {"AllTypes", Bytes({0x0C, 0x18, 0x05}), "ok: "},  // a stray end-group tag
      {"AllTypes", deepGroups, "ok: "},
      {"legacy.Settings", Bytes({0x5b, 0x60, 0x01}), "ok: extra"},  // a known group left open
      {"legacy.Settings", Bytes({0x5b, 0x64, 0x08, 0x01}), "ok: extra"},
      {"AllTypes", Bytes({0x8A, 0x01, 0x03, 0x08, 0x01, 0xff, 0x18, 0x05}), "ok: f_int32 inner"},  // ends the inner only
  };
  ASSERT_EQ(lua.Eval("pb.option('no_default_values')"), "true");
  for (const Case& c : cases) {
    lua.SetString("input", c.bytes);
    std::string type = c.type[0] == 'l' ? std::string("brask.") + c.type : std::string("brask.test.") + c.type;
    std::string result = lua.Eval("(function() local ok, m = pcall(pb.decode, '" + type + "', input) "
                                  "if not ok then return m end local keys = {} "
                                  "for k in pairs(m) do keys[#keys + 1] = k end table.sort(keys) "
                                  "return 'ok: ' .. table.concat(keys, ' ') end)()");
    EXPECT_EQ(result.substr(0, std::strlen(c.result)), c.result) << c.type << " " << testing::PrintToString(c.bytes);
  }
  // Right at the limit still decodes, and the state stays usable after the errors.
  lua.SetString("input", NestedInner(100));
  EXPECT_EQ(lua.Error("pb.decode('brask.test.Inner', input)"), "(no error)");
}

TEST_F(PbTest, UnknownFieldsAreSkipped) {
  std::string bytes;
  bytes += Bytes({0xB8, 0x3E, 0x96, 0x01});                    // 999 varint
  bytes += Bytes({0xB9, 0x3E, 1, 2, 3, 4, 5, 6, 7, 8});        // 999 fixed64
  bytes += Bytes({0xBA, 0x3E, 0x02, 'h', 'i'});                // 999 length-delimited
  bytes += Bytes({0xBB, 0x3E, 0x08, 0x01, 0xBD, 0x3E, 0, 0, 0, 0, 0xBC, 0x3E});  // 999 group
  bytes += Bytes({0xBD, 0x3E, 9, 9, 9, 9});                    // 999 fixed32
  bytes += Bytes({0x18, 0x05});                                // f_int32 = 5
  lua.SetString("input", bytes);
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
  lua.SetString("input", m.SerializeAsString());
  // Every prefix and a fixed set of byte corruptions either decodes or raises one of the
  // library's decode errors.
  EXPECT_EQ(lua.Error(R"(
    local known = {'^invalid varint value at offset %d+$', '^invalid bytes length: 0 %(at offset %d+%)$',
                   '^unfinished bytes %(len %d+ at offset %d+%)$', '^invalid fixed32 value at offset %d+$',
                   '^invalid fixed64 value at offset %d+$', '^type mismatch for .* at offset %d+, '}
    local function try(bytes)
      local ok, err = pcall(pb.decode, 'brask.test.AllTypes', bytes)
      if not ok then
        local matched = false
        for _, pattern in ipairs(known) do matched = matched or tostring(err):find(pattern) ~= nil end
        assert(matched, tostring(err))
      end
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
