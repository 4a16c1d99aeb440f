#pragma once
// Text and byte codecs shared by the settings files and the hash helpers: UTF-8 with the
// replacement character for bad input, UTF-16 code units, Base64, lower-case hex and the
// decimal integer forms the settings files accept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Wexa::Brask {

// Appends the UTF-8 form of `codePoint` (U+FFFD for surrogates and values past U+10FFFF).
void AppendUtf8(std::string& out, uint32_t codePoint);

// Calls `unit(uint16_t)` for every UTF-16 code unit of the UTF-8 text; malformed bytes count as U+FFFD.
template <class F>
void ForEachUtf16Unit(std::string_view utf8, F&& unit);

// The text with every malformed UTF-8 sequence replaced by U+FFFD, and a leading byte-order mark dropped.
std::string DecodeUtf8Text(std::string_view bytes);
// Replaces every malformed UTF-8 sequence of `text` by U+FFFD in place; a valid text is not copied.
void MakeValidUtf8(std::string& text);

// Standard Base64 with "=" padding and no line breaks.
std::string Base64Encode(std::string_view bytes);
// Strict standard Base64: length a multiple of 4, padding only at the end; nullopt otherwise.
std::optional<std::string> Base64Decode(std::string_view text);

std::string ToLowerHex(const unsigned char* bytes, size_t n);

// A 32-bit decimal integer with optional white space around it and an optional sign; nullopt
// when the text is anything else or out of range.
std::optional<int32_t> ParseInt32(std::string_view text);

// Every "\uXXXX" or "\UXXXX" (hex digits in either case) replaced by that UTF-16 code unit;
// a surrogate pair written as two escapes becomes one character, a lone half U+FFFD.
std::string UnescapeUnicode(std::string_view text);

// --- implementation of the template ---------------------------------------------------------

// Decodes one code point at `i` and advances; malformed input gives U+FFFD and skips one byte
// (or the whole maximal bad prefix).
uint32_t NextCodePoint(std::string_view s, size_t& i);

template <class F>
void ForEachUtf16Unit(std::string_view utf8, F&& unit) {
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp = NextCodePoint(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      unit(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      unit(static_cast<uint16_t>(cp));
    }
  }
}

}  // namespace Wexa::Brask
