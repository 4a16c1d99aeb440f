#pragma once
// Quoted JSON strings: escapes what JSON requires and checks UTF-8 in one pass.
#include <cstddef>

namespace engine::script::json {

// The most a string of n bytes can take once quoted ("\u00XX" for every byte).
inline constexpr std::size_t QuotedSizeBound(std::size_t n) { return 6 * n + 2; }

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsUtf8(const char* s, std::size_t n);

// Writes `s` quoted and escaped into `out` (room for QuotedSizeBound(n)); returns the length
// written, or 0 when `s` is not valid UTF-8.
std::size_t QuoteString(const char* s, std::size_t n, char* out);

}  // namespace engine::script::json
