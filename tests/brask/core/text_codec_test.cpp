/*
 * Fixes the exact results of the Base64, UTF-8 and unicode-escape helpers with tables of inputs
 * and outputs. Base64 decoding rejects malformed input outright, while the two text functions
 * replace or keep what they cannot decode.
 */
#include "brask/core/text_codec.h"

#include <gtest/gtest.h>

using namespace Wexa::Brask;

TEST(TextCodec, Base64RoundTripAndStrictDecode) {
  const std::string samples[] = {"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)};
  const char* encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "AP8Q"};
  for (size_t i = 0; i < std::size(samples); ++i) {
    EXPECT_EQ(Base64Encode(samples[i]), encoded[i]);
    EXPECT_EQ(Base64Decode(encoded[i]), samples[i]);
  }
  // Padding must be complete and final, and even a trailing newline or a leading space is
  // rejected.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm=v", "Zm9*", " Zm9v", "====", "Zg==Zg=="})
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}

TEST(TextCodec, MalformedUtf8BecomesReplacementCharacter) {
  // A leading byte order mark is dropped. The literal "a\xFF" is split before "b" because b is a
  // hex digit and would join the escape.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBFwith bom", "with bom"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong form of "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},                  // an encoded surrogate
      {"cut \xE4\xB8", "cut \xEF\xBF\xBD"},              // truncated at the end
      {"\xEF\xBF\xBD kept", "\xEF\xBF\xBD kept"},        // a real U+FFFD stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (auto& c : cases) EXPECT_EQ(DecodeUtf8Text(c.in), c.out);
}

TEST(TextCodec, UnescapeUnicodeEscapes) {
  // The pair D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, written as four UTF-8
  // bytes. Incomplete or non-hex escapes stay as they were.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\\u0041\\U0042\\u004a\\u004A", "ABJJ"},
      {"\\u4e2d", "\xE4\xB8\xAD"},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},  // a pair is one character
      {"\\ud83d x", "\xEF\xBF\xBD x"},         // a lone half
      {"\\u12", "\\u12"},
      {"\\x0041 \\\\", "\\x0041 \\\\"},
      {"\\u00zz", "\\u00zz"},
  };
  for (auto& c : cases) EXPECT_EQ(UnescapeUnicode(c.in), c.out) << c.in;
}
