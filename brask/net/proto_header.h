#pragma once
// The 28-byte header of a game-server frame. Every field is big-endian on the wire.
//
//   offset  size  field
//        0     4  length  whole frame size, header included (28 .. 1,048,576 when received)
//        4     4  proto   message id; bit 31 marks a compressed body
//        8     8  userId  written by the client, ignored on receipt
//       16     4  cseq    client sequence number
//       20     4  sseq    server sequence number
//       24     4  flag    scrambling word of outgoing bodies
//       28     n  body    opaque bytes
#include <cstdint>

namespace Wexa::Brask {

struct ProtoHeader {
  static constexpr uint32_t HeaderLength = 28;

  uint32_t length = 0;
  uint32_t proto = 0;
  int64_t userId = 0;
  uint32_t cseq = 0;
  uint32_t sseq = 0;
  uint32_t flag = 0;
};

// Bits of the message id.
struct MsgTransform {
  static constexpr uint32_t ProtoPacketFlagCompress = 0x80000000u;
  static constexpr uint32_t ProtoPacketFlagEncrypt = 0x40000000u;
};

namespace wire {

inline uint32_t ReadU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void WriteU64(uint8_t* p, uint64_t v) {
  WriteU32(p, uint32_t(v >> 32));
  WriteU32(p + 4, uint32_t(v));
}

}  // namespace wire
}  // namespace Wexa::Brask
