#include "brask/net/proto_writer.h"

#include <cstring>

namespace Wexa::Brask {

std::vector<uint8_t> ProtoWriter::write(uint32_t protoId, int64_t userId, uint32_t cseq, uint32_t sseq, uint32_t flag,
                                        std::span<const uint8_t> body) const {
  const size_t total = ProtoHeader::HeaderLength + body.size();
  // The frame is built straight into the array that is handed to the socket: one allocation per frame.
  std::vector<uint8_t> frame(total);
  uint8_t* p = frame.data();
  wire::WriteU32(p, uint32_t(total));
  wire::WriteU32(p + 4, protoId);
  wire::WriteU64(p + 8, uint64_t(userId));
  wire::WriteU32(p + 16, cseq);
  wire::WriteU32(p + 20, sseq);
  wire::WriteU32(p + 24, flag);
  if (!body.empty()) std::memcpy(p + ProtoHeader::HeaderLength, body.data(), body.size());
  return frame;
}

}  // namespace Wexa::Brask
