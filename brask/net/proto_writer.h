#pragma once
// Writes outgoing frames: header in network byte order, then the body unchanged.
#include <cstdint>
#include <span>
#include <vector>

#include "brask/net/proto_header.h"

namespace Wexa::Brask {

class ProtoWriter {
 public:
  // One whole frame; an empty body gives a 28-byte frame. The body has no upper bound here.
  std::vector<uint8_t> write(uint32_t protoId, int64_t userId, uint32_t cseq, uint32_t sseq, uint32_t flag,
                             std::span<const uint8_t> body = {}) const;
};

}  // namespace Wexa::Brask
