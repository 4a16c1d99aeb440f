#pragma once
// Number text for JSON, as rapidjson's own writer writes numbers for Lua values.
#include <cstddef>
#include <cstdint>

namespace engine::script::json {

// Room for any double or int64 text written below.
inline constexpr std::size_t kNumberTextSize = 32;

// -2^63 <= value < 2^63 with no fraction: written as an integer.
bool IsWholeInt64(double value);

// Writes a finite double and returns its length: a whole value in the 64-bit integer range as
// that integer (1990, not 1990.0), anything else as rapidjson's writer writes a double (1e20 is
// "100000000000000000000.0", 2.3456789012e76 stays in exponent form).
std::size_t FormatDouble(double value, char* out);

// Writes an integer in decimal and returns its length.
std::size_t FormatInteger(int64_t value, char* out);

}  // namespace engine::script::json
