// libFuzzer entry: arbitrary bytes as an effect description. Either a description comes back
// or the parser refuses with its own error; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brask/effects/effect_struct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const ZEffect::EffectStruct e = ZEffect::ParseEffectStruct(text, "fuzz_effect");
    for (const auto& t : e.trackInfoList)
      if (static_cast<int32_t>(t.timelineTrackType) < 0 || static_cast<int32_t>(t.timelineTrackType) > 15) __builtin_trap();
  } catch (const ZEffect::EffectDescriptionError&) {
  }
  return 0;
}
