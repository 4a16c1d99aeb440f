#include "engine/script/modules/json_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace engine::script::json {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For a number from_chars found out of range: whether it is too small rather than too large,
// from the decimal exponent of its first nonzero digit.
bool Underflows(const char* p, const char* end) {
  if (p < end && *p == '-') ++p;
  int64_t lead = 0;
  bool seen = false;
  int64_t intDigits = 0;
  for (; p < end && IsDigit(*p); ++p, ++intDigits) {
    if (!seen && *p != '0') {
      seen = true;
      lead = -intDigits;  // completed below once the integer part's length is known
    }
  }
  if (seen) lead += intDigits - 1;
  if (p < end && *p == '.') {
    ++p;
    for (int64_t k = 1; p < end && IsDigit(*p); ++p, ++k) {
      if (!seen && *p != '0') {
        seen = true;
        lead = -k;
      }
    }
  }
  int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    for (; p < end && IsDigit(*p); ++p) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent < 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at p (p[0] == '\\'), or -1.
int EscapedUnit(const char* p, const char* end) {
  if (end - p < 6 || p[1] != 'u') return -1;
  int unit = 0;
  for (int i = 2; i < 6; ++i) {
    int h = HexValue(p[i]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

// The common short number exactly: a significand of at most 15 digits is exact in a double,
// and so is 10^k for k <= 22, so one multiplication or division rounds correctly.
bool FastDouble(const char* p, const char* end, double& out) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  bool negative = *p == '-';
  if (negative) ++p;
  uint64_t significand = 0;
  int digits = 0;
  int exponent = 0;
  for (; p < end && IsDigit(*p); ++p) {
    if (significand != 0 || *p != '0') ++digits;
    significand = significand * 10 + static_cast<uint64_t>(*p - '0');
    if (digits > 15) return false;
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) {
      if (significand != 0 || *p != '0') ++digits;
      significand = significand * 10 + static_cast<uint64_t>(*p - '0');
      --exponent;
      if (digits > 15) return false;
    }
  }
  if (p < end) {  // 'e' or 'E'
    ++p;
    bool negativeExponent = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int e = 0;
    for (; p < end; ++p) {
      e = e * 10 + (*p - '0');
      if (e > 1000) return false;
    }
    exponent += negativeExponent ? -e : e;
  }
  if (exponent < -22 || exponent > 22) return false;
  double value = static_cast<double>(significand);
  value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
  out = negative ? -value : value;
  return true;
}

}  // namespace

Number ParseNumber(const char* text, std::size_t length) {
  const char* end = text + length;
  Number number{Number::Integer, 0, 0.0};
  // Up to 18 digits always fit int64; longer integers go through from_chars.
  const char* digits = text + (length > 0 && text[0] == '-');
  if (end - digits <= 18) {
    uint64_t value = 0;
    const char* p = digits;
    for (; p < end && IsDigit(*p); ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (p == end) {
      number.integer = digits == text ? static_cast<int64_t>(value) : -static_cast<int64_t>(value);
      return number;
    }
  } else if (std::memchr(text, '.', length) == nullptr && std::memchr(text, 'e', length) == nullptr &&
             std::memchr(text, 'E', length) == nullptr) {
    auto [ptr, ec] = std::from_chars(text, end, number.integer);
    if (ec == std::errc() && ptr == end) return number;
  }
  number.kind = Number::Float;
  if (FastDouble(text, end, number.value)) return number;
  auto [ptr, ec] = std::from_chars(text, end, number.value);
  if (ec == std::errc()) {
    number.kind = Number::Float;
  } else if (ec == std::errc::result_out_of_range && Underflows(text, end)) {
    number.kind = Number::Float;
    number.value = text[0] == '-' ? -0.0 : 0.0;
  } else {
    number.kind = Number::TooBig;
  }
  return number;
}

std::size_t LoneLowSurrogate(const BoundedStream& stream, std::size_t quote) {
  const char* text = stream.Begin();
  // The opening quote is the nearest one before that is not escaped: the string holds no
  // other raw quote.
  std::size_t open = quote;
  while (open > 0) {
    --open;
    if (text[open] != '"') continue;
    std::size_t slashes = 0;
    while (slashes < open && text[open - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) break;
  }
  const char* end = text + quote;
  for (const char* p = text + open + 1; p < end; ++p) {
    if (*p != '\\') continue;
    int unit = EscapedUnit(p, end);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      p += 11;  // the reader checked that a low half follows
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return static_cast<std::size_t>(p - text);
    } else {
      ++p;  // the escaped character
    }
  }
  return std::numeric_limits<std::size_t>::max();
}

}  // namespace engine::script::json
