/*
 * Strips the marker from a chunk and undoes its one-byte XOR.
 */
#include "brask/core/lua_encrypt_util.h"

#include <cstdint>

namespace Wexa::Brask {

std::string LuaEncryptUtil::GetDecryptBytes(std::string_view bytes) {
  if (bytes.substr(0, encryptChars.size()) != encryptChars) return std::string(bytes);
  std::string out(bytes.substr(encryptChars.size()));
  // A rest of 258 bytes gives key 2; one of 256 gives key 0.
  const auto key = static_cast<uint8_t>(out.size() & 0xFF);
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ key);
  return out;
}

}  // namespace Wexa::Brask
