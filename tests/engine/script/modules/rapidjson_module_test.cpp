// The "rapidjson" Lua module: round trips, arrays versus objects, numbers, text, limits, errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/script/modules/lua_test_state.h"
#include "tests/support/temp_dir.h"

namespace {

class RapidjsonModule : public ::testing::Test {
 protected:
  // decode, then encode with sorted keys.
  std::string Canonical(const std::string& json) {
    lua.SetString("input", json);
    return lua.Eval("rapidjson.encode(assert(rapidjson.decode(input)), {sort_keys = true})");
  }

  LuaTestState lua;
};

TEST_F(RapidjsonModule, DecodeEncodeRoundTrips) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[1,2,3],"c":{"d":null,"e":"x"}})", R"({"a":1,"b":[1,2,3],"c":{"d":null,"e":"x"}})"},
      {R"( { "z" : [ ] , "y" : { } } )", R"({"y":{},"z":[]})"},
      {"[null,null,1]", "[null,null,1]"},
      {"[[[[]]]]", "[[[[]]]]"},
      {R"("text")", R"("text")"},
      {"true", "true"},
      {"null", "null"},
      {"1.0", "1.0"},
      {"-0.5", "-0.5"},
      {"0.1", "0.1"},
      {"1e2", "100.0"},
      {"1E+300", "1e+300"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551616.0"},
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
  const Case cases[] = {
      {"\xC3\xA9", true},           {"\xC0\xAF", false},          {"\xC1\xBF", false},
      {"\xE0\xA0\x80", true},       {"\xE0\x80\xAF", false},      {"\xED\x9F\xBF", true},
      {"\xED\xA0\x80", false},      {"\xEF\xBF\xBF", true},       {"\xF0\x90\x80\x80", true},
      {"\xF0\x8F\xBF\xBF", false},  {"\xF4\x8F\xBF\xBF", true},   {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},  {"\x80", false},               {"\xE4\xB8", false},
      {"0123456789abcdef0123\xff", false},
  };
  for (const Case& c : cases) {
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
  EXPECT_EQ(lua.Eval("rapidjson.decode('9007199254740993') == 9007199254740993"), "true");
  EXPECT_EQ(lua.Eval("rapidjson.encode(9007199254740993)"), "9007199254740993");
  EXPECT_EQ(lua.Eval("rapidjson.encode(math.mininteger)"), "-9223372036854775808");

  struct Case {
    const char* value;
    const char* text;
  };
  const Case floats[] = {
      {"0.1", "0.1"},        {"1/3", "0.3333333333333333"}, {"2.0", "2.0"},        {"-0.0", "-0.0"},
      {"1e21", "1e+21"},     {"5e-324", "5e-324"},          {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"123456.789", "123456.789"},
  };
  for (const Case& c : floats) EXPECT_EQ(lua.Eval(std::string("rapidjson.encode(") + c.value + ")"), c.text) << c.value;

  // Every float survives encode then decode bit for bit.
  EXPECT_EQ(lua.Error(R"(
    local values = {0.1, 1/3, math.pi, -1e-300, 2^53 + 0.5, 1e308, 4.9e-324, 123.456e-7}
    for i = 1, 1000 do values[#values + 1] = (math.random() - 0.5) * 10 ^ math.random(-30, 30) end
    for _, v in ipairs(values) do
      local back = rapidjson.decode(rapidjson.encode(v))
      assert(back == v and math.type(back) == "float", string.format("%.17g came back as %s", v, tostring(back)))
    end
  )"),
            "(no error)");
}

TEST_F(RapidjsonModule, TablesAreArraysOnlyWithKeysOneToN) {
  struct Case {
    const char* table;
    const char* json;
  };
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
  EXPECT_EQ(lua.Eval("rapidjson.isarray({1, 2})"), "false");
  EXPECT_EQ(lua.Eval("rapidjson.isobject('x')"), "false");
  EXPECT_EQ(lua.Eval("getmetatable(rapidjson.array({})).__jsontype"), "array");
  EXPECT_EQ(lua.Eval("rapidjson.isobject(rapidjson.array(rapidjson.object({})))"), "false");
  // A table with a metatable of its own keeps it; the mark goes into that metatable.
  EXPECT_EQ(lua.Eval(R"((function()
    local meta = {__index = {}}
    local t = rapidjson.array(setmetatable({}, meta))
    return tostring(getmetatable(t) == meta) .. " " .. rapidjson.encode(t)
  end)())"),
            "true []");
  EXPECT_EQ(lua.Eval("rapidjson.encode(setmetatable({}, {__jsontype = 'array'}))"), "[]");
}

TEST_F(RapidjsonModule, NullIsOneSentinelBothWays) {
  EXPECT_EQ(lua.Eval("rapidjson.decode('null') == rapidjson.null"), "true");
  EXPECT_EQ(lua.Eval("type(rapidjson.null)"), "userdata");
  EXPECT_EQ(lua.Eval("rapidjson.decode('{\"a\":null}').a == rapidjson.null"), "true");
  EXPECT_EQ(lua.Eval("#rapidjson.decode('[null,null]')"), "2");
  EXPECT_EQ(lua.Eval("rapidjson.encode({rapidjson.null, 1})"), "[null,1]");
  EXPECT_EQ(lua.Eval("rapidjson.encode(nil)"), "null");
}

TEST_F(RapidjsonModule, DepthLimitOnDecodeAndEncode) {
  std::string ok(1000, '[');
  ok += std::string(1000, ']');
  std::string deep(1001, '[');
  deep += std::string(1001, ']');
  lua.SetString("ok", ok);
  lua.SetString("deep", deep);
  EXPECT_EQ(lua.Eval("rapidjson.encode(rapidjson.decode(ok)) == ok"), "true");
  EXPECT_EQ(lua.Eval("select(2, rapidjson.decode(deep))"), "nesting deeper than 1000 levels at offset 1001");

  EXPECT_EQ(lua.Eval("rapidjson.decode(deep) == nil"), "true");
  std::string tooDeep = lua.Error("local t = {} for i = 1, 1000 do t = {t} end rapidjson.encode(t)");
  EXPECT_NE(tooDeep.find("nesting deeper than 1000 levels"), std::string::npos) << tooDeep;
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
      {"", "The document is empty at offset 0"},
      {"   ", "The document is empty at offset 3"},
      {"[1,]", "Invalid value at offset 3"},
      {"{\"a\" 1}", "Missing a colon after a name of object member at offset 5"},
      {"{\"a\":1 \"b\":2}", "Missing a comma or '}' after an object member at offset 7"},
      {"[1] x", "The document root must not be followed by other values at offset 4"},
      {"\"abc", "Missing a closing quotation mark in string at offset 4"},
      {"\"\xff\"", "Invalid encoding in string at offset 1"},
      {"\"\\ud800\"", "The surrogate pair in string is invalid at offset 1"},
      {"\"\\x\"", "Invalid escape character in string at offset 1"},
      {"[1e999]", "Number too big to be stored in double at offset 1"},
      {"nul", "Invalid value at offset 3"},
      {std::string("[1]\0[2]", 7), "unexpected NUL character at offset 3"},
      {std::string("\0", 1), "unexpected NUL character at offset 0"},
  };
  for (const Case& c : cases) {
    lua.SetString("input", c.input);
    EXPECT_EQ(lua.Eval("select('#', rapidjson.decode(input)) == 2 and select(2, rapidjson.decode(input))"),
              c.message)
        << c.input;
  }
  EXPECT_EQ(lua.Eval("rapidjson.decode('[1,2') == nil"), "true");
}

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
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_EQ(lua.Eval("rapidjson.encode(rapidjson.load(path), {sort_keys = true})"),
            R"({"flag":false,"list":[1,2.5,"x"]})");
  EXPECT_EQ(lua.Eval("rapidjson.dump({1}, path, {pretty = true}) and rapidjson.encode(rapidjson.load(path))"), "[1]");

  lua.SetString("missing", (dir / "missing.json").string());
  EXPECT_EQ(lua.Eval("select(2, rapidjson.load(missing)):match('^cannot open') ~= nil"), "true");
  lua.SetString("unwritable", (dir / "no" / "such" / "dir.json").string());
  EXPECT_EQ(lua.Eval("select(2, rapidjson.dump({}, unwritable)):match('^cannot write') ~= nil"), "true");
  std::FILE* f = std::fopen((dir / "bad.json").string().c_str(), "wb");
  std::fputs("{\"a\":}", f);
  std::fclose(f);
  lua.SetString("bad", (dir / "bad.json").string());
  EXPECT_EQ(lua.Eval("select(2, rapidjson.load(bad))"), "Invalid value at offset 5");
}

}  // namespace
