/*
 * Computes SHA-256 digests with OpenSSL and returns them as text. The plain digest comes back as
 * 64 lowercase hex digits, the keyed one as Base64, so the two forms cannot be compared directly.
 * A failing OpenSSL call throws and never yields an empty result.
 */
#include "brask/core/common_util.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "brask/core/text_codec.h"

namespace Wexa::Brask {

std::string CommonUtil::SHA256(const std::string& str) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(str.data(), str.size(), md, &n, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 failed");
  return ToLowerHex(md, n);
}

std::string CommonUtil::HmacSHA256(const std::string& str, const std::string& signKey) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), signKey.data(), static_cast<int>(signKey.size()),
            reinterpret_cast<const unsigned char*>(str.data()), str.size(), md, &n))
    throw std::runtime_error("HMAC-SHA256 failed");
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(md), n));
}

}  // namespace Wexa::Brask
