/*
 * Turns doubles and 64-bit integers into locale-independent decimal text in the caller's buffer,
 * with no terminating NUL.
 */
#include "engine/script/modules/json_number.h"

#include <charconv>
#include <cstring>

namespace engine::script::json {

std::size_t FormatDouble(double value, char* out) {
  auto result = std::to_chars(out, out + kNumberTextSize - 3, value);
  std::size_t n = static_cast<std::size_t>(result.ptr - out);
  // The shortest text of 3.0 is "3", which becomes "3.0"; 1e+30 already shows an exponent.
  if (std::memchr(out, '.', n) == nullptr && std::memchr(out, 'e', n) == nullptr) {
    out[n++] = '.';
    out[n++] = '0';
  }
  return n;
}

std::size_t FormatInteger(int64_t value, char* out) {
  auto result = std::to_chars(out, out + kNumberTextSize, value);
  return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace engine::script::json
