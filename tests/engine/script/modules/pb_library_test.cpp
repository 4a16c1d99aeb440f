// "pb" against the cases of lua-protobuf's documentation and of its own tests, one table per API
// family: error texts, unknown data, 64-bit values and pb.conv, defaults, schema state,
// extensions, the submodules and the hooks.
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/script/modules/lua_test_state.h"

namespace {

using google::protobuf::FieldDescriptorProto;

// show(v): a value as sorted, comparable text (string keys and values quoted when not plain).
// err(f, ...): the error f raises, or "no error". with(options, f): f's result under the options,
// which are then set back to the module's defaults.
constexpr const char* kHelpers = R"(
  function show(v)
    if type(v) == 'string' then return string.format('%q', v) end
    if type(v) ~= 'table' then return tostring(v) end
    local keys = {}
    for k in pairs(v) do if k ~= '__index' then keys[#keys + 1] = k end end
    table.sort(keys, function(a, b)
      if type(a) == type(b) and type(a) ~= 'boolean' then return a < b end
      return type(a) < type(b)
    end)
    local out = {}
    for _, k in ipairs(keys) do
      local key = type(k) == 'string' and k:match('^[%a_][%w_]*$') and k or '[' .. show(k) .. ']'
      out[#out + 1] = key .. '=' .. show(v[k])
    end
    return '{' .. table.concat(out, ',') .. '}'
  end
  function roundtrip(name, t) return show(pb.decode(name, pb.encode(name, t))) end
  function err(f, ...)
    local ok, e = pcall(f, ...)
    return ok and 'no error' or tostring(e)
  end
  local resets = {'enum_as_name', 'int64_as_number', 'auto_default_values', 'disable_hooks', 'disable_enchooks',
                  'no_encode_default_values', 'no_decode_default_array', 'no_decode_default_message'}
  function with(options, f)
    for _, o in ipairs(options) do assert(pb.option(o)) end
    local ok, r = pcall(f)
    for _, o in ipairs(resets) do pb.option(o) end
    assert(ok, r)
    return r
  end
)";

// A row for ExpectValues or ExpectErrors. Expected is the full text in the first case and a part
// of it in the second.
struct Check {
  const char* expression;
  std::string expected;
};

// Each test gets its own Lua state, since googletest builds a new fixture object per test.
// Options, hooks, cleared types and globals left behind by one test therefore can't reach another,
// but within a test they carry over from row to row.
class PbLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The helpers are global functions, so they outlive the chunk that defines them. They have to
    // be there before any table runs, as nearly all rows use them; a failed ASSERT here skips the
    // test body. `with` resets the options before it passes on an error, so a failing row does not
    // change the options of the rows after it. `show` leaves out the key '__index', which would
    // otherwise turn up in tables that serve as metatables.
    ASSERT_EQ(lua.Error(kHelpers), "(no error)");
    ASSERT_EQ(Load("lib_cases.desc"), "true");
  }

  // Loads one descriptor set from the test directory and returns the result as text, "true" on
  // success. The path goes in as a global, which spares quoting it inside Lua source. It can be
  // called again in a test to bring back cleared types.
  std::string Load(const char* set) {
    lua.SetString("set_path", std::string(BRASK_PB_LIB_SETS) + "/" + set);
    return lua.Eval("pb.loadfile(set_path)");
  }

  void ExpectValues(const std::vector<Check>& checks) {
    // Compares the whole text. Eval keeps just the first result of an expression, so rows that
    // want several collect them in a table or join them.
    for (const Check& c : checks) EXPECT_EQ(lua.Eval(c.expression), c.expected) << c.expression;
  }

  // Each expression is an error text that must hold `expected`.
  void ExpectErrors(const std::vector<Check>& checks) {
    for (const Check& c : checks) {
      // When nothing is raised, `err` gives "no error", which holds none of the expected texts, so
      // a missing error fails the row and is printed with it.
      std::string error = lua.Eval(c.expression);
      EXPECT_NE(error.find(c.expected), std::string::npos) << c.expression << " -> " << error;
    }
  }

  LuaTestState lua;
};

TEST_F(PbLibraryTest, ErrorTexts) {
  // Offsets count from 1 and point at the place where reading stopped. In '\\8\\1' the tag 8 is
  // field 1 as a varint, so the mismatch is found at offset 2, just after the tag. In '\\10\\10'
  // the length 10 is read at offset 2 and its missing data begins at offset 3. The tag 13 is 1 * 8
  // + 5, field 1 as a 32-bit value. For pack and unpack the values stand in field number order, so
  // a number in first place is reported for 'name'.
  ExpectErrors({
      {"err(pb.encode, 'Person', {name = true})", "string expected for field 'name', got boolean"},
      {"err(pb.decode, 'Person', '\\8\\1')",
       "type mismatch for field 'name' at offset 2, bytes expected for type string, got varint"},
      {"err(pb.decode, 'Person', '\\16\\255')", "invalid varint value at offset 2"},
      {"err(pb.decode, 'Person', '\\10\\255')", "invalid bytes length: 0 (at offset 2)"},
      {"err(pb.decode, 'Person', '\\10\\10')", "unfinished bytes (len 10 at offset 3)"},
      {"err(pb.encode, 'Foo', {})", "type 'Foo' does not exists"},
      {"err(pb.decode, 'Foo', '')", "type 'Foo' does not exists"},
      {"err(pb.decode, 'TestEnum', '\\8\\255')", "invalid varint value at offset 2"},
      {"err(pb.encode, 'TestEnum', {color = true})", "number/string expected at field 'color', got boolean"},
      {"err(pb.encode, 'TestEnum', {color = 'foo'})", "can not encode unknown enum 'foo' at field 'color'"},
      {"err(pb.encode, 'TestPacked', {packs = true})", "table expected at field 'packs', got boolean"},
      {"err(pb.encode, 'TestMap', {map = {one = 1, [1] = 1}})", "string expected for field 'key', got number"},
      {"err(pb.decode, 'TestMap', pb.encode('TestNum', {f = 123}))",
       "type mismatch for repeated field 'map' at offset 2, bytes expected for type message, got varint"},
      {"err(pb.pack, 'Person', nil, 'abc')", "number expected for field 'age', got string"},
      {"err(function() local b = pb.pack('Person', 100, 'abc') return b end)",
       "bad argument #2 to 'pack' (string expected for field 'name', got number)"},
      {"err(pb.unpack, 'Person', '\\13\\1')",
       "type mismatch for field 'name' at offset 2, bytes expected for type string, got 32bit"},
      {"err(pb.hook, '-invalid-type-')", "type not found"},
      {"err(pb.encode_hook, '-invalid-type-')", "type not found"},
      {"err(pb.defaults, '-invalid-type-')", "type not found"},
      {"err(pb.hook, 'Phone', true)", "function expected, got boolean"},
      {"err(pb.unsafe.decode, '', true, 1)", "userdata expected, got boolean"},
      {"err(pb.unsafe.slice, true, 1)", "userdata expected, got boolean"},
      {"err(function() local s, n = pb.unsafe.touserdata(io.stdin, 0) return pb.unsafe.slice(s, n) end)",
       "userdata expected, got userdata"},
  });
}

// Data the type does not know is skipped; what cannot be skipped ends the decode.
TEST_F(PbLibraryTest, UnknownData) {
  // Tags of fields that Person lacks, many of them cut short. 0x71 is field 14 as a 64-bit value
  // without its data, and 0x75 is field 14 as a 32-bit one, once bare and once complete. 0x33
  // opens a group for field 6, which is closed properly by 0x34, by the end tag 0x44 of another
  // field, or not at all. None of these raises an error and the result is an empty table, unlike
  // broken data in a known field, which ErrorTexts covers.
  const char* const ignored[] = {
      "\\240\\255\\255\\255\\255\\255\\255\\255\\255\\1\\1", "\\240\\255\\255\\255\\255\\255\\255\\255\\255\\255",
      "\\240\\255\\255\\255\\255", "\\242\\255\\255\\255\\255\\1\\255", "\\x71", "\\x33\\1\\2\\3\\4\\x34",
      "\\x33\\1\\2\\3\\4\\x44", "\\x33\\1\\2\\3\\4", "\\x75", "\\x75\\1\\1\\1\\1",
  };
  for (const char* bytes : ignored) {
    EXPECT_EQ(lua.Eval(std::string("show(pb.decode('Person', '") + bytes + "'))"), "{}") << bytes;
  }
  // The first entry has 4 bytes: the tag 3, which is field 0, then 10 1 1, a key of length 1
  // holding the byte 1. No value follows, so the value is 0. An empty entry reads as the key ""
  // with a zero value, or with an empty message in msg_map, whose tag is 26 = 3 * 8 + 2.
  ExpectValues({
      // A map entry's field number 0 drops its tag; the rest of the entry still reads.
      {"show(pb.decode('TestMap', '\\10\\4\\3\\10\\1\\1'))", R"({map={["\1"]=0},msg_map={},packed_map={}})"},
      {"show(pb.decode('TestMap', '\\10\\0'))", R"({map={[""]=0},msg_map={},packed_map={}})"},
      {"show(pb.decode('TestMap', '\\26\\0'))", R"({map={},msg_map={[""]={}},packed_map={}})"},
      // Packed and unpacked input of one repeated field read the same.
      {"show(pb.decode('Message3', pb.encode('Message2', {v1 = {1, 2, 3}})))", "{v1={[1]=1,[2]=2,[3]=3}}"},
      {"show(pb.decode('Message2', pb.encode('Message3', {v1 = {1, 2, 3}})))", "{v1={[1]=1,[2]=2,[3]=3}}"},
  });
}

TEST_F(PbLibraryTest, Int64TextsAndConv) {
  // The 32-bit conversions keep the low 32 bits: 0x12300000123 becomes 0x123 = 291, and
  // 0x123FFFFFFFE becomes -2. Under int64_as_string the -1 from encode_int32 is shown as an
  // unsigned 64-bit text. Zigzag turns n into 2n, and a negative n into -2n - 1, so 123 gives 246
  // and -123 gives 245. Minus signs in a text cancel in pairs, so '---1' is -1 and encodes as 1.
  ExpectValues({
      {"with({'int64_as_string'}, function() return roundtrip('.TestUint64', "
       "{r64 = {1231234123, '#45645674567', '#18446744073709551615'}}) end)",
       R"({r64={[1]=1231234123,[2]="#45645674567",[3]="#18446744073709551615"}})"},
      {"with({'int64_as_string', 'enum_as_value'}, function() "
       "return roundtrip('TestEnum', {color = '#18446744073709551615'}) end)",
       R"({color="#18446744073709551615"})"},
      {"roundtrip('TestEnum', {color = 123})", "{color=123}"},
      {"with({'enum_as_value'}, function() return roundtrip('TestEnum', {color = 'Red'}) end)", "{color=0}"},
      {"pb.conv.encode_uint32(-1)", "4294967295"},
      {"pb.conv.decode_uint32(0xFFFFFFFF)", "4294967295"},
      {"with({'int64_as_string'}, function() return pb.conv.encode_int32(-1) end)", "#18446744073709551615"},
      {"pb.conv.encode_int32(0x12300000123)", "291"},
      {"pb.conv.encode_int32(0xFFFFFFFF)", "-1"},
      {"pb.conv.encode_int32(0x123FFFFFFFE)", "-2"},
      {"pb.conv.decode_int32(0x123FFFFFFFF)", "-1"},
      {"pb.conv.decode_int32(pb.conv.encode_int32(-1))", "-1"},
      {"(function() local t = {} for _, v in ipairs({0, -1, 1, -2, 2, -3, -123, 123}) do "
       "t[#t + 1] = pb.conv.encode_sint32(v) end return table.concat(t, ' ') end)()",
       "0 1 2 3 4 5 245 246"},
      {"pb.conv.encode_sint64(-123) .. ' ' .. pb.conv.encode_sint64(123)", "245 246"},
      {"(function() local t = {} for _, v in ipairs({0, 1, 2, 3, 4, 5, 245, 246}) do "
       "t[#t + 1] = pb.conv.decode_sint32(v) end return table.concat(t, ' ') end)()",
       "0 -1 1 -2 2 -3 -123 123"},
      {"pb.conv.decode_sint32(0xFFFFFFFF) .. ' ' .. pb.conv.decode_sint32(0xFFFFFFFE)", "-2147483648 2147483647"},
      {"pb.conv.decode_sint64(0xFFFFFFFF) .. ' ' .. pb.conv.decode_sint64(0xFFFFFFFE)", "-2147483648 2147483647"},
      {"pb.conv.decode_float(pb.conv.encode_float(123.125))", "123.125"},
      {"pb.conv.decode_double(pb.conv.encode_double(123.125))", "123.125"},
      {"with({'int64_as_string'}, function() "
       "return pb.conv.decode_sint64(pb.conv.encode_sint64('#1311768467294899695')) end)",
       "#1311768467294899695"},
      {"with({'int64_as_hexstring'}, function() "
       "return pb.conv.decode_sint64(pb.conv.encode_sint64('#0x1234567890ABCDEF')) end)",
       "#0x1234567890ABCDEF"},
      {"pb.conv.decode_sint64(pb.conv.encode_sint64('#0x1234567890ABCDEF')) == 0x1234567890ABCDEF", "true"},
      {"pb.conv.encode_sint32('---1')", "1"},
  });
  // A value of the wrong type and a text that is not a number give different messages.
  ExpectErrors({
      {"err(pb.conv.encode_sint64, true)", "number/string expected, got boolean"},
      {"err(pb.conv.encode_sint64, '@xyz')", "integer format error: '@xyz'"},
  });
}

TEST_F(PbLibraryTest, Defaults) {
  // The first row reads the color default as a number, and the second clears the table before
  // asking again and gets the name. Where the metatable is used, rawget shows that the decoded
  // table itself stays without the field. Filling in nested messages ends at the third level for
  // TestNest3. The row with no_default_values and encode_default_values proves that the 0 was
  // really sent, since decoding adds nothing. An empty list leaves nothing on the wire, but an
  // empty message inside a list is kept as 0A 00.
  ExpectValues({
      // proto2: the declared defaults only.
      {"with({'enum_as_value'}, function() return show(pb.defaults('TestDefault')) end)",
       R"({bool1=false,color=0,defaulted_bool=true,defaulted_int=777,defaulted_num=0.125,defaulted_str="foo",)"
       R"(defaulted_uint=666})"},
      {"(function() pb.defaults('TestDefault', 'clear') return show(pb.defaults('TestDefault')) end)()",
       R"({bool1=false,color="RED",defaulted_bool=true,defaulted_int=777,defaulted_num=0.125,)"
       R"(defaulted_str="foo",defaulted_uint=666})"},
      {"show(pb.decode('TestDefault', ''))", "{}"},  // auto: proto2 gets none
      {"with({'use_default_values'}, function() return show(pb.decode('TestDefault', '')) end)",
       R"({array={},bool1=false,color="RED",defaulted_bool=true,defaulted_int=777,defaulted_num=0.125,)"
       R"(defaulted_str="foo",defaulted_uint=666})"},
      {"roundtrip('TestDefault', {foo = 1})", "{foo=1}"},
      // proto3: every singular scalar's zero value.
      {"show(pb.defaults('TestDefault3'))",
       R"({color="RED3",defaulted_bool=false,defaulted_int=0,defaulted_num=0.0,defaulted_str="",foo=0})"},
      {"with({'use_default_metatable'}, function() local dt = pb.decode('TestDefault3', '') "
       "return tostring(getmetatable(dt) == pb.defaults('TestDefault3')) .. ' ' .. dt.defaulted_int .. ' ' .. "
       "tostring(rawget(dt, 'defaulted_int')) .. ' ' .. show(dt.array) end)",
       "true 0 nil {}"},
      {"with({'use_default_values'}, function() return show(pb.decode('TestDefault3', '')) end)",
       R"({array={},color="RED3",defaulted_bool=false,defaulted_int=0,defaulted_num=0.0,defaulted_str="",foo=0})"},
      {"with({'decode_default_message'}, function() return show(pb.decode('TestNest3', '')) end)",
       "{nest={nest={nest={}}}}"},
      {"with({'no_default_values', 'decode_default_array'}, function() "
       "return show(pb.decode('TestDefault3', '')) end)",
       "{array={}}"},
      {"with({'no_default_values', 'encode_default_values'}, function() "
       "return roundtrip('TestDefault3', {defaulted_int = 0, defaulted_bool = true}) end)",
       "{defaulted_bool=true,defaulted_int=0}"},
      {"with({'use_default_values'}, function() return roundtrip('MessageB', {messageValue = {{intValue = 0}}}) end)",
       "{messageValue={[1]={intValue=0}}}"},
      {"roundtrip('TestPacked', {packs = {}})", "{}"},
      {"roundtrip('TestMap', {map = {}, packed_map = {}, msg_map = {}})", "{map={},msg_map={},packed_map={}}"},
      {"pb.tohex(pb.encode('MessageB', {messageValue = {{}}}))", "0A 00"},
      {"pb.tohex(pb.encode('MessageB', {messageValue = {{intValue = 1}}}))", "0A 02 08 01"},
  });
}

// Defaults the library cannot use ("foo" for a bool, a name the enum lacks) leave the field out.
TEST_F(PbLibraryTest, UnusableDefaultsLeaveTheFieldOut) {
  google::protobuf::FileDescriptorSet set;
  auto* file = set.add_file();
  file->set_name("unusable.proto");
  auto* m = file->add_message_type();
  m->set_name("Unusable");
  // Adds a field with the given default text and returns it, so that the enum fields can get their
  // type name afterwards.
  auto add = [&](const char* name, int number, FieldDescriptorProto::Type type, const char* value) {
    auto* f = m->add_field();
    f->set_name(name);
    f->set_number(number);
    f->set_label(FieldDescriptorProto::LABEL_OPTIONAL);
    f->set_type(type);
    f->set_default_value(value);
    return f;
  };
  add("bool1", 1, FieldDescriptorProto::TYPE_BOOL, "false");
  add("bool2", 2, FieldDescriptorProto::TYPE_BOOL, "foo");
  add("num", 3, FieldDescriptorProto::TYPE_INT32, "12x");
  // The enum comes from lib_cases.desc, which SetUp has loaded. It has the names Red, Green and
  // Blue, so PURPLE can't be used as a default and Blue below can.
  add("color", 4, FieldDescriptorProto::TYPE_ENUM, "PURPLE")->set_type_name(".Color");
  add("shade", 5, FieldDescriptorProto::TYPE_ENUM, "Blue")->set_type_name(".Color");
  lua.SetString("unusable", set.SerializeAsString());
  ASSERT_EQ(lua.Eval("pb.load(unusable)"), "true");
  // Of the five defaults two survive: false for bool1 and Blue for shade. "foo" is no bool and
  // "12x" is not a number as a whole, and neither falls back to a zero value. The set names no
  // syntax, which makes it proto2, so decoding with defaults switched on adds nothing else.
  ExpectValues({
      {"show(pb.defaults('Unusable'))", R"({bool1=false,shade="Blue"})"},
      {"with({'use_default_values'}, function() return show(pb.decode('Unusable', '')) end)",
       R"({bool1=false,shade="Blue"})"},
      {"select(4, pb.field('Unusable', 'bool2'))", "nil"},
  });
}

TEST_F(PbLibraryTest, SchemaState) {
  // The results of pb.field have gaps where a value is nil, such as number 4 for a missing
  // default, and `show` walks the table with pairs so that the entries after a gap still appear.
  // For a oneof member the name and index of the oneof follow. In TestAlias the names ONE and
  // FIRST share a number, so ONE comes back as FIRST, and 23, which has no name, stays a number.
  // Decoding a oneof also sets its own name to the member that was present.
  ExpectValues({
      {"table.concat({pb.type('Person')}, ' ')", ".Person Person message"},
      {"pb.type('-not-exists-')", "nil"},
      {"pb.types()(nil, 'not-exists')", "nil"},
      {"(function() for name, base in pb.types() do if base == 'Depend1Msg' then return name end end end)()",
       ".Depend1Msg"},
      {"(function() local t = {} for name in pb.fields('Person') do t[#t + 1] = name end "
       "return table.concat(t, ' ') end)()",
       "name age address contacts"},
      {"(function() local t = {} for name, number in pb.fields('Color') do t[#t + 1] = name .. '=' .. number end "
       "return table.concat(t, ' ') end)()",
       "Red=0 Green=1 Blue=2"},
      {"show({pb.field('TestEnum', 'color')})", R"({[1]="color",[2]=1,[3]=".Color",[5]="optional"})"},
      {"show({pb.field('TestOneof', 'name')})",
       R"({[1]="name",[2]=4,[3]="string",[5]="optional",[6]="test_oneof",[7]=0})"},
      {"pb.enum('Color', 0) .. ' ' .. pb.enum('Color', 'Green')", "Red 1"},
      {"roundtrip('TestAlias', {aliased_enumf = {'ZERO', 'FIRST', 'TWO', 23, 'ONE'}})",
       R"({aliased_enumf={[1]="ZERO",[2]="FIRST",[3]="TWO",[4]=23,[5]="FIRST"}})"},
      {"roundtrip('TestOneof', {name = 'foo'})", R"({name="foo",test_oneof="name"})"},
      {"roundtrip('TestOneof', {value = 0})", R"({test_oneof="value",value=0})"},
  });
  // pb.clear: types that hold a cleared type lose those fields until it is loaded again.
  ExpectValues({
      {"roundtrip('Depend2Msg', {dep1 = {id = 1, name = 'foo'}, other = 2})", R"({dep1={id=1,name="foo"},other=2})"},
      {"(function() chunk = pb.encode('Depend2Msg', {dep1 = {id = 1, name = 'foo'}, other = 2}) "
       "pb.clear('Depend1Msg') return show(pb.decode('Depend2Msg', chunk)) end)()",
       "{other=2}"},
      {"roundtrip('Depend2Msg', {dep1 = {id = 1, name = 'foo'}, other = 2})", "{other=2}"},
      {"pb.type('Depend1Msg')", "nil"},
  });
  // Brings Depend1Msg back after the rows above cleared it. Those rows work in order: the full
  // round trip comes first, then the clear, and encoding without the type leaves dep1 out as well.
  ASSERT_EQ(Load("lib_cases.desc"), "true");
  // The global `chunk` was encoded before the type was cleared, so its bytes still hold dep1 and
  // the same bytes read in full again. Order matters for the rows below too: the field 'name' is
  // removed first, the round trip then drops it and keeps value, and only after that is the whole
  // of TestOneof cleared.
  ExpectValues({
      {"show(pb.decode('Depend2Msg', chunk))", R"({dep1={id=1,name="foo"},other=2})"},
      // One field: a oneof member here.
      {"(function() pb.clear('TestOneof', 'name') return tostring((pb.field('TestOneof', 'name'))) .. ' ' .. "
       "pb.type('TestOneof') end)()",
       "nil .TestOneof"},
      {"roundtrip('TestOneof', {name = 'x', value = 1})", R"({test_oneof="value",value=1})"},
      {"(function() pb.clear('TestOneof') return tostring((pb.type('TestOneof'))) end)()", "nil"},
      {"(function() pb.clear('TestPacked') for _, base in pb.types() do "
       "if base == 'TestPacked' then return 'found' end end return 'gone' end)()",
       "gone"},
      {"pb.clear('not-exists')", "nil"},
  });
}

// An extension loaded before the type it extends applies once that type is loaded.
TEST_F(PbLibraryTest, Extensions) {
  // The set with the extensions has to be loaded first, as this order is the case under test.
  ASSERT_EQ(Load("lib_extend.desc"), "true");
  ASSERT_EQ(Load("lib_extend_base.desc"), "true");
  // The tag of ext_name is 100 * 8 + 2 = 802, which as a varint is A2 06. It is followed by the
  // length 01 and the letter 61.
  ExpectValues({
      {"roundtrip('NestExtend', {ext_name = 'foo', id = 10})", R"({ext_name="foo",id=10})"},
      {"roundtrip('Extendable', {ext_name = 'foo', id = 10})", R"({ext_name="foo",id=10})"},
      {"pb.tohex(pb.encode('NestExtend', {ext_name = 'a'}))", "A2 06 01 61"},
      {"pb.field('NestExtend', 100)", "ext_name"},
  });
}

TEST_F(PbLibraryTest, Buffer) {
  // A format letter, the Lua source of the value to pack, and the bytes it must add. The tail is a
  // negative start for tohex, so -4 shows the last four bytes.
  struct Packed {
    const char* format;
    const char* value;
    int tail;
    const char* hex;
  };
  // The letters differ in how they take 4294967295. As 'i' it is the 32-bit value -1, extended to
  // 64 bits and so ten bytes long; as 'j' the same -1 becomes 1 in zigzag form; as 'u' it stays
  // unsigned and takes five bytes. The largest signed 64-bit value has 63 bits and fits nine
  // varint bytes of 7 bits each, but its zigzag form needs all 64 bits and a tenth byte.
  const Packed packed[] = {
      {"b", "true", -1, "01"},
      {"f", "0.125", -4, "00 00 00 3E"},
      {"F", "0.125", -8, "00 00 00 00 00 00 C0 3F"},
      {"i", "4294967295", -10, "FF FF FF FF FF FF FF FF FF 01"},
      {"j", "4294967295", -1, "01"},
      {"u", "4294967295", -5, "FF FF FF FF 0F"},
      {"x", "4294967295", -4, "FF FF FF FF"},
      {"y", "4294967295", -4, "FF FF FF FF"},
      {"I", "9223372036854775807", -9, "FF FF FF FF FF FF FF FF 7F"},
      {"J", "9223372036854775807", -10, "FE FF FF FF FF FF FF FF FF 01"},
      {"U", "'#9223372036854775807'", -9, "FF FF FF FF FF FF FF FF 7F"},
      {"X", "9223372036854775807", -8, "FF FF FF FF FF FF FF 7F"},
      {"Y", "'#9223372036854775807'", -8, "FF FF FF FF FF FF FF 7F"},
      {"d", "4294967295", -4, "FF FF FF FF"},
      {"q", "'#9223372036854775807'", -8, "FF FF FF FF FF FF FF 7F"},
      {"s", "'foo'", -4, "03 66 6F 6F"},
      {"t", "'a'", -2, "01 61"},
      {"v", "300", -2, "AC 02"},
  };
  // One global buffer takes the values of the whole table and is never emptied in between. This is
  // why each row looks just at the tail, which must be as long as its own bytes.
  ASSERT_EQ(lua.Error("b = pb.buffer.new()"), "(no error)");
  for (const Packed& p : packed) {
    std::string expression = std::string("b:pack('") + p.format + "', " + p.value + "):tohex(" + std::to_string(p.tail) + ")";
    EXPECT_EQ(lua.Eval(expression), p.hex) << expression;
  }
  // Nested brackets add a length each: 03 01 02 03 inside gives 04 in front of it. The result
  // "303" is the length before delete, after it, and after packing again, so a deleted buffer can
  // be used once more. The two texts of 1025 bytes check that earlier content is kept while the
  // buffer grows to 2050. For '#' the length is noted before the encode, and the size of what was
  // added since then, 2 bytes, goes in front of it.
  ExpectValues({
      {"pb.buffer.pack('vvv', 1, 2, 3) == '\\1\\2\\3'", "true"},
      {"pb.buffer.tohex(pb.buffer.pack('d', 4294967295))", "FF FF FF FF"},
      {"pb.buffer.pack('cc', 'foo', 'bar')", "foobar"},
      {"pb.buffer():pack('vvv', 1, 2, 3):result() == '\\1\\2\\3'", "true"},
      {"pb.buffer('foo', 'bar'):result() .. pb.buffer.new('foo', 'bar'):result()", "foobarfoobar"},
      {"pb.fromhex('01 23 456789ABCDEF') == '\\1\\35\\69\\103\\137\\171\\205\\239'", "true"},
      {"#b:reset() .. ' ' .. tostring(tostring(b):match('pb.Buffer') ~= nil)", "0 true"},
      {"(function() local c = pb.buffer.new('foo') local n = #c c:delete() local m = #c c:pack('vvv', 1, 2, 3) "
       "return n .. m .. #c end)()",
       "303"},
      {"(function() local c = pb.buffer.new() return c:pack('(vvv)', 1, 2, 3):tohex(-4) .. ' | ' .. "
       "c:pack('((vvv))', 1, 2, 3):tohex(-5) end)()",
       "03 01 02 03 | 04 03 01 02 03"},
      {"(function() local c = pb.buffer.new() c:pack('c', ('a'):rep(1025)) c:pack('c', ('b'):rep(1025)) "
       "local ok = c:result() == ('a'):rep(1025) .. ('b'):rep(1025) local n = #c c:reset('foo', 'bar') "
       "return tostring(ok) .. ' ' .. n .. ' ' .. #c end)()",
       "true 2050 6"},
      {"(function() local c = pb.buffer.new() local len = #c assert(pb.encode('TestNum', {f = 1}, c) == c) "
       "c:pack('#', len) return c:tohex() end)()",
       "02 08 01"},
      {"pb.buffer.new():pack('i', -1):tohex()", "FF FF FF FF FF FF FF FF FF 01"},
      {"(function() local c = pb.buffer.new() pb.pack('Person', c, 'x', 1) return c:tohex() end)()",
       "0A 01 78 10 01"},
  });
  // 1e308 is a number, but it has no integer form, so it fails in the same way as a text. The '#'
  // row gives a position beyond the end of an empty buffer.
  ExpectErrors({
      {"err(pb.buffer.pack, '(')", "unmatch '(' in format"},
      {"err(pb.buffer.pack, ')')", "unexpected ')' in format"},
      {"err(pb.buffer.pack, 'i', 'foo')", "number expected for type 'int32', got string"},
      {"err(pb.buffer.pack, 'i', true)", "number expected for type 'int32', got boolean"},
      {"err(pb.buffer.pack, '!')", "invalid formater: '!'"},
      {"err(pb.buffer.pack, 'v', 'foo')", "integer format error: 'foo'"},
      {"err(pb.buffer.pack, 'v', 1e308)", "integer format error"},
      {"err(function() pb.buffer.new():pack('#', 10) end)", "encode bytes fail"},
  });
}

TEST_F(PbLibraryTest, Slice) {
  // level(-1) gives the position, start and end of the current level. On '\3\1\2\3' enter reads
  // the length 3 and yields 2, 2, 4, while the outer level already stands at 5, behind the nested
  // bytes. Reading at the end of a level gives nil and no error. After leave, '+s' with -4 moves
  // from 5 back to 1 and reads the text whole. Entering the range 1 to 4 again and again adds a
  // level each time. Leaving the outermost level changes nothing and reports level 1.
  EXPECT_EQ(lua.Error(R"(
    local function eq(a, b) assert(show(a) == show(b), show(a) .. ' ~= ' .. show(b)) end
    local s = pb.slice.new('\3\1\2\3')
    eq(#s, 4)
    eq(s:level(), 1)
    eq(s:level(1), 1)
    eq(s:level(2), nil)
    eq({s:level(-1)}, {1, 1, 4})
    eq(s:enter() == s, true)
    eq(s:level(), 2)
    eq({s:level(-1)}, {2, 2, 4})
    eq({s:level(1)}, {5, 1, 4})
    eq({s:unpack('vvv')}, {1, 2, 3})
    eq(s:unpack('v'), nil)
    eq(s:leave() == s, true)
    eq(s:unpack('+s', -4), '\1\2\3')
    s = pb.slice('\3\1\2\3')
    for i = 2, 20 do s:enter(1, 4) eq(s:level(), i) end
    eq(s:tohex(), '03 01 02 03')
    eq(s:result(-3), '\1\2\3')
    eq(#s, 4)
    eq(#s:reset(), 0)
    eq(#s:reset('foo'), 3)
    eq({pb.slice.unpack('\255\1', 'v@')}, {255, 3})
    eq({pb.slice.unpack('\1', 'v*v', 1)}, {1, 1})
    eq({pb.slice.unpack('\1\2\3', 'vvv')}, {1, 2, 3})
    eq(pb.slice.unpack('\255\255\255\255', 'd'), 4294967295)
    eq(pb.slice.unpack('\255\255\255\255\255\255\255\127', 'q'), 9223372036854775807)
    eq(with({'int64_as_string'}, function() return pb.slice.unpack('\255\255\255\255\255\255\255\127', 'q') end),
       '#9223372036854775807')
    eq(pb.slice.unpack('\3foo', 's'), 'foo')
    eq(pb.slice.unpack('\3foo', 't'), 'foo')
    eq({pb.slice.unpack('foobar', 'cc', 3, 3)}, {'foo', 'bar'})
    eq(pb.slice.unpack('\255\255\255\127\255', 'v'), 0xFFFFFFF)
    eq(pb.slice.unpack(pb.buffer('\7'), 'v'), 7)
    s:reset('\1\2\3')
    eq({s:leave()}, {s, 1})
    eq({s:level(-1)}, {1, 1, 3})
    assert(tostring(s):match('pb.Slice'))
  )"),
            "(no error)");
  // Input that is too short must raise an error here, in contrast to a slice with nothing left,
  // which gives nil. Ten bytes of 255 are refused although the data is long enough, because a
  // varint has at most ten bytes and the last of these still announces another. In the final row
  // the slice has two levels, so leaving three is refused.
  ExpectErrors({
      {"err(pb.slice.unpack, '\\1', '!')", "invalid formater: '!'"},
      {"err(pb.slice.unpack, ('\\255'):rep(10), 'v')", "invalid varint value at offset 1"},
      {"err(pb.slice.unpack, '\\255\\255\\255', 'v')", "invalid varint value at offset 1"},
      {"err(pb.slice.unpack, '\\3\\1\\2', 's')", "invalid bytes value at offset 1"},
      {"err(pb.slice.unpack, '\\1\\2\\3', 'd')", "invalid fixed32 value at offset 1"},
      {"err(pb.slice.unpack, '\\1\\2\\3', 'q')", "invalid fixed64 value at offset 1"},
      {"err(pb.slice.unpack, '\\3\\1\\2', 'c', 5)", "invalid sub string at offset 1"},
      {"err(pb.slice.unpack, '\\255\\255\\255', 'i')", "invalid varint value at offset 1"},
      {"err(pb.slice.unpack, '\\255\\255\\255', 'x')", "invalid fixed32 value at offset 1"},
      {"err(pb.slice.unpack, '\\255\\255\\255', 'X')", "invalid fixed64 value at offset 1"},
      {"err(pb.slice.unpack, true, 'v')", "string/buffer/slice expected, got boolean"},
      {"err(function() pb.slice('\\1'):enter() end)", "bytes wireformat expected at offset 1"},
      {"err(function() local s = pb.slice.new('\\1\\2\\3') s:enter() s:leave(3) end)", "level (3) exceed max level 2"},
  });
}

TEST_F(PbLibraryTest, TypefmtUnsafeAndPackUnpack) {
  // typefmt works in both directions: a letter gives the type's name, and a type or wire type name
  // gives the letter, with '!' for a name it has no format for. The name of a message type counts
  // as "message". In the walk '@v' returns the position and then the tag, and tag // 8 is the
  // field number: 10 gives 1 for name and 16 gives 2 for age. The letter found for the field's
  // type then reads its value.
  ExpectValues({
      {"(function() local t = {} for c in ('FfIUiXxbtgSsuvyYjJ'):gmatch('.') do t[#t + 1] = pb.typefmt(c) end "
       "return table.concat(t, ' ') end)()",
       "double float int64 uint64 int32 fixed64 fixed32 bool string group message bytes uint32 enum sfixed32 "
       "sfixed64 sint32 sint64"},
      {"(function() local t = {} for _, n in ipairs({'varint', '64bit', 'bytes', 'gstart', 'gend', '32bit', "
       "'double', 'string', 'group', 'enum', 'sint64', 'whatever'}) do t[#t + 1] = pb.typefmt(n) end "
       "return table.concat(t) end)()",
       "vqs!!dFtgvJ!"},
      {"pb.typefmt(select(3, pb.field('Person', 'contacts')))", "message"},
      // The typefmt walk of the library's documentation: fields read back with the slice.
      {"(function() local s = pb.slice.new(pb.encode('Person', {name = 'ilse', age = 18})) local t = {} "
       "while #s > 0 do local _, tag = s:unpack('@v') local name, _, kind = pb.field('Person', tag // 8) "
       "t[#t + 1] = name .. '=' .. tostring(s:unpack(pb.typefmt(kind))) end return table.concat(t, ' ') end)()",
       "name=ilse age=18"},
      {"(function() local s, n = pb.unsafe.touserdata('') return type(s) .. ' ' .. n .. ' ' .. "
       "show(pb.unsafe.decode('TestEmpty', s, n)) .. ' ' .. show(pb.decode('TestEmpty', pb.unsafe.slice(s, n))) end)()",
       "userdata 0 {} {}"},
      {"tostring(pb.unsafe.use('global')) .. tostring(pb.unsafe.use('local'))", "truetrue"},
      // pack gives the fields in number order; unpack takes the type first, as the library does.
      {"table.concat({pb.unpack('Person', pb.pack('Person', 'ilse', 18, 'earth'))}, ' ', 1, 3)", "ilse 18 earth"},
      {"table.concat({pb.unpack(pb.pack('Person', 'ilse', 18), 'Person', 'age', 'name')}, ' ')", "18 ilse"},
      {"show(pb.unpack('Person', pb.slice.new(pb.pack('Person', nil, 18)), 'age'))", "18"},
  });
}

// Decode hooks run from the inside out, since a message is complete only after its fields, and
// encode hooks from the outside in, since the outer hook supplies what is encoded next. The two
// expected texts pin this order: Type, Phone, Person when decoding, and Person, Phone, Type when
// encoding.
TEST_F(PbLibraryTest, Hooks) {
  // A hook that returns nothing can still change the table it was given, as Person's does, and a
  // returned value replaces the original, as when Type turns a name into a table. The encode hooks
  // make use of this: 'alice|zzz|12312341234' is split into a Phone table, then 'zzz', being lower
  // case, becomes HOME, and 'Grr' becomes WORK. `make` also checks that setting a hook returns the
  // one before it. The hooks are removed or replaced between the parts, because they stay
  // registered in the state.
  EXPECT_EQ(lua.Error(R"(
    pb.option('enable_hooks')
    assert(pb.hook('Phone') == nil)
    local s = {}
    -- set(name, f) gives the hook it replaces, set(name) the current one.
    local function make(set, name, func)
      local fetch = set(name)
      local function helper(t) return func(name, t) end
      assert(set(name, helper) == fetch)
      assert(set(name) == helper)
    end
    local function make_hook(name, func) make(pb.hook, name, func) end
    local function make_encode_hook(name, func) make(pb.encode_hook, name, func) end
    make_hook('Person', function(name, t) s[#s + 1] = ('(%s|%s)'):format(name, t.name) t.hooked = true end)
    make_hook('Phone', function(name, t)
      s[#s + 1] = ('(%s|%s|%s)'):format(name, t.name, t.phonenumber) t.hooked = true return t end)
    make_hook('Type', function(name, t) s[#s + 1] = ('(%s|%s)'):format(name, t) return {type = name, value = t} end)
    local data = {name = 'ilse', age = 18, contacts = {
      {name = 'alice', type = 'HOME', phonenumber = 12312341234},
      {name = 'bob', type = 'WORK', phonenumber = 45645674567}}}
    local res = pb.decode('Person', pb.encode('Person', data))
    s = table.concat(s)
    assert(s == '(Type|HOME)(Phone|alice|12312341234)(Type|WORK)(Phone|bob|45645674567)(Person|ilse)', s)
    assert(res.hooked and res.contacts[1].hooked and res.contacts[2].hooked)
    assert(type(res.contacts[1].type) == 'table' and res.contacts[2].type.value == 'WORK')
    for _, name in ipairs({'Person', 'Phone', 'Type'}) do pb.hook(name, nil) end
    pb.option('disable_hooks')

    pb.option('enable_enchooks')
    s = {}
    make_encode_hook('Person', function(name, t) s[#s + 1] = ('(%s|%s)'):format(name, t.name) return t end)
    make_encode_hook('Phone', function(name, ph)
      local ph_name, ty, num = ph:match('(%w+)|(%w+)|(%d+)')
      local t = {name = ph_name, type = ty, phonenumber = tonumber(num)}
      s[#s + 1] = ('(%s|%s|%s)'):format(name, t.name, t.phonenumber)
      return t
    end)
    make_encode_hook('Type', function(name, v)
      local t = v:lower() == v and 'HOME' or 'WORK'
      s[#s + 1] = ('(%s|(%s)%s)'):format(name, v, t)
      return t
    end)
    local back = pb.decode('Person', pb.encode('Person', {name = 'ilse', age = 18,
      contacts = {'alice|zzz|12312341234', 'bob|Grr|45645674567'}}))
    s = table.concat(s)
    assert(s == '(Person|ilse)(Phone|alice|12312341234)(Type|(zzz)HOME)(Phone|bob|45645674567)(Type|(Grr)WORK)', s)
    assert(back.contacts[2].type == 'WORK' and back.contacts[1].phonenumber == 12312341234)
    pb.encode_hook('Type', nil)

    -- pack and unpack hook the messages inside the fields, not the one the fields make up.
    pb.option('enable_hooks')
    local calls = {}
    pb.encode_hook('Person', function() calls[#calls + 1] = 'encode Person' end)
    pb.encode_hook('Phone', function() calls[#calls + 1] = 'encode Phone' end)
    pb.hook('Person', function() calls[#calls + 1] = 'decode Person' end)
    pb.hook('Phone', function() calls[#calls + 1] = 'decode Phone' end)
    local name, age, address, contacts = pb.unpack('Person', pb.pack('Person', nil, 18, nil, {{name = 'alice'}}))
    assert(table.concat(calls, ', ') == 'encode Phone, decode Phone', table.concat(calls, ', '))
    assert(age == 18 and contacts[1].name == 'alice')
    pb.option('disable_hooks')
    pb.option('disable_enchooks')
  )"),
            "(no error)");
}

}  // namespace
