// "pb" as scripts written for the published lua-protobuf library use it: defaults, oneof names,
// 64-bit texts, hooks, states, the low-level submodules, descriptor sets written the way the
// pure-Lua compiler writes them, and schema changes while a decode runs.
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules_test_all.pb.h"
#include "tests/engine/script/modules/pb_test_state.h"

namespace {

using google::protobuf::FieldDescriptorProto;

// One row of a table: Lua source for a single expression and the text Eval must give for it.
struct Check {
  const char* expression;
  std::string expected;
};

// Runs the rows in order in one Lua state, so options, hooks and globals set by a row are still
// there for the next. Eval puts the expression after "local v =", which keeps just the first of
// several results, and this is why rows with more than one statement wrap them in a function that
// is called at once. A row that raises yields text starting with "error: " and fails the
// comparison without stopping the rows after it.
void ExpectAll(LuaTestState& lua, const std::vector<Check>& checks) {
  for (const Check& c : checks) EXPECT_EQ(lua.Eval(c.expression), c.expected) << c.expression;
}

// A set as the pure-Lua compiler writes one: the chunk is named "<input>", fields with options
// but no default carry the default "nil", and named fields may leave their type out.
std::string CompilerStyleSet(const std::string& package, bool withExtension) {
  google::protobuf::FileDescriptorSet set;
  auto* file = set.add_file();
  file->set_name("<input>");
  file->set_package(package);
  auto* e = file->add_enum_type();
  e->set_name("Kind");
  // Two names share the number 1 below, which protobuf permits in an enum only with this option.
  e->mutable_options()->set_allow_alias(true);
  for (auto [name, number] : {std::pair{"NONE", 0}, {"FIRST", 1}, {"ALIAS", 1}}) {
    auto* v = e->add_value();
    v->set_name(name);
    v->set_number(number);
  }
  auto* m = file->add_message_type();
  m->set_name("Hero");
  // When typeName is given, the type argument is not written at all, so the loader has to find out
  // from the name whether the field is an enum or a message.
  auto add = [&](const char* name, int number, FieldDescriptorProto::Type type, const char* typeName) {
    auto* f = m->add_field();
    f->set_name(name);
    f->set_number(number);
    f->set_label(FieldDescriptorProto::LABEL_OPTIONAL);
    if (typeName != nullptr) {
      f->set_type_name(typeName);
    } else {
      f->set_type(type);
    }
    return f;
  };
  auto* hp = add("hp", 1, FieldDescriptorProto::TYPE_INT32, nullptr);
  hp->set_default_value("nil");
  hp->mutable_options()->set_deprecated(true);
  // The name is absolute, so the set built for package "other" refers to the enum of "game" as
  // well and is loaded after it.
  add("kind", 2, FieldDescriptorProto::TYPE_ENUM, ".game.Kind");
  add("friend", 3, FieldDescriptorProto::TYPE_MESSAGE, "Hero");  // relative, type left out
  // The end of an extension range is exclusive: numbers 100 to 199 are open, and the extension
  // below takes 100.
  m->add_extension_range()->set_start(100);
  m->mutable_extension_range(0)->set_end(200);
  if (withExtension) {
    auto* x = file->add_extension();
    x->set_name("bonus");
    x->set_number(100);
    x->set_label(FieldDescriptorProto::LABEL_OPTIONAL);
    x->set_type(FieldDescriptorProto::TYPE_SINT32);
    // The extended type is fixed to the "game" package, so withExtension goes together with that
    // package name.
    x->set_extendee(".game.Hero");
  }
  return set.SerializeAsString();
}

TEST(PbCompilerStyleSets, LoadMergeByTypeAndDecode) {
  LuaTestState lua;
  lua.SetString("set", CompilerStyleSet("game", true));
  lua.SetString("other", CompilerStyleSet("other", false));
  ASSERT_EQ(lua.Eval("pb.load(set)"), "true");
  ASSERT_EQ(lua.Eval("pb.load(other)"), "true");  // another "<input>": both stay loaded
  // The Hero bytes read as tag and value pairs: 08 05 is hp, 10 01 is kind with ALIAS as 1, and 1A
  // 02 08 01 is friend, field 3 with a length of 2. The extension's tag is 100 * 8 + 0 = 800,
  // which as a varint is A0 06, and -2 in zigzag form is 3. Escapes such as \\16 reach Lua as
  // decimal ones, so \\16 is the byte 0x10.
  ExpectAll(lua, {
                     {"pb.type('game.Hero')", ".game.Hero"},
                     {"pb.type('other.Hero')", ".other.Hero"},
                     {"select(4, pb.field('game.Hero', 'hp'))", "nil"},
                     {"select(3, pb.field('game.Hero', 'friend'))", ".game.Hero"},
                     {"pb.tohex(pb.encode('game.Hero', {hp = 5, kind = 'ALIAS', friend = {hp = 1}}))",
                      "08 05 10 01 1A 02 08 01"},
                     {"pb.decode('game.Hero', '\\16\\1').kind", "ALIAS"},  // aliases decode to the last name
                     {"pb.enum('game.Kind', 1)", "ALIAS"},
                     {"pb.enum('game.Kind', 'FIRST')", "1"},
                     {"pb.decode('game.Hero', '').hp", "nil"},  // proto2: no defaults filled
                     // Extensions encode and decode under their own name.
                     {"pb.tohex(pb.encode('game.Hero', {bonus = -2}))", "A0 06 03"},
                     {"pb.decode('game.Hero', pb.encode('game.Hero', {bonus = -2})).bonus", "-2"},
                     {"(function() local t = {} for name, number in pb.fields('game.Kind') do "
                      "t[#t + 1] = name .. '=' .. number end return table.concat(t, ' ') end)()",
                      "NONE=0 FIRST=1 ALIAS=1"},
                     {"table.concat({pb.field('game.Kind', 'ALIAS')}, ' ')", "ALIAS 1"},
                 });
}

// The tests rely on the inherited `lua` state and on its global descriptors_path, which lets a
// script load the schemas again after pb.clear.
class PbApiTest : public PbTest {};

TEST_F(PbApiTest, Proto3DefaultsAndTheirOptions) {
  ExpectAll(lua, {
                     // auto_default_values: proto3 messages come back filled.
                     {"pb.decode('brask.test.AllTypes', '').f_int32", "0"},
                     {"pb.decode('brask.test.AllTypes', '').f_string", ""},
                     {"pb.decode('brask.test.AllTypes', '').color", "COLOR_UNSPECIFIED"},
                     {"#pb.decode('brask.test.AllTypes', '').r_int32", "0"},
                     {"next(pb.decode('brask.test.AllTypes', '').m_str_int)", "nil"},
                     {"pb.decode('brask.test.AllTypes', '').inner", "nil"},
                     {"pb.decode('brask.test.AllTypes', '').opt_int", "nil"},  // has presence
                     {"pb.decode('brask.test.AllTypes', '').o_name", "nil"},
                     {"pb.decode('brask.legacy.Settings', '').title", "nil"},  // proto2 is left alone
                 });
  struct OptionCase {
    const char* option;
    const char* expression;
    const char* expected;
  };
  // Each expression is picked so that its result depends on the option. For the metatable case
  // rawget must find no volume in the decoded table itself, so the 7 can come only through the
  // metatable. For encode_default_values the id of 0 has to appear on the wire as 08 00.
  const OptionCase cases[] = {
      {"no_default_values", "pb.decode('brask.test.AllTypes', '').f_int32", "nil"},
      {"decode_default_array", "#pb.decode('brask.test.AllTypes', '').r_inner", "0"},
      {"decode_default_message", "pb.decode('brask.test.AllTypes', '').inner.id", "0"},
      {"use_default_values", "pb.decode('brask.legacy.Settings', '').title", "hello"},
      {"use_default_metatable", "(function() local t = pb.decode('brask.legacy.Settings', '') "
                                "return rawget(t, 'volume') == nil and t.volume end)()", "7"},
      {"encode_default_values", "pb.tohex(pb.encode('brask.test.Inner', {id = 0}))", "08 00"},
  };
  for (const OptionCase& c : cases) {
    // A new state per case keeps one option from showing in the next. It starts without any
    // schema, so the descriptors are loaded by hand before the option is set.
    LuaTestState fresh;
    fresh.SetString("descriptors_path", BRASK_PB_TEST_DESCRIPTORS);
    ASSERT_EQ(fresh.Error("assert(pb.loadfile(descriptors_path))"), "(no error)");
    ASSERT_EQ(fresh.Eval(std::string("pb.option('") + c.option + "')"), "true") << c.option;
    EXPECT_EQ(fresh.Eval(c.expression), c.expected) << c.option;
  }
  // Decoded maps and lists take the "*map" / "*array" metatables.
  EXPECT_EQ(lua.Eval("(function() local mt = {} pb.defaults('*array', mt) "
                     "local ok = getmetatable(pb.decode('brask.test.AllTypes', '').r_int32) == mt "
                     "pb.defaults('*array', nil) return ok end)()"),
            "true");
}

TEST_F(PbApiTest, OneofNamesAndInt64Texts) {
  // Two members of one oneof in a row. C2 02 is 322 = 40 * 8 + 2, a text of length 1, and C8 02 is
  // 328 = 41 * 8 + 0, a varint with the value 3. The later one, o_number, must win. The literal is
  // split before "a" because the hexadecimal escape would otherwise take that letter in as a
  // digit.
  lua.SetString("both", std::string("\xC2\x02\x01" "a" "\xC8\x02\x03", 7));
  // The text '#0x10' is 16, so the id encodes as 08 10. The largest unsigned 64-bit value has all
  // bits set and comes back from a plain decode as the Lua integer -1.
  ExpectAll(lua, {
                     {"pb.decode('brask.test.AllTypes', both).choice", "o_number"},
                     {"pb.decode('brask.test.AllTypes', '\\194\\2\\1a').choice", "o_name"},
                     {"pb.decode('brask.test.AllTypes', '').choice", "nil"},
                     // 64-bit fields take "#" texts, hexadecimal and signs.
                     {"pb.tohex(pb.encode('brask.test.Inner', {id = '#0x10'}))", "08 10"},
                     {"pb.decode('brask.test.AllTypes', pb.encode('brask.test.AllTypes', "
                      "{f_int64 = '#45645674567'})).f_int64", "45645674567"},
                     {"pb.decode('brask.test.AllTypes', pb.encode('brask.test.AllTypes', "
                      "{f_int64 = '-#0x10'})).f_int64", "-16"},
                     {"pb.decode('brask.test.AllTypes', pb.encode('brask.test.AllTypes', "
                      "{f_uint64 = '+18446744073709551615'})).f_uint64", "-1"},
                 });
  // With this option a value turns into "#" text only when it does not fit 32 bits: 45645674567
  // does, while 4294967295, the largest unsigned 32-bit value, stays an integer.
  ASSERT_EQ(lua.Eval("pb.option('int64_as_string')"), "true");
  ExpectAll(lua, {
                     {"pb.decode('brask.test.AllTypes', pb.encode('brask.test.AllTypes', "
                      "{f_int64 = 45645674567})).f_int64", "#45645674567"},
                     {"math.type(pb.decode('brask.test.AllTypes', pb.encode('brask.test.AllTypes', "
                      "{f_int64 = 4294967295})).f_int64)", "integer"},
                 });
}

TEST_F(PbApiTest, HooksStatesAndInfo) {
  // The rows that switch hooks on switch them off again before they return, because the state is
  // shared with the rows below. Setting a hook gives back the one it replaces, so passing nil
  // returns the function set in the row before. An encode hook's result takes the place of the
  // message, so id 1 is written as 9. pb.state(nil) puts in an empty state and returns the old
  // one, which must be handed back for the remaining rows to find their types.
  ExpectAll(lua, {
                     {"(function() pb.option('enable_hooks') pb.hook('brask.test.Inner', function(t) t.seen = true end) "
                      "local t = pb.decode('brask.test.AllTypes', pb.encode('brask.test.AllTypes', {inner = {id = 1}})) "
                      "pb.option('disable_hooks') return tostring(t.inner.seen) end)()",
                      "true"},
                     {"type(pb.hook('brask.test.Inner', nil))", "function"},
                     {"(function() pb.option('enable_enchooks') pb.encode_hook('brask.test.Inner', function(t) "
                      "return {id = 9} end) local s = pb.encode('brask.test.Inner', {id = 1}) "
                      "pb.option('disable_enchooks') return pb.tohex(s) end)()",
                      "08 09"},
                     {"select(2, pcall(pb.hook, 'brask.test.Nope'))", "bad argument #1 to 'pb.hook' (type not found)"},
                     // A fresh state knows no types; switching back restores them.
                     {"(function() local old = pb.state(nil) local missing = pb.type('brask.test.Inner') "
                      "pb.state(old) return tostring(missing) .. ' ' .. pb.type('brask.test.Inner') end)()",
                      "nil .brask.test.Inner"},
                     {"tostring(pb.state()):match('^pb.State') ~= nil", "true"},
                     {"pb.typefmt('sint64') .. pb.typefmt('fixed32') .. pb.typefmt('string')", "Jxt"},
                     {"pb.tohex(pb.pack('brask.test.Inner', 3, 'x'))", "08 03 12 01 78"},
                     {"table.concat({pb.unpack(pb.pack('brask.test.Inner', 3, 'x'), 'brask.test.Inner', 'name', 1)}, ' ')",
                      "x 3"},
                     {"pb.fromhex('08 0a') == '\\8\\10'", "true"},
                     {"pb.result('abcdef', 2, 3)", "bc"},
                     {"select(2, pcall(pb.decode, 'Nope', ''))", "type 'Nope' does not exists"},
                 });
}

TEST_F(PbApiTest, SliceBufferConv) {
  // Worked rows: 300 packs as AC 02, 'hi' as its length 2 and two bytes, and 7 as four
  // little-endian bytes. '(vv)' puts the length of its contents in front. 'v*v' with 1 reads a 5,
  // goes back to offset 1 and reads it again. In the enter row the length 2 limits the slice to
  // the bytes 8 and 1; after reading 8 one byte is left inside, and after leave one byte, the 9,
  // is left outside. The last unsafe row claims 3 bytes of a 2-byte literal and is refused.
  ExpectAll(lua, {
                     {"pb.buffer.new():pack('vsd', 300, 'hi', 7):tohex()", "AC 02 02 68 69 07 00 00 00"},
                     {"pb.buffer.new():pack('(vv)', 1, 2):tohex()", "02 01 02"},
                     {"pb.buffer.new('ab'):pack('#', 1):tohex()", "02 61 62"},
                     {"#pb.buffer.new('abc')", "3"},
                     {"pb.buffer.new():pack('jJ', -1, -2):result()", "\x01\x03"},
                     {"table.concat({pb.slice.new('\\172\\2\\2hi'):unpack('vs')}, ' ')", "300 hi"},
                     {"table.concat({pb.slice.new('\\5'):unpack('v*v', 1)}, ' ')", "5 5"},
                     {"select(2, pcall(pb.slice.new('\\255').unpack, pb.slice.new('\\255'), 'v'))",
                      "invalid varint value at offset 1"},  // truncated: no over-read
                     {"tostring(pb.slice.new(''):unpack('d'))", "nil"},  // nothing left
                     {"(function() local s = pb.slice.new('\\2\\8\\1\\9') s:enter() local v = s:unpack('v') "
                      "local n = #s s:leave() return v .. ' ' .. n .. ' ' .. s:level() .. ' ' .. #s end)()",
                      "8 1 1 1"},
                     {"pcall(pb.slice.new('\\9\\1').enter, pb.slice.new('\\9\\1'))", "false"},
                     {"pb.decode('brask.test.Inner', pb.slice.new('\\8\\7')).id", "7"},
                     {"pb.decode('brask.test.Inner', pb.buffer.new('\\8\\7')).id", "7"},
                     {"pb.encode('brask.test.Inner', {id = 7}, pb.buffer.new('x')):result()", "x\x08\x07"},
                     {"pb.conv.encode_sint32(-1) .. ' ' .. pb.conv.decode_sint32(3)", "1 -2"},
                     {"pb.conv.encode_uint32(-1) .. ' ' .. pb.conv.encode_int32(4294967295)", "4294967295 -1"},
                     {"pb.conv.decode_float(pb.conv.encode_float(1.5))", "1.5"},
                     {"pb.conv.decode_double(pb.conv.encode_double(-2.25))", "-2.25"},
                     {"require('pb.slice') == pb.slice and require('pb.conv') == pb.conv", "true"},
                     {"pb.unsafe.decode('brask.test.Inner', pb.unsafe.touserdata('\\8\\6'), 2).id", "6"},
                     {"pcall(pb.unsafe.decode, 'brask.test.Inner', pb.unsafe.touserdata('\\8\\6'), 3)", "false"},
                 });
}

// Schema changes from a finalizer or hook while a decode or encode runs free nothing it uses.
TEST_F(PbApiTest, SchemaChangesDuringACallAreSafe) {
  // Fifty messages with a child each give the decode many points at which the schema can change
  // under it. Ids run from 0 to 49, so the last Lua element, index 50, must hold 49. The last part
  // uses a finalizer that arms a new one each time it runs, until armed is set to false, with the
  // collector set to run very often.
  brask::test::AllTypes m;
  for (int i = 0; i < 50; ++i) {
    auto* inner = m.add_r_inner();
    inner->set_id(i);
    inner->set_name("n" + std::to_string(i));
    inner->add_children()->set_id(i);
  }
  lua.SetString("bytes", m.SerializeAsString());
  // The hook drops the whole schema and loads it again while the outer decode is still between
  // elements. The assert then shows that the last element and its child were still read correctly.
  EXPECT_EQ(lua.Error(R"(
    pb.option('enable_hooks')
    pb.hook('brask.test.Inner', function(t) pb.clear() assert(pb.loadfile(descriptors_path)) end)
    local t = pb.decode('brask.test.AllTypes', bytes)
    assert(#t.r_inner == 50 and t.r_inner[50].children[1].id == 49)
    pb.option('disable_hooks')
  )"),
            "(no error)");
  // The same on the encode side, with a nested encode of another type inside the hook. The hook
  // returns nothing, so the value being encoded is kept.
  EXPECT_EQ(lua.Error(R"(
    pb.option('enable_enchooks')
    pb.encode_hook('brask.test.Inner', function(t) pb.clear() assert(pb.loadfile(descriptors_path))
      assert(#pb.encode('brask.legacy.Settings', {id = 1}) == 2) end)
    local t = {r_inner = {{id = 1, children = {{id = 2}}}, {id = 3}}}
    assert(#pb.encode('brask.test.AllTypes', t) > 0)
    pb.option('disable_enchooks')
  )"),
            "(no error)");
  // Finalizers run by the collector in the middle of decodes.
  EXPECT_EQ(lua.Error(R"(
    collectgarbage('incremental', 1, 1000)
    local armed = true
    local function arm()
      setmetatable({}, {__gc = function()
        if not armed then return end
        pb.clear() pb.state(nil) assert(pb.loadfile(descriptors_path)) arm()
      end})
    end
    arm()
    for _ = 1, 20 do
      local t = pb.decode('brask.test.AllTypes', bytes)
      assert(t.r_inner[50].name == 'n49')
    end
    armed = false
    collectgarbage('incremental', 200, 100)
  )"),
            "(no error)");
}

// Elements of one list come apart on the wire (other fields between, packed and unpacked runs)
// and still make one list, also when decoding into a table that has one.
TEST_F(PbApiTest, ListElementsGatherAcrossOtherFields) {
  // A8 01 is 168 = 21 * 8 + 0, a single element of r_unpacked, and AA 01 is 170 = 21 * 8 + 2, a
  // packed run of it. The bytes give 1, then f_int32 = 5, then 2, the run 3 and 4, and last 5. A
  // list already in the target table is extended, so the 9 stays in front.
  lua.SetString("split", std::string("\xA8\x01\x01\x18\x05\xA8\x01\x02\xAA\x01\x02\x03\x04\xA8\x01\x05", 16));
  ExpectAll(lua, {
                     {"table.concat(pb.decode('brask.test.AllTypes', split).r_unpacked, ',')", "1,2,3,4,5"},
                     {"pb.decode('brask.test.AllTypes', split).f_int32", "5"},
                     {"table.concat(pb.decode('brask.test.AllTypes', split, {r_unpacked = {9}}).r_unpacked, ',')",
                      "9,1,2,3,4,5"},
                 });
  brask::test::AllTypes m;
  for (int i = 0; i < 3; ++i) m.add_r_inner()->set_id(i);
  m.set_f_int32(7);
  m.add_r_inner()->set_id(3);  // serialized with the others: the wire keeps number order
  // Two copies of the message with f_int32 = 8 between them. The lists add up to 4 + 4 = 8
  // elements, while of the three values of the plain field the last one, 7, stays.
  lua.SetString("bytes", m.SerializeAsString() + std::string("\x18\x08", 2) + m.SerializeAsString());
  EXPECT_EQ(lua.Eval("#pb.decode('brask.test.AllTypes', bytes).r_inner"), "8");
  EXPECT_EQ(lua.Eval("pb.decode('brask.test.AllTypes', bytes).f_int32"), "7");
}

// The encode buffer a call works in stays its own: after a failed encode, and while a hook runs
// a nested encode (that may fail too) and the collector runs.
TEST_F(PbApiTest, EncodeBufferSurvivesFailuresAndNesting) {
  // The first encode fails at the second element, after the first was already accepted, and the
  // next one must hold none of those bytes. Later the hook runs a failing encode, a good one and a
  // full collection while the outer encode is half done. The last assert encodes the earlier table
  // again and compares it byte for byte with the first result.
  EXPECT_EQ(lua.Error(R"(
    local ok = pcall(pb.encode, 'brask.test.AllTypes', {r_inner = {{id = 1}, {id = 'x'}}})
    assert(not ok)
    local a = pb.encode('brask.test.AllTypes', {r_inner = {{id = 1}}, f_string = 'after'})
    local t = pb.decode('brask.test.AllTypes', a)
    assert(t.r_inner[1].id == 1 and t.f_string == 'after')
    pb.option('enable_enchooks')
    pb.encode_hook('brask.test.Inner', function()
      assert(not pcall(pb.encode, 'brask.test.AllTypes', {f_int32 = 'bad'}))
      assert(#pb.encode('brask.legacy.Settings', {id = 1}) == 2)
      collectgarbage()
    end)
    local b = pb.encode('brask.test.AllTypes', {r_inner = {{id = 7}, {id = 8}}, f_string = string.rep('s', 300)})
    pb.option('disable_enchooks')
    t = pb.decode('brask.test.AllTypes', b)
    assert(t.r_inner[1].id == 7 and t.r_inner[2].id == 8 and #t.f_string == 300)
    assert(pb.encode('brask.test.AllTypes', {r_inner = {{id = 1}}, f_string = 'after'}) == a)
  )"),
            "(no error)");
}

// An enum's hook that turns hooks off while its value is encoded: the fields after it still
// encode their own values.
TEST_F(PbApiTest, HookTurningHooksOffMidEncode) {
  // The hook returns nothing, so mode keeps its value. Settings is proto2 and gets no defaults
  // filled in, so comparing enabled with false also proves that the field was written: a field
  // left out would come back as nil.
  EXPECT_EQ(lua.Error(R"(
    pb.option('enable_enchooks')
    pb.encode_hook('brask.legacy.Mode', function() pb.option('disable_enchooks') end)
    local t = pb.decode('brask.legacy.Settings', pb.encode('brask.legacy.Settings',
      {mode = 'MODE_A', enabled = false, ratio = 2.5, id = 4}))
    assert(t.mode == 'MODE_A' and t.enabled == false and t.ratio == 2.5 and t.id == 4)
  )"),
            "(no error)");
}

}  // namespace
