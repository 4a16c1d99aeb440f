// libFuzzer entry: arbitrary bytes through the decoder of every record shape. A refusal is a
// RecordFormatError; anything else (a crash, a sanitizer report, a stray exception) is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brask/config/record_resolver.h"

namespace {
using namespace Wexa::Brask;

template <class T>
void Decode(std::string_view bytes) {
  try {
    T value = Deserialize<T>(bytes);
    // What was read writes back and reads again.
    (void)Deserialize<T>(Serialize(value));
  } catch (const RecordFormatError&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Decode<std::shared_ptr<SceneObject>>(bytes);
  Decode<std::shared_ptr<SceneConfig>>(bytes);
  Decode<SSceneConfig>(bytes);
  Decode<std::shared_ptr<HSceneConfig>>(bytes);
  Decode<std::shared_ptr<SAnimationFrame>>(bytes);
  Decode<SEffectSoundConfig>(bytes);
  Decode<Vector4_Float>(bytes);
  return 0;
}
