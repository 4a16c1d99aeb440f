/*
 * Checks UTF-8 and writes quoted JSON strings, both guided by one 256-entry table that sorts bytes
 * into plain, to be escaped, multi-byte lead or invalid. Both pass over plain runs quickly,
 * sixteen bytes at a time where SSE2 is present, and hand a multi-byte lead to the same check of
 * its whole sequence. Neither allocates; quoting writes straight into the caller's buffer.
 */
#include "engine/script/modules/json_string.h"

#include <array>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace engine::script::json {
namespace {

enum : uint8_t { kPlain = 0, kEscape = 1, kMultiByte = 2, kInvalid = 3 };

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = kEscape;
  classes['"'] = kEscape;
  classes['\\'] = kEscape;
  for (int c = 0x80; c < 0x100; ++c) classes[c] = kInvalid;
  // Must follow the loop above, which marks 0x80..0xFF invalid. What stays invalid as a first byte
  // is the continuation range, C0 and C1 (overlong only) and F5..FF.
  for (int c = 0xC2; c <= 0xF4; ++c) classes[c] = kMultiByte;
  return classes;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence starting at p (lead byte C2..F4), or 0. Overlong forms,
// surrogates and code points past U+10FFFF are refused.
std::size_t SequenceLength(const uint8_t* p, const uint8_t* end) {
  uint8_t lead = p[0];
  std::size_t left = static_cast<std::size_t>(end - p);
  // The second byte needs no range check here, because the table keeps C0 and C1 from reaching
  // this function.
  if (lead < 0xE0) return left >= 2 && Continuation(p[1]) ? 2 : 0;
  if (lead < 0xF0) {
    if (left < 3 || !Continuation(p[1]) || !Continuation(p[2])) return 0;
    // The second byte alone settles these limits: E0 9F BF would be U+07FF, which fits in two
    // bytes, and ED A0 80 would be U+D800.
    if (lead == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (lead == 0xED && p[1] > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (left < 4 || !Continuation(p[1]) || !Continuation(p[2]) || !Continuation(p[3])) return 0;
  if (lead == 0xF0 && p[1] < 0x90) return 0;  // overlong
  if (lead == 0xF4 && p[1] > 0x8F) return 0;  // past U+10FFFF
  return 4;
}

}  // namespace

bool IsUtf8(const char* s, std::size_t n) {
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  const uint8_t* end = p + n;
  while (p < end) {
#ifdef __SSE2__
    // Sixteen ASCII bytes at a time.
    while (end - p >= 16 && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0) p += 16;
#endif
    while (p < end && *p < 0x80) ++p;
    if (p == end) break;
    if (kClasses[*p] != kMultiByte) return false;
    std::size_t len = SequenceLength(p, end);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

std::size_t QuoteString(const char* s, std::size_t n, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  const uint8_t* end = p + n;
  char* o = out;
  *o++ = '"';
  while (p < end) {
#ifdef __SSE2__
    // Sixteen bytes at a time while none needs a look: control bytes and bytes from 0x80 up
    // are negative or below 0x20 as signed bytes.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
      int mask = _mm_movemask_epi8(special);
      // All sixteen go out; the output has room, and bytes past the run are overwritten next.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      if (mask != 0) {
        int k = __builtin_ctz(static_cast<unsigned>(mask));
        // The lowest set bit marks the first byte that needs a look. For abcd followed by a quote,
        // k is 4: four bytes count as written and the quote goes through the switch below.
        o += k;
        p += k;
        break;
      }
      o += 16;
      p += 16;
    }
#endif
    while (p < end && kClasses[*p] == kPlain) *o++ = static_cast<char>(*p++);
    if (p == end) break;
    uint8_t c = *p;
    switch (kClasses[c]) {
      case kEscape: {
        *o++ = '\\';
        switch (c) {
          case '"': *o++ = '"'; break;
          case '\\': *o++ = '\\'; break;
          case '\b': *o++ = 'b'; break;
          case '\f': *o++ = 'f'; break;
          case '\n': *o++ = 'n'; break;
          case '\r': *o++ = 'r'; break;
          case '\t': *o++ = 't'; break;
          default:
            *o++ = 'u';
            *o++ = '0';
            *o++ = '0';
            *o++ = kHex[c >> 4];
            *o++ = kHex[c & 15];
            break;
        }
        ++p;
        break;
      }
      case kMultiByte: {
        std::size_t len = SequenceLength(p, end);
        // Zero cannot be mistaken for a length, since even an empty string yields two quotes. The
        // output may already hold part of the text.
        if (len == 0) return 0;
        for (std::size_t i = 0; i < len; ++i) *o++ = static_cast<char>(*p++);
        break;
      }
      default:
        return 0;
    }
  }
  *o++ = '"';
  return static_cast<std::size_t>(o - out);
}

}  // namespace engine::script::json
