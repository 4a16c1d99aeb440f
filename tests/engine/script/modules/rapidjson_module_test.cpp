// The "rapidjson" Lua module: round trips, arrays versus objects, numbers, text, limits, errors,
// re-entrancy from finalizers, and the Document and schema classes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/script/modules/lua_test_state.h"
#include "tests/support/temp_dir.h"

namespace {

// The "%a" text of a double, as Lua prints it.
std::string Hex(double d) {
  // The longest "%a" text of a 64-bit double, such as -0x1.fffffffffffffp+1023, has 24 characters,
  // so the buffer has room to spare.
  char text[64];
  std::snprintf(text, sizeof text, "%a", d);
  return text;
}

// Writes the bytes as they are; "wb" stops Windows from translating line ends, which would shift
// the offsets the tests expect. ASSERT_NE returns from the function it stands in, so this must
// return void, and a failure here does not stop the calling test.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// GoogleTest builds a new fixture object for each test, so each one gets a new Lua state and
// globals set in one test do not reach another.
class RapidjsonModule : public ::testing::Test {
 protected:
  // decode, then encode with sorted keys.
  std::string Canonical(const std::string& json) {
    lua.SetString("input", json);
    // decode reports a failure as nil and a message, and assert turns that into a Lua error whose
    // text then shows up in the comparison. JSON null passes, because it decodes to a sentinel
    // that counts as true. A document that is just false would not, since assert raises on false.
    // Sorting is needed because Lua does not define the order in which it walks table keys.
    return lua.Eval("rapidjson.encode(assert(rapidjson.decode(input)), {sort_keys = true})");
  }

  LuaTestState lua;
};

TEST_F(RapidjsonModule, DecodeEncodeRoundTrips) {
  struct Case {
    const char* input;
    const char* output;
  };
  // The output is the canonical form, not a copy of the input: spaces go, keys are sorted, "\/"
  // becomes a plain slash and hex digits in escapes become upper case. Empty arrays and empty
  // objects stay apart, although both decode to empty Lua tables. Keys that look like numbers
  // remain strings, so {"1":"a","2":"b"} does not turn into an array.
  const Case cases[] = {
      {R"({"a":1,"b":[1,2,3],"c":{"d":null,"e":"x"}})", R"({"a":1,"b":[1,2,3],"c":{"d":null,"e":"x"}})"},
      {R"( { "z" : [ ] , "y" : { } } )", R"({"y":{},"z":[]})"},
      {"[null,null,1]", "[null,null,1]"},
      {"[[[[]]]]", "[[[[]]]]"},
      {R"("text")", R"("text")"},
      {"true", "true"},
      {"null", "null"},
      {"1.0", "1"},  // a whole float is written as an integer
      {"-0.5", "-0.5"},
      {"0.1", "0.1"},
      {"1e2", "100"},
      {"1E+300", "1e300"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709553000.0"},  // past int64: a float, as rapidjson writes it
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {R"("\u0001\u001f")", R"("\u0001\u001F")"},
      {R"(["a\u0000b"])", R"(["a\u0000b"])"},
      {R"({"1":"a","2":"b"})", R"({"1":"a","2":"b"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(Canonical(c.input), c.output) << c.input;
}

TEST_F(RapidjsonModule, UnicodeEscapesDecodeToUtf8AndRawUtf8PassesThrough) {
  EXPECT_EQ(lua.Eval(R"(rapidjson.decode('"\\u00e9\\u4e2d\\ud83d\\ude00"'))"), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(lua.Eval(R"(rapidjson.encode("\xC3\xA9\xF0\x9F\x98\x80"))"), "\"\xC3\xA9\xF0\x9F\x98\x80\"");
  EXPECT_EQ(lua.Eval(R"(rapidjson.encode({["\xC3\xA9"] = 1}))"), "{\"\xC3\xA9\":1}");
  // Counts "a", the NUL and "b". A string handed over as a C string would stop after one byte.
  EXPECT_EQ(lua.Eval(R"(#rapidjson.decode('"a\\u0000b"'))"), "3");
}

TEST_F(RapidjsonModule, StringsAreEscapedAndCheckedAtEveryPosition) {
  // Specials before, inside and after the sixteen-byte blocks the writer scans at once.
  EXPECT_EQ(lua.Error(R"(
    local specials = {'"', '\\', '\n', '\0', '\31', '\127', '\xC3\xA9', '\xF0\x9F\x98\x80', '/'}
    for pad = 0, 40 do
      for _, c in ipairs(specials) do
        local s = string.rep('a', pad) .. c .. string.rep('b', pad % 19)
        local back = rapidjson.decode(rapidjson.encode({s}))[1]
        assert(back == s, string.format('%q came back as %q', s, tostring(back)))
      end
    end
  )"),
            "(no error)");
  struct Case {
    const char* text;
    bool valid;
  };
  // The pairs sit on the edges of valid UTF-8. C0 AF, C1 BF, E0 80 AF and F0 8F BF BF are longer
  // than their code points need. ED 9F BF is U+D7FF, the last before the surrogates, and ED A0 80
  // is U+D800, the first of them. F4 8F BF BF is U+10FFFF, the highest code point, and F4 90 80 80
  // is one past it. The last case puts the bad byte after the first sixteen.
  const Case cases[] = {
      {"\xC3\xA9", true},           {"\xC0\xAF", false},          {"\xC1\xBF", false},
      {"\xE0\xA0\x80", true},       {"\xE0\x80\xAF", false},      {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false},      {"\xEF\xBF\xBF", true},       {"\xF0\x90\x80\x80", true},
      {"\xF0\x8F\xBF\xBF", false},  {"\xF4\x8F\xBF\xBF", true},   {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},  {"\x80", false},               {"\xE4\xB8", false},
      {"0123456789abcdef0123\xff", false},
  };
  for (const Case& c : cases) {
    // The "y" after the text matters for the cut-off sequence E4 B8: the byte found where a
    // continuation should be is a letter, not the end of the string.
    EXPECT_EQ(lua.Eval(std::string("pcall(rapidjson.encode, 'x") + c.text + "y')"), c.valid ? "true" : "false")
        << c.text;
  }
  // Random bytes: encode accepts exactly what Lua's strict UTF-8 decoder accepts.
  EXPECT_EQ(lua.Error(R"(
    math.randomseed(11)
    for round = 1, 4000 do
      local bytes = {}
      for i = 1, math.random(1, 24) do
        local r = math.random()
        bytes[i] = r < 0.5 and math.random(0x20, 0x7e) or math.random(0x80, 0xff)
      end
      local s = string.char(table.unpack(bytes))
      local ok = pcall(rapidjson.encode, s)
      assert(ok == (utf8.len(s) ~= nil), string.format('%q: encode %s', s, tostring(ok)))
      if ok then assert(rapidjson.decode(rapidjson.encode(s)) == s) end
    end
  )"),
            "(no error)");
}

TEST_F(RapidjsonModule, IntegersStayIntegersAndFloatsRoundTripShortest) {
  EXPECT_EQ(lua.Eval("math.type(rapidjson.decode('12'))"), "integer");
  EXPECT_EQ(lua.Eval("math.type(rapidjson.decode('-12'))"), "integer");
  EXPECT_EQ(lua.Eval("math.type(rapidjson.decode('12.0'))"), "float");
  EXPECT_EQ(lua.Eval("math.type(rapidjson.decode('1e2'))"), "float");
  // This is 2^53 + 1, which a double cannot hold, so the digits survive just if they are read and
  // written as an integer all the way.
  EXPECT_EQ(lua.Eval("rapidjson.decode('9007199254740993') == 9007199254740993"), "true");
  EXPECT_EQ(lua.Eval("rapidjson.encode(9007199254740993)"), "9007199254740993");
  EXPECT_EQ(lua.Eval("rapidjson.encode(math.mininteger)"), "-9223372036854775808");

  struct Case {
    const char* value;
    const char* text;
  };
  // Floats are written with the fewest digits that still read back as the same double: 1/3 needs
  // sixteen. Whole floats lose their fraction and negative zero its sign, so the type, and for
  // -0.0 the sign, is not kept.
  const Case floats[] = {
      {"0.1", "0.1"},        {"1/3", "0.3333333333333333"}, {"2.0", "2"},          {"-0.0", "0"},
      {"1e21", "1e21"},         {"5e-324", "5e-324"},          {"1.7976931348623157e308", "1.7976931348623157e308"},
      {"123456.789", "123456.789"},
  };
  for (const Case& c : floats) EXPECT_EQ(lua.Eval(std::string("rapidjson.encode(") + c.value + ")"), c.text) << c.value;

  // Every float survives encode then decode with its value; whole ones come back as integers.
  EXPECT_EQ(lua.Error(R"(
    local values = {0.1, 1/3, math.pi, -1e-300, 2^53 + 0.5, 1e308, 4.9e-324, 123.456e-7, 2^53, -2^63, 2^63}
    for i = 1, 1000 do values[#values + 1] = (math.random() - 0.5) * 10 ^ math.random(-30, 30) end
    for _, v in ipairs(values) do
      local back = rapidjson.decode(rapidjson.encode(v))
      local whole = v == math.floor(v) and v >= -2^63 and v < 2^63
      assert(back == v and math.type(back) == (whole and "integer" or "float"),
             string.format("%.17g came back as %s", v, tostring(back)))
    end
  )"),
            "(no error)");
}

TEST_F(RapidjsonModule, TablesAreArraysOnlyWithKeysOneToN) {
  struct Case {
    const char* table;
    const char* json;
  };
  // An unmarked table is an array if its keys are exactly 1 to n. A gap, a zero key or a string
  // key makes the whole table an object, with numbers turned into text. An empty table is an
  // object unless marked. A mark overrides the keys: array({1, 2, x = 3}) writes the list part and
  // drops x, and object({1, 2}) writes "1" and "2" as names.
  const Case cases[] = {
      {"{1, 2, 3}", "[1,2,3]"},
      {"{[1] = 'a', [3] = 'c'}", R"({"1":"a","3":"c"})"},
      {"{[0] = 'z', 'a'}", R"({"0":"z","1":"a"})"},
      {"{1, 2, x = 3}", R"({"1":1,"2":2,"x":3})"},
      {"{[1.5] = true}", R"({"1.5":true})"},
      {"{}", "{}"},
      {"rapidjson.array({})", "[]"},
      {"rapidjson.array({1, 2, x = 3})", "[1,2]"},
      {"rapidjson.object({1, 2})", R"({"1":1,"2":2})"},
      {"rapidjson.object()", "{}"},
      {"rapidjson.decode('[]')", "[]"},
      {"rapidjson.decode('{}')", "{}"},
      {"{a = {}, b = rapidjson.array()}", R"({"a":{},"b":[]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lua.Eval(std::string("rapidjson.encode(") + c.table + ", {sort_keys = true})"), c.json) << c.table;
  }
  EXPECT_EQ(lua.Eval("rapidjson.encode({}, {empty_table_as_array = true})"), "[]");
  EXPECT_EQ(lua.Eval("rapidjson.encode({a = {}}, {empty_table_as_array = true})"), R"({"a":[]})");
  // A decoded empty object keeps its mark over the option.
  EXPECT_EQ(lua.Eval("rapidjson.encode(rapidjson.decode('{}'), {empty_table_as_array = true})"), "{}");
}

TEST_F(RapidjsonModule, MarksAreVisibleAndSurviveForeignMetatables) {
  EXPECT_EQ(lua.Eval("rapidjson.isarray(rapidjson.decode('[1]'))"), "true");
  EXPECT_EQ(lua.Eval("rapidjson.isobject(rapidjson.decode('[1]'))"), "false");
  EXPECT_EQ(lua.Eval("rapidjson.isobject(rapidjson.decode('{\"a\":[]}'))"), "true");
  EXPECT_EQ(lua.Eval("rapidjson.isarray(rapidjson.decode('{\"a\":[]}').a)"), "true");
  // isarray looks at the mark, not at the shape, so a plain list gives false although encode
  // writes it as an array.
  EXPECT_EQ(lua.Eval("rapidjson.isarray({1, 2})"), "false");
  EXPECT_EQ(lua.Eval("rapidjson.isobject('x')"), "false");
  EXPECT_EQ(lua.Eval("getmetatable(rapidjson.array({})).__jsontype"), "array");
  // A table has one mark at a time: marking it as an array replaces the object mark.
  EXPECT_EQ(lua.Eval("rapidjson.isobject(rapidjson.array(rapidjson.object({})))"), "false");
  // A table with a metatable of its own keeps it; the mark goes into that metatable.
  EXPECT_EQ(lua.Eval(R"((function()
    local meta = {__index = {}}
    local t = rapidjson.array(setmetatable({}, meta))
    return tostring(getmetatable(t) == meta) .. " " .. rapidjson.encode(t)
  end)())"),
            "true []");
  // The mark is an ordinary __jsontype field in the metatable, so one set by hand works like one
  // set through rapidjson.array.
  EXPECT_EQ(lua.Eval("rapidjson.encode(setmetatable({}, {__jsontype = 'array'}))"), "[]");
}

TEST_F(RapidjsonModule, NullIsOneSentinelBothWays) {
  EXPECT_EQ(lua.Eval("rapidjson.decode('null') == rapidjson.null"), "true");
  EXPECT_EQ(lua.Eval("type(rapidjson.null)"), "userdata");
  EXPECT_EQ(lua.Eval("rapidjson.decode('{\"a\":null}').a == rapidjson.null"), "true");
  // A Lua table cannot store nil, so the sentinel is what keeps null elements in place and the
  // length right. With nil the list would be empty.
  EXPECT_EQ(lua.Eval("#rapidjson.decode('[null,null]')"), "2");
  EXPECT_EQ(lua.Eval("rapidjson.encode({rapidjson.null, 1})"), "[null,1]");
  EXPECT_EQ(lua.Eval("rapidjson.encode(nil)"), "null");
}

// Cases as lua-rapidjson documents them.
TEST_F(RapidjsonModule, LibraryDocumentedBehaviour) {
  struct Case {
    const char* expression;
    const char* result;
  };
  // Offsets in decode errors count from zero and point at the byte where reading stopped: in
  // {"a":b} the b is byte 5. For max_depth the outermost table counts as level one, so {b = {c =
  // {}}} has three levels and passes a limit of 3. A plain number has no levels and passes a limit
  // of 0.
  const Case cases[] = {
      // Numbers as rapidjson's writer writes them: whole floats in the int64 range as integers.
      {"rapidjson.encode({1000, -1000, 23.4, -23.4, 1.99e3, -100E5, -100e-5, 100e5, 1.99E3, 1.99E3, -1.99e-3, "
       "-1.99e3, 1E20})",
       "[1000,-1000,23.4,-23.4,1990,-10000000,-0.001,10000000,1990,1990,-0.00199,-1990,100000000000000000000.0]"},
      {"rapidjson.encode({2.3456789012e76})", "[2.3456789012e76]"},
      {"rapidjson.encode(12.34)", "12.34"},
      {"rapidjson.encode(0x7fffffffffffffff)", "9223372036854775807"},
      {"rapidjson.encode(2^63)", "9223372036854776000.0"},
      {"rapidjson.encode(-2^63)", "-9223372036854775808"},
      // Decode errors: rapidjson's message, then the offset in parentheses.
      {"select(2, rapidjson.decode(''))", "The document is empty. (0)"},
      {R"(select(2, rapidjson.decode('{"a":b}')))", "Invalid value. (5)"},
      {"select(2, rapidjson.decode('{12}'))", "Missing a name for object member. (1)"},
      {R"(select(2, rapidjson.decode('{"a",}')))", "Missing a colon after a name of object member. (4)"},
      {"select(2, rapidjson.decode('[{}{}]'))", "Missing a comma or ']' after an array element. (3)"},
      {R"(select(2, rapidjson.decode('["\\uke"]')))", R"(Incorrect hex digit after \u escape in string. (2))"},
      {"select(2, rapidjson.decode('[0.,]'))", "Miss fraction part in number. (3)"},
      {"select(2, rapidjson.decode('[1.2e,]'))", "Miss exponent in number. (5)"},
      {"select(2, rapidjson.decode('{}10'))", "The document root must not be followed by other values. (2)"},
      // max_depth: the value may nest that deep and no deeper.
      {"rapidjson.encode({b = {c = {}}}, {max_depth = 3})", R"({"b":{"c":{}}})"},
      {"select(2, pcall(rapidjson.encode, {b = {c = {e = {}}}}, {max_depth = 2}))",
       "rapidjson.encode: nesting deeper than 2 levels (is the table cyclic?)"},
      {"rapidjson.encode(1, {max_depth = 0})", "1"},
      {"select(2, pcall(rapidjson.encode, {}, {max_depth = 'x'}))", "option 'max_depth' must be an integer"},
      // dump: false and the reason when the value has no JSON form.
      {"table.concat({tostring(rapidjson.dump(print, 'never-written.json'))}, ' ')", "false"},
      {"select(2, rapidjson.dump({math.huge}, 'never-written.json'))", "cannot encode NaN or infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(lua.Eval(c.expression), c.result) << c.expression;
  // Both dump calls above fail while encoding, and a value that cannot be encoded must leave no
  // file behind, not even an empty one.
  EXPECT_EQ(lua.Eval("io.open('never-written.json') == nil"), "true");
}

TEST_F(RapidjsonModule, DepthLimitOnDecodeAndEncode) {
  // Exactly 1000 open brackets, the deepest nesting that decode accepts; the string after it has
  // one more. The error offset 1000 is the position of the 1001st bracket, counted from zero.
  std::string ok(1000, '[');
  ok += std::string(1000, ']');
  std::string deep(1001, '[');
  deep += std::string(1001, ']');
  lua.SetString("ok", ok);
  lua.SetString("deep", deep);
  // Encoding has the same limit as decoding, so a text at the limit makes the round trip. The
  // innermost array is empty and comes back as [] thanks to its mark.
  EXPECT_EQ(lua.Eval("rapidjson.encode(rapidjson.decode(ok)) == ok"), "true");
  EXPECT_EQ(lua.Eval("select(2, rapidjson.decode(deep))"), "Nesting deeper than 1000 levels. (1000)");  // the bracket that goes too deep

  EXPECT_EQ(lua.Eval("rapidjson.decode(deep) == nil"), "true");
  // The loop wraps an empty table 1000 times, which gives 1001 levels, one more than the limit.
  std::string tooDeep = lua.Error("local t = {} for i = 1, 1000 do t = {t} end rapidjson.encode(t)");
  EXPECT_NE(tooDeep.find("nesting deeper than 1000 levels"), std::string::npos) << tooDeep;
  // A cycle is caught by the depth limit, and the message for it asks whether the table is cyclic.
  std::string cyclic = lua.Error("local t = {} t.self = t rapidjson.encode(t)");
  EXPECT_NE(cyclic.find("cyclic"), std::string::npos) << cyclic;
  // A failed encode leaves the module usable.
  EXPECT_EQ(lua.Eval("rapidjson.encode({1})"), "[1]");
}

TEST_F(RapidjsonModule, EncodeRefusesValuesWithoutJsonForm) {
  struct Case {
    const char* value;
    const char* message;
  };
  // Bad values are tried at the root, inside a list, as a member and as a key. The key ED A0 80 is
  // the surrogate U+D800 in UTF-8 form. String keys and string values have separate messages.
  const Case cases[] = {
      {"0/0", "cannot encode NaN or infinity"},
      {"{x = math.huge}", "cannot encode NaN or infinity"},
      {"-math.huge", "cannot encode NaN or infinity"},
      {"print", "cannot encode a function value"},
      {"{coroutine.create(print)}", "cannot encode a thread value"},
      {"'\\xff'", "invalid UTF-8 in string"},
      {"{'ok', '\\xC3'}", "invalid UTF-8 in string"},
      {"{['\\xed\\xa0\\x80'] = 1}", "invalid UTF-8 in table key"},
      {"{[true] = 1}", "table keys must be strings or numbers, not boolean"},
  };
  for (const Case& c : cases) {
    // Errors carry the caller's position, as Lua's own argument errors do.
    std::string error = lua.Error(std::string("rapidjson.encode(") + c.value + ")");
    EXPECT_EQ(error, std::string("test:1: rapidjson.encode: ") + c.message) << c.value;
    // The same value again with sorting and indentation on: these options must not change which
    // values are refused, nor the text of the error.
    error = lua.Error(std::string("rapidjson.encode(") + c.value + ", {sort_keys = true, pretty = true})");
    EXPECT_EQ(error, std::string("test:1: rapidjson.encode: ") + c.message) << c.value << " (sorted, pretty)";
  }
}

TEST_F(RapidjsonModule, DecodeErrorsNameTheOffset) {
  struct Case {
    std::string input;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"", "The document is empty. (0)"},
      {"   ", "The document is empty. (3)"},
      {"[1,]", "Invalid value. (3)"},
      {"{\"a\" 1}", "Missing a colon after a name of object member. (5)"},
      {"{\"a\":1 \"b\":2}", "Missing a comma or '}' after an object member. (7)"},
      {"[1] x", "The document root must not be followed by other values. (4)"},
      {"\"abc", "Missing a closing quotation mark in string. (4)"},
      {"\"\xff\"", "Invalid encoding in string. (1)"},
      {"\"\\ud800\"", "The surrogate pair in string is invalid. (1)"},
      {"\"\\udc00\"", "The surrogate pair in string is invalid. (1)"},
      {"[\"ab\\uDFFF\"]", "The surrogate pair in string is invalid. (4)"},
      {"\"\\ud83d\\ude00\\udc00\"", "The surrogate pair in string is invalid. (13)"},
      {"\"\\\\\\udc00\"", "The surrogate pair in string is invalid. (3)"},
      {"{\"k\\udc01\":1}", "The surrogate pair in string is invalid. (3)"},
      // Text that ends inside a UTF-8 sequence or an escape is read no further than its end.
      {"\"\xE3", "Invalid encoding in string. (1)"},
      {"\"\xF0\x9F\x98", "Invalid encoding in string. (1)"},
      {"\"\\u00", "Incorrect hex digit after \\u escape in string. (1)"},
      {"[1e", "Miss exponent in number. (3)"},
      {"tru", "Invalid value. (3)"},
      {"\"\\x\"", "Invalid escape character in string. (1)"},
      {"[1e999]", "Number too big to be stored in double. (1)"},
      {"nul", "Invalid value. (3)"},
      {std::string("[1]\0[2]", 7), "Unexpected NUL character. (3)"},
      {std::string("\0", 1), "Unexpected NUL character. (0)"},
  };
  for (const Case& c : cases) {
    lua.SetString("input", c.input);
    // Also checks the shape of a failure, which is exactly two results, nil and the message. With
    // another count the expression gives "false", which matches none of the messages.
    EXPECT_EQ(lua.Eval("select('#', rapidjson.decode(input)) == 2 and select(2, rapidjson.decode(input))"),
              c.message)
        << c.input;
  }
  EXPECT_EQ(lua.Eval("rapidjson.decode('[1,2') == nil"), "true");
  // An escaped backslash before "u" is no escape of a surrogate.
  EXPECT_EQ(lua.Eval(R"(rapidjson.decode('"\\\\udc00"'))"), "\\udc00");
}

TEST_F(RapidjsonModule, NumbersAreCorrectlyRounded) {
  // Each text decodes to the double nearest to it, as the C library's strtod reads it.
  const char* floats[] = {
      "0e100", "-0e300", "0.0e-400", "-0.0", "0.1", "1e308", "-1e308", "1.7976931348623157e308",
      "1.7976931348623158e308", "4.9e-324", "5e-324", "2.4703282292062328e-324", "2.4703282292062327e-324",
      "1e-400", "-1e-400", "2.2250738585072011e-308", "2.2250738585072012e-308", "9007199254740993.0",
      "9007199254740993e0", "123456789012345678901234567890", "9223372036854775808", "-9223372036854775809",
      "18446744073709551616", "1e23", "8.98846567431158e307", "0.000000000000000000000000000001e-290",
      "3.0540412e5", "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124", "7.2057594037927933e16",
      "1e22", "1e-22", "999999999999999e22", "123456789012345e-22", "123456789012345.6", "0.000000000000000000001",
      "-4.35e-10", "1.5e+22", "1E2",
  };
  // Several texts lie on or beside the midpoint of two doubles. The long one ending in 125 is
  // exactly 1 + 2^-53, a tie that goes to the even neighbour 1, and the one ending in 124 is just
  // below it. 2.4703282292062327e-324 is under half the smallest double and becomes 0, while the
  // one ending in 28 is over half and becomes that smallest double.
  for (const char* text : floats) {
    char* end = nullptr;
    // The expected value comes from the C library at run time, so the table holds no expected bits
    // that could be mistyped.
    double expected = std::strtod(text, &end);
    lua.SetString("text", text);
    EXPECT_EQ(lua.Eval("math.type(rapidjson.decode(text))"), "float") << text;
    // The "%a" text shows the exact bits in hex, including the sign of zero. Comparing numbers
    // with == would take -0.0 for 0.0, and a default print could hide a difference in the last
    // bit.
    EXPECT_EQ(lua.Eval("string.format('%a', rapidjson.decode(text))"), Hex(expected))
        << text;
  }
  // Long mantissas, in the integer part, the fraction or both, with large exponents.
  EXPECT_EQ(lua.Error(R"(
    local texts = {
      ("5"):rep(100) .. ".5e-300", "0." .. ("0"):rep(400) .. "1e400",
      "0." .. ("1"):rep(800), ("9"):rep(308), "1" .. ("0"):rep(307), ("1"):rep(40) .. "e-340",
      "2." .. ("2"):rep(700) .. "e-308", "-0." .. ("0"):rep(330) .. "1e10",
    }
    for _, text in ipairs(texts) do
      local got = rapidjson.decode(text)
      assert(got == tonumber(text), text:sub(1, 40) .. ": " .. tostring(got) .. " ~= " .. tostring(tonumber(text)))
    end
  )"),
            "(no error)");
  // Random texts of every length of significand and a wide range of exponents.
  EXPECT_EQ(lua.Error(R"lua(
    math.randomseed(5)
    for i = 1, 3000 do
      local digits = {}
      for d = 1, math.random(1, 25) do digits[d] = tostring(math.random(0, 9)) end
      local s = table.concat(digits):gsub("^0+(%d)", "%1")
      local point = math.random(0, #s)
      if point > 0 and point < #s then s = s:sub(1, point) .. "." .. s:sub(point + 1) end
      local text = (math.random() < 0.3 and "-" or "") .. s .. "e" .. math.random(-330, 310)
      local got, expected = rapidjson.decode(text), tonumber(text)
      if expected ~= math.huge and expected ~= -math.huge then
        assert(got == expected and math.type(got) == "float", text .. ": " .. tostring(got))
      end
    end
  )lua"),
            "(no error)");
  // Dividing by the result reveals the sign of a zero: 1 / -0.0 is -inf. The next line checks that
  // a negative number too small for a double keeps its sign as well.
  EXPECT_EQ(lua.Eval("1 / rapidjson.decode('-0e300')"), "-inf");
  EXPECT_EQ(lua.Eval("1 / rapidjson.decode('-1e-400')"), "-inf");
  // Integers are read as before: int64 stays an integer, "-0" is the integer 0.
  EXPECT_EQ(lua.Eval("math.type(rapidjson.decode('-0'))"), "integer");
  EXPECT_EQ(lua.Eval("math.type(rapidjson.decode('9223372036854775807'))"), "integer");
  EXPECT_EQ(lua.Eval("math.type(rapidjson.decode('-9223372036854775808'))"), "integer");
  EXPECT_EQ(lua.Eval("rapidjson.decode('[-9223372036854775808]')[1] == math.mininteger"), "true");

  struct Refused {
    std::string text;
    const char* message;
  };
  // A number that is too big is reported at its first character, so the -1e309 after "[0, " gives
  // offset 4. Overflow must be found both from the exponent and from the digits alone, as with 400
  // nines. This differs from numbers that are too small, which quietly become zero.
  const std::vector<Refused> refused = {
      {"1e309", "Number too big to be stored in double. (0)"},
      {"[0, -1e309]", "Number too big to be stored in double. (4)"},
      {"1.8e308", "Number too big to be stored in double. (0)"},
      {std::string(100, '5') + ".5e300", "Number too big to be stored in double. (0)"},
      {"{\"a\":" + std::string(400, '9') + "}", "Number too big to be stored in double. (5)"},
      // rapidjson's reader refuses an exponent past 308 before the digits are looked at.
      {"0e400", "Number too big to be stored in double. (0)"},
  };
  for (const Refused& r : refused) {
    lua.SetString("text", r.text);
    EXPECT_EQ(lua.Eval("select(2, rapidjson.decode(text))"), r.message) << r.text.substr(0, 40);
  }
}

// arm creates a garbage table whose finalizer uses the module and then arms the next one, so the
// inner calls land in the middle of the outer ones. Shared parser or writer buffers would mix the
// two. In Lua 5.4 an error in a finalizer becomes a warning, but arm is then not reached and the
// count stops growing, which the final assert on inner can show. Item 7 has the score 7 / 7, which
// comes back as the integer 1 and still equals 1.0.
TEST_F(RapidjsonModule, CallsReenteredFromFinalizersKeepTheirOwnState) {
  // A finalizer that decodes, encodes and reads a document runs at every collection step while
  // the outer calls build and walk their values.
  EXPECT_EQ(lua.Error(R"(
    local inner = 0
    local doc = rapidjson.Document('{"k":[1,2,{"x":"y"}]}')
    local function arm()
      setmetatable({}, {__gc = function()
        inner = inner + 1
        assert(rapidjson.encode(rapidjson.decode('{"z":[true,{"w":"\\u00e9"}]}'), {sort_keys = true}) ==
               '{"z":[true,{"w":"\195\169"}]}')
        assert(doc:get('/k/2/x') == 'y')
        arm()
      end})
    end
    arm()
    collectgarbage("incremental", 1, 100, 0)
    local items = {}
    for i = 1, 100 do items[i] = {id = i, name = "item" .. i, tags = {"a", "b", "c"}, score = i / 7} end
    local text = rapidjson.encode(items, {sort_keys = true})
    for round = 1, 10 do
      local back = rapidjson.decode(text)
      assert(#back == 100 and back[100].name == "item100" and back[7].score == 1.0, "decode " .. round)
      assert(rapidjson.encode(back, {sort_keys = true}) == text, "encode " .. round)
      assert(rapidjson.encode(doc:get(''), {sort_keys = true}) == '{"k":[1,2,{"x":"y"}]}', "get " .. round)
    end
    collectgarbage("incremental", 200, 100, 13)
    assert(inner > 10, "finalizers ran " .. inner .. " times")
  )"),
            "(no error)");
}

// Pretty output indents by four spaces and puts each element on its own line, except that an empty
// table stays on one line as {}. Sorting compares bytes of the key text, so 10 comes before 9,
// digits before upper case and upper case before lower case.
TEST_F(RapidjsonModule, PrettyAndSortedOutput) {
  EXPECT_EQ(lua.Eval("rapidjson.encode({b = {1, 2}, a = {c = true}, d = {}}, {pretty = true, sort_keys = true})"),
            "{\n"
            "    \"a\": {\n"
            "        \"c\": true\n"
            "    },\n"
            "    \"b\": [\n"
            "        1,\n"
            "        2\n"
            "    ],\n"
            "    \"d\": {}\n"
            "}");
  // Byte order, shorter prefix first, number keys by their text.
  EXPECT_EQ(lua.Eval("rapidjson.encode({ab = 1, a = 2, B = 3, [10] = 4, [9] = 5, b = {z = 1, y = {x = 0, w = 0}}}, "
                     "{sort_keys = true})"),
            R"({"10":4,"9":5,"B":3,"a":2,"ab":1,"b":{"y":{"w":0,"x":0},"z":1}})");
}

TEST_F(RapidjsonModule, DumpAndLoadFiles) {
  brask_test::TempDir tmp{"brask_rapidjson_"};
  const std::filesystem::path& dir = tmp.path();
  std::string path = (dir / "doc.json").string();
  lua.SetString("path", path);
  EXPECT_EQ(lua.Eval("rapidjson.dump({list = {1, 2.5, 'x'}, flag = false}, path, {sort_keys = true})"), "true");
  // A finished dump must leave nothing beside the target under the name with ".tmp" added.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_EQ(lua.Eval("rapidjson.encode(rapidjson.load(path), {sort_keys = true})"),
            R"({"flag":false,"list":[1,2.5,"x"]})");
  // Writes over the file from the step above, so this also checks that an existing file is
  // replaced whole and keeps no tail of the longer text.
  EXPECT_EQ(lua.Eval("rapidjson.dump({1}, path, {pretty = true}) and rapidjson.encode(rapidjson.load(path))"), "[1]");

  lua.SetString("missing", (dir / "missing.json").string());
  // Only the start of the message is matched, because the rest may depend on the system.
  EXPECT_EQ(lua.Eval("select(2, rapidjson.load(missing)):match('^cannot open') ~= nil"), "true");
  lua.SetString("unwritable", (dir / "no" / "such" / "dir.json").string());
  EXPECT_EQ(lua.Eval("select(2, rapidjson.dump({}, unwritable)):match('^cannot write') ~= nil"), "true");
  std::FILE* f = std::fopen((dir / "bad.json").string().c_str(), "wb");
  std::fputs("{\"a\":}", f);
  std::fclose(f);
  lua.SetString("bad", (dir / "bad.json").string());
  EXPECT_EQ(lua.Eval("select(2, rapidjson.load(bad))"), "Invalid value. (5)");

  // A UTF-8 byte-order mark is skipped; offsets still count the file's bytes.
  WriteFile(dir / "bom.json", "\xEF\xBB\xBF{\"a\":[1]}");
  // The mark takes three bytes and the brace that is no value is the sixth byte after it, at
  // offset 5, so the expected position is 3 + 5 = 8.
  WriteFile(dir / "bom-bad.json", "\xEF\xBB\xBF{\"a\":}");
  WriteFile(dir / "bom-only.json", "\xEF\xBB\xBF");
  lua.SetString("dir", dir.string());
  EXPECT_EQ(lua.Eval("rapidjson.encode(rapidjson.load(dir .. '/bom.json'))"), R"({"a":[1]})");
  EXPECT_EQ(lua.Eval("select(2, rapidjson.load(dir .. '/bom-bad.json'))"), "Invalid value. (8)");
  // Skipping the mark leaves no text at all, which is an empty document at offset 3, not a
  // success.
  EXPECT_EQ(lua.Eval("select(2, rapidjson.load(dir .. '/bom-only.json'))"), "The document is empty. (3)");
  EXPECT_EQ(lua.Eval("rapidjson.Document():parseFile(dir .. '/bom.json')"), "true");
  // A failed write gives false and the reason.
  EXPECT_EQ(lua.Eval("tostring(rapidjson.dump({}, unwritable))"), "false");
}

TEST_F(RapidjsonModule, ModuleNameAndVersion) {
  EXPECT_EQ(lua.Eval("rapidjson._NAME"), "rapidjson");
  EXPECT_EQ(lua.Eval("type(rapidjson._VERSION)"), "string");
}

TEST_F(RapidjsonModule, DocumentParseStringifyAndPointers) {
  // doc is a global that the checks below share. One of them compares its complete text after a
  // series of refused calls, so a step added before that must not change it.
  lua.Run(R"(doc = rapidjson.Document('{"a":["apple","air"],"n":{"x":1.0,"y":null},"e":[]}'))");
  struct Case {
    const char* expression;
    const char* result;
  };
  // The fallback of get is used where the pointer leads nowhere; a null that is present gives the
  // sentinel. A pointer may also start with "#", the URI fragment form. The order matters near the
  // end: two parse calls on doc fail, and the get after them shows that the old value is still
  // there.
  const Case cases[] = {
      // get(pointer [, default])
      {"doc:get('/a/1')", "air"},
      {"doc:get('#/a/0')", "apple"},
      {"doc:get('/n/x')", "1.0"},
      {"math.type(doc:get('/n/x'))", "float"},
      {"doc:get('/n/y') == rapidjson.null", "true"},
      {"doc:get('/missing')", "nil"},
      {"doc:get('/missing', 'fallback')", "fallback"},
      {"doc:get('/a/5', 0)", "0"},
      {"rapidjson.isarray(doc:get('/e'))", "true"},
      // encode writes a whole float as an integer; stringify writes the document's double as is
      {"rapidjson.encode(doc:get(''), {sort_keys = true})", R"({"a":["apple","air"],"e":[],"n":{"x":1,"y":null}})"},
      {"select('#', doc:get('/a/0'))", "1"},
      // stringify keeps member order
      {"doc:stringify()", R"({"a":["apple","air"],"n":{"x":1.0,"y":null},"e":[]})"},
      {"rapidjson.Document():stringify()", "null"},
      {"rapidjson.Document({1, 2.5, {b = true}}):stringify()", R"([1,2.5,{"b":true}])"},
      {"rapidjson.Document('[1]'):stringify({pretty = true})", "[\n    1\n]"},
      {"rapidjson.Document(rapidjson.array()):stringify()", "[]"},
      // parse gives true, or false and the reason, and keeps the old value
      {"rapidjson.Document():parse('{\"q\":[1]}')", "true"},
      {"select(2, doc:parse('{\"q\":'))", "Invalid value. (5)"},
      {"select(2, doc:parse('\"\\\\udc00\"'))", "The surrogate pair in string is invalid. (1)"},
      {"doc:get('/a/0')", "apple"},
  };
  for (const Case& c : cases) EXPECT_EQ(lua.Eval(c.expression), c.result) << c.expression;

  // set(pointer, value) creates what is missing; "-" appends to an array.
  EXPECT_EQ(lua.Error(R"(
    local d = rapidjson.Document()
    d:set('/a', {'apple', 'air'})
    d:set('/a/-', 'ant')
    d:set('/a/0', 'axe')
    d:set('/b/c/0', {x = 1})
    d:set('/b/c/1', rapidjson.null)
    d:set('/f', 0.5)
    d:set('/a/3', 'arm')
    assert(d:stringify() == '{"a":["axe","air","ant","arm"],"b":{"c":[{"x":1},null]},"f":0.5}', d:stringify())
    d:set('', 7)
    assert(d:stringify() == '7')
  )"),
            "(no error)");

  struct Refused {
    const char* code;
    const char* message;
  };
  // In '/a/~2' the offset 4 is the character after the tilde, since a JSON pointer knows just ~0
  // and ~1. An index may equal the array size, which appends, but not exceed it, so 4000000000 is
  // refused and not filled with elements. Depth counts the path and the value together: 999 wraps
  // give 1000 levels, and the two objects for /x/y bring them over the limit.
  const Refused refused[] = {
      {"doc:get('a')", "invalid JSON pointer 'a' (at offset 0)"},
      {"doc:set('/a/~2', 1)", "invalid JSON pointer '/a/~2' (at offset 4)"},
      {"doc:set('/a/9', 1)", "array index 9 out of range (size 2)"},
      {"doc:set('/new/4000000000', 1)", "array index 4000000000 out of range (size 0)"},
      {"doc:set('/a/0', print)", "cannot encode a function value"},
      {"doc:set('/a/0', {0/0})", "cannot encode NaN or infinity"},
      {"doc:set(('/x'):rep(1001), 1)", "nesting deeper than 1000 levels"},
      {"local t = {} for i = 1, 999 do t = {t} end doc:set('/x/y', t)", "nesting deeper than 1000 levels"},
      {"rapidjson.Document('[1,')", "rapidjson.Document: Invalid value. (3)"},
      {"rapidjson.Document({[{}] = 1})", "table keys must be strings or numbers, not table"},
      {"doc.get({}, '')", "bad argument #1 to 'get' (rapidjson.Document expected, got table)"},
  };
  for (const Refused& r : refused) {
    std::string error = lua.Error(r.code);
    EXPECT_NE(error.find(r.message), std::string::npos) << r.code << ": " << error;
  }
  // Nothing refused changed the document.
  EXPECT_EQ(lua.Eval("doc:stringify()"), R"({"a":["apple","air"],"n":{"x":1.0,"y":null},"e":[]})");
  // Exactly at the limit: 998 wraps give 999 levels, and the root object makes 1000. This call
  // does change doc, so it has to come after the check that nothing changed.
  EXPECT_EQ(lua.Eval("(function() local t = {} for i = 1, 998 do t = {t} end doc:set('/x', t) return 'ok' end)()"),
            "ok");
}

// Saves a document, reads it into another and checks that the failures leave the second one as it
// was. The 2.0 from a Lua table comes back as 2, unlike the 1.0 in the test above, which was
// parsed from JSON text and stays 1.0. File errors come back as false and a message and are not
// raised.
TEST_F(RapidjsonModule, DocumentFiles) {
  brask_test::TempDir tmp{"brask_rapidjson_doc_"};
  lua.SetString("dir", tmp.path().string());
  EXPECT_EQ(lua.Error(R"(
    local d = rapidjson.Document({list = {1, 2.0, 'x'}})
    assert(d:save(dir .. '/d.json') == true)
    local e = rapidjson.Document()
    assert(e:parseFile(dir .. '/d.json') == true)
    assert(e:stringify() == '{"list":[1,2,"x"]}', e:stringify())
    assert(d:save(dir .. '/p.json', {pretty = true}))
    assert(rapidjson.load(dir .. '/p.json').list[3] == 'x')
    local ok, err = e:parseFile(dir .. '/missing.json')
    assert(ok == false and err:match('^cannot open'), err)
    assert(e:stringify() == '{"list":[1,2,"x"]}')
    local ok2, err2 = d:save(dir .. '/no/such/dir.json')
    assert(ok2 == false and err2:match('^cannot write'), err2)
  )"),
            "(no error)");
}

TEST_F(RapidjsonModule, SchemaValidation) {
  // The schema and the document are Lua source, not JSON: either may be a string of JSON text, a
  // table or a Document, and the cases mix these forms.
  struct Case {
    const char* schema;
    const char* document;
    const char* result;
  };
  // A failure names the keyword that was broken, the pointer to the value in the document and the
  // pointer to the rule in the schema. For hp = -3 these are "minimum", "/hp" and
  // "/properties/hp". Through "$ref":"#" a nested value is checked against the root again, so the
  // document pointer grows to /0/0/0 while the schema pointer stays empty.
  const Case cases[] = {
      {"'{\"type\": [\"string\", \"number\"]}'", "'\"x\"'", "true"},
      {"'{\"type\": [\"string\", \"number\"]}'", "'12'", "true"},
      {"{type = {'string', 'number'}}", "'true'", R"(false invalid "type" at "" (schema ""))"},
      {"rapidjson.Document('{\"type\":\"object\",\"required\":[\"id\"]}')", "'{\"id\":1}'", "true"},
      {"rapidjson.Document('{\"type\":\"object\",\"required\":[\"id\"]}')", "'{}'",
       R"(false invalid "required" at "" (schema ""))"},
      {"'{\"properties\":{\"hp\":{\"type\":\"integer\",\"minimum\":0}}}'", "{hp = 3}", "true"},
      {"'{\"properties\":{\"hp\":{\"type\":\"integer\",\"minimum\":0}}}'", "{hp = -3}",
       R"(false invalid "minimum" at "/hp" (schema "/properties/hp"))"},
      {"'{\"items\":{\"type\":\"string\"},\"maxItems\":2}'", "rapidjson.Document('[\"a\",\"b\"]')", "true"},
      {"'{\"items\":{\"type\":\"string\"},\"maxItems\":2}'", "rapidjson.Document('[\"a\",2]')",
       R"(false invalid "type" at "/1" (schema "/items"))"},
      {"'{\"items\":{\"type\":\"string\"},\"maxItems\":2}'", "{'a', 'b', 'c'}",
       R"(false invalid "maxItems" at "" (schema ""))"},
      {"'{\"pattern\":\"^[a-z]+$\"}'", "'\"abc\"'", "true"},
      {"'{\"pattern\":\"^[a-z]+$\"}'", "'\"ab1\"'", R"(false invalid "pattern" at "" (schema ""))"},
      // Recursive references validate nested values.
      {"'{\"type\":\"array\",\"items\":{\"$ref\":\"#\"}}'", "'[[[]],[]]'", "true"},
      {"'{\"type\":\"array\",\"items\":{\"$ref\":\"#\"}}'", "'[[[1]]]'",
       R"(false invalid "type" at "/0/0/0" (schema ""))"},
  };
  for (const Case& c : cases) {
    // The message is joined to the result just when there is one, so a success gives plain "true"
    // and a failure "false" followed by the text.
    std::string code = std::string("(function() local v = rapidjson.SchemaValidator(rapidjson.SchemaDocument(") +
                       c.schema + ")) local ok, message = v:validate(" + c.document +
                       ") return tostring(ok) .. (message and ' ' .. message or '') end)()";
    EXPECT_EQ(lua.Eval(code), c.result) << c.schema << " / " << c.document;
  }
  // One schema serves several validators, each usable again, and outlives its last reference.
  EXPECT_EQ(lua.Error(R"(
    local sd = rapidjson.SchemaDocument({type = 'object'})
    local a, b = rapidjson.SchemaValidator(sd), rapidjson.SchemaValidator(sd)
    sd = nil
    collectgarbage()
    for i = 1, 3 do
      assert(a:validate(rapidjson.Document('{}')) == true)
      assert(b:validate(rapidjson.Document('[]')) == false)
    end
  )"),
            "(no error)");
  // A schema that is not valid JSON raises an error with the parser's message and offset, where
  // decode would return them.
  EXPECT_NE(lua.Error("rapidjson.SchemaDocument('{')").find("Missing a name for object member. (1)"),
            std::string::npos);
  // What rapidjson's schema compiler or regular expression engine cannot take safely is refused:
  // reference cycles (endless recursion), and patterns that trip its parser or loop its matcher.
  struct Refused {
    const char* schema;
    const char* message;
  };
  // The last three "pattern" cases repeat something already repeated or something that can match
  // nothing: (a|b?)+ can take the empty b? forever without moving on. A self-reference is refused
  // here but accepted above under "items", where each step goes one level deeper into the document
  // and so ends. The raw strings use the delimiter j because a text such as a()" would end a plain
  // one.
  const Refused refused[] = {
      {R"j({"definitions":{"a":{"$ref":"#/definitions/b"},"b":{"$ref":"#/definitions/a"}},"$ref":"#/definitions/a"})j",
       "cyclic \"$ref\""},
      {R"j({"$ref":"#"})j", "cyclic \"$ref\""},
      {R"j({"pattern":"(a"})j", "unsupported pattern '(a'"},
      {R"j({"pattern":"a()"})j", "unsupported pattern 'a()'"},
      {R"j({"pattern":"{2}"})j", "unsupported pattern '{2}'"},
      {R"j({"pattern":"a**"})j", "unsupported pattern 'a**'"},
      {R"j({"pattern":"(a|b?)+"})j", "unsupported pattern '(a|b?)+'"},
      {R"j({"pattern":"(a{0,2})*"})j", "unsupported pattern '(a{0,2})*'"},
      {R"j({"patternProperties":{"x(":{}}})j", "unsupported pattern 'x('"},
  };
  for (const Refused& r : refused) {
    lua.SetString("schema", r.schema);
    EXPECT_EQ(lua.Error("rapidjson.SchemaDocument(schema)"), std::string("test:1: rapidjson.SchemaDocument: ") + r.message)
        << r.schema;
  }
  // Close to the refused patterns but accepted: the group (ab) cannot match nothing, so repeating
  // it makes progress, and {1,3} follows something it can count. In the next line x12 fits the
  // name pattern, and 1.5 is no integer, so validation fails.
  lua.SetString("schema", R"j({"patternProperties":{"^x[0-9]{1,3}$":{"type":"integer"}},"pattern":"(ab)*c+"})j");
  EXPECT_EQ(lua.Eval("rapidjson.SchemaValidator(rapidjson.SchemaDocument(schema)):validate({x12 = 1.5})"), "false");
  EXPECT_NE(lua.Error("rapidjson.SchemaValidator({})").find("rapidjson.SchemaDocument expected"), std::string::npos);
}

}  // namespace
