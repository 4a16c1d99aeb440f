// libFuzzer entry: arbitrary bytes through the decoder of every record shape. A refusal is a
// RecordFormatError; anything else (a crash, a sanitizer report, a stray exception) is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/brask/config/record_shapes.h"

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
  record_fuzz::ForEachRecordShape([&]<class T>() { Decode<T>(bytes); });
  return 0;
}
