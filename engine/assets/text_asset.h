#pragma once
// Raw bytes of a file asset; the kind of every file the registry knows no better kind for.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class TextAsset : public Object {
  BRASK_TYPE(TextAsset, "Engine", Object)
 public:
  std::vector<uint8_t> bytes;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

}  // namespace engine
