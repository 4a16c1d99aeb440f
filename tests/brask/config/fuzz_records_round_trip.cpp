// libFuzzer entry: arbitrary bytes decoded as every record shape; what a decode accepts encodes,
// decodes and encodes again to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/brask/config/record_shapes.h"

namespace {
using namespace Wexa::Brask;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

template <class T>
void RoundTrip(std::string_view bytes) {
  std::string once;
  try {
    once = Serialize(Deserialize<T>(bytes));
  } catch (const RecordFormatError&) {
    return;
  }
  // The encoder's own output is always accepted.
  Check(Serialize(Deserialize<T>(once)) == once);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  record_fuzz::ForEachRecordShape([&]<class T>() { RoundTrip<T>(bytes); });
  return 0;
}
