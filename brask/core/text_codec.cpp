#include "brask/core/text_codec.h"

#include <openssl/evp.h>

#include <limits>

namespace Wexa::Brask {

void AppendUtf8(std::string& out, uint32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The lead byte takes the top bits and each following byte six more: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The caller must ensure i < s.size(). Each call moves i forward by at least one byte, so loops
// over it end even on bad input.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len;
  uint32_t cp, min;
  // C0 and C1 could only begin overlong forms, and F5 upward only values past U+10FFFF, so they
  // fall to the last branch.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  size_t k = i + 1;
  for (int n = 1; n < len; ++n, ++k) {
    if (k >= s.size() || (b(k) & 0xC0) != 0x80) {
      i = k;  // the bad prefix is one replacement
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // The value needs checking even when the byte pattern is right: E0 80 80 decodes to 0, below min
  // 0x800, and the three bytes become one replacement.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    i = k;
    return 0xFFFD;
  }
  i = k;
  return cp;
}

namespace {
// Where the first malformed sequence starts; npos when there is none.
size_t FirstMalformed(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t at = i;
    if (NextCodePoint(bytes, i) == 0xFFFD && bytes.substr(at, 3) != "\xEF\xBF\xBD") return at;
  }
  return std::string_view::npos;
}

std::string Replaced(std::string_view bytes, size_t from) {
  std::string out(bytes.substr(0, from));
  size_t i = from;
  while (i < bytes.size()) AppendUtf8(out, NextCodePoint(bytes, i));
  return out;
}
}  // namespace

std::string DecodeUtf8Text(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Fast path: most files are valid.
  const size_t bad = FirstMalformed(bytes);
  return bad == std::string_view::npos ? std::string(bytes) : Replaced(bytes, bad);
}

void MakeValidUtf8(std::string& text) {
  const size_t bad = FirstMalformed(text);
  if (bad != std::string_view::npos) text = Replaced(text, bad);
}

std::string Base64Encode(std::string_view bytes) {
  // Four characters per started group of three bytes, so 4 bytes give 8. EVP_EncodeBlock also
  // writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  // EVP_DecodeBlock tolerates surrounding white space, so the alphabet is checked first; this also
  // rejects "=" before the tail.
  for (size_t k = 0; k < text.size() - pad; ++k) {
    char c = text[k];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!ok) return std::nullopt;
  }
  if (text.empty()) return std::string();
  std::string out(3 * (text.size() / 4), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts padding as zero bytes: "QQ==" yields n = 3, and removing pad = 2 leaves one
  // byte.
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string ToLowerHex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (size_t k = 0; k < n; ++k) {
    out[2 * k] = digits[bytes[k] >> 4];
    out[2 * k + 1] = digits[bytes[k] & 15];
  }
  return out;
}

std::optional<int32_t> ParseInt32(std::string_view t) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  bool neg = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // One past the int32 maximum is let through because "-2147483648" needs it; "+2147483648"
    // fails the range check below. Leaving early also keeps v from overflowing on long digit runs.
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return std::nullopt;
  return static_cast<int32_t>(v);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape at `i`, or -1.
int EscapeAt(std::string_view s, size_t i) {
  // The length test comes first so the reads below stay in bounds, also when UnescapeUnicode looks
  // for a second half at the end of the text.
  if (i + 6 > s.size() || s[i] != '\\' || (s[i + 1] != 'u' && s[i + 1] != 'U')) return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int d = HexDigit(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

std::string UnescapeUnicode(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    int u = EscapeAt(s, i);
    if (u < 0) {
      out += s[i++];
      continue;
    }
    i += 6;
    if (u >= 0xD800 && u <= 0xDBFF) {
      // Only looks ahead: if no low half follows, i stays put and the next round handles that text
      // by itself.
      int lo = EscapeAt(s, i);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        i += 6;
        AppendUtf8(out, 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(lo) - 0xDC00));
        continue;
      }
    }
    AppendUtf8(out, static_cast<uint32_t>(u));  // a lone half becomes U+FFFD
  }
  return out;
}

}  // namespace Wexa::Brask
