#pragma once
// Digests for scripts: SHA-256 in hex, HMAC-SHA256 in Base64, and the pointer width.
#include <string>

namespace Wexa::Brask {

class CommonUtil {
 public:
  // 64 lower-case hex digits of the SHA-256 of the UTF-8 bytes.
  static std::string SHA256(const std::string& str);
  // HMAC-SHA256 (RFC 2104) keyed by `signKey`, as standard Base64.
  static std::string HmacSHA256(const std::string& str, const std::string& signKey);
  static bool Is64Bit() { return sizeof(void*) != 4; }
};

}  // namespace Wexa::Brask
