/*
 * Checks that ParseJson refuses input nested deeper than kMaxJsonDepth with an error instead of
 * exhausting the stack, and that it checks the encoding only when asked.
 */
#include "engine/core/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Nested(2, '[', ']') gives [[1]]. A plain value inside adds no level, so `depth` is the nesting
// of the whole text; an inner {} adds one more.
std::string Nested(size_t depth, char open, char close, const std::string& inner = "1") {
  return std::string(depth, open) + inner + std::string(depth, close);
}

}  // namespace

TEST(JsonReader, DeepInputIsRefusedWithoutOverflowingTheStack) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* error;
  } cases[] = {
      {"flat object", R"({"a": [1, {"b": 2}]})", true, ""},
      {"at the limit", Nested(engine::kMaxJsonDepth, '[', ']'), true, ""},
      {"one past the limit", Nested(engine::kMaxJsonDepth + 1, '[', ']'), false, "nesting deeper than 1000 levels"},
      {"150,000 arrays", Nested(150000, '[', ']'), false, "nesting deeper than 1000 levels"},
      {"150,000 unclosed", std::string(150000, '['), false, "at offset 150000"},
      {"objects in an object", "{\"k\":" + Nested(200000, '[', ']', "{}") + "}", false, "nesting deeper"},
      {"malformed", "{ not json", false, "at offset 2"},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    std::string error;
    EXPECT_EQ(engine::ParseJson(doc, c.text, &error), c.ok) << c.name;
    if (!c.ok) {
      // Compares only a part of the message. For "{ not json" that is offset 2, the n after the
      // brace and the space.
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

TEST(JsonReader, ValidatesUtf8WhenAsked) {
  rapidjson::Document doc;
  // The byte 0xFF cannot occur in UTF-8, yet the default mode lets it through.
  const std::string bad = "[\"\xff\"]";
  EXPECT_TRUE(engine::ParseJson(doc, bad));
  std::string error;
  EXPECT_FALSE(engine::ParseJson(doc, bad, &error, engine::JsonUtf8::Validate));
  EXPECT_NE(error.find("Invalid encoding"), std::string::npos) << error;
}
