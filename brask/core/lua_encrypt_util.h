#pragma once
// The de-scrambler of marked Lua chunks (nothing in the framework produces or reads them): a
// chunk that begins with the marker "NB" is the rest of its bytes, each combined by exclusive or
// with a one-byte key taken from the length of that rest (its low byte).
#include <string>
#include <string_view>

namespace Wexa::Brask {

class LuaEncryptUtil {
 public:
  static constexpr std::string_view encryptChars = "NB";
  // The chunk without the marker, de-scrambled; a chunk without the marker unchanged.
  static std::string GetDecryptBytes(std::string_view bytes);
};

}  // namespace Wexa::Brask
