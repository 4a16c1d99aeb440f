#pragma once
// Number text for JSON: floats in the shortest form that reads back to the same double.
#include <cstddef>
#include <cstdint>

namespace engine::script::json {

// Room for any double or int64 text written below.
inline constexpr std::size_t kNumberTextSize = 32;

// Writes a finite double and returns its length. Integral values keep a ".0" (or an exponent)
// so that they read back as floats, not integers.
std::size_t FormatDouble(double value, char* out);

// Writes an integer in decimal and returns its length.
std::size_t FormatInteger(int64_t value, char* out);

}  // namespace engine::script::json
