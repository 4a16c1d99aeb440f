/*
 * Tests whether a double is a whole int64 and writes numbers as text, sending whole doubles
 * through the integer formatter.
 */
#include "engine/script/modules/json_number.h"

#include <rapidjson/internal/dtoa.h>

#include <charconv>
#include <cmath>

namespace engine::script::json {

// NaN and infinities fail these tests, and 2^63 is excluded because it does not fit int64_t.
bool IsWholeInt64(double value) {
  // Both bounds are exact in a double.
  return value >= -9223372036854775808.0 && value < 9223372036854775808.0 && std::floor(value) == value;
}

std::size_t FormatDouble(double value, char* out) {
  if (IsWholeInt64(value)) return FormatInteger(static_cast<int64_t>(value), out);
  return static_cast<std::size_t>(rapidjson::internal::dtoa(value, out) - out);
}

std::size_t FormatInteger(int64_t value, char* out) {
  auto result = std::to_chars(out, out + kNumberTextSize, value);
  return static_cast<std::size_t>(result.ptr - out);
}

}  // namespace engine::script::json
