#pragma once
// The receive rules of the frame format as a pure parser over a byte span. The connection's
// receive loop and the tests share it.
#include <cstdint>
#include <span>

#include "brask/net/proto_header.h"

namespace Wexa::Brask {

// Largest whole frame a server may send.
inline constexpr uint32_t kMaxFrameLength = 1048576;

// True for a length field from 28 to `maxLength` (1,048,576 for what a server sends).
inline bool IsValidFrameLength(uint32_t length, uint32_t maxLength = kMaxFrameLength) {
  return uint32_t(length - ProtoHeader::HeaderLength) < maxLength - ProtoHeader::HeaderLength + 1;
}

// One frame as read from the wire. `proto` has bit 31 cleared, `length` is 28 + body size;
// `body` points into the parsed bytes.
struct FrameView {
  uint32_t length = 0;
  uint32_t wireProto = 0;  // the id as on the wire, bit 31 included
  uint32_t proto = 0;
  uint32_t cseq = 0;
  uint32_t sseq = 0;
  uint32_t flag = 0;
  std::span<const uint8_t> body;
};

enum class FrameStatus {
  Complete,  // `frame` is set; the next frame starts `length` bytes on
  NeedMore,  // fewer than 4 bytes, or fewer than `length`
  Invalid,   // the length field is out of bounds; the stream cannot be resynchronised
};

struct FrameParse {
  FrameStatus status = FrameStatus::NeedMore;
  uint32_t length = 0;  // the length field when at least 4 bytes were there, else 0
  FrameView frame;
};

// Parses the frame at the start of `bytes`; lengths above `maxLength` are invalid.
inline FrameParse ParseFrame(std::span<const uint8_t> bytes, uint32_t maxLength = kMaxFrameLength) {
  FrameParse r;
  if (bytes.size() < 4) return r;
  const uint8_t* p = bytes.data();
  r.length = wire::ReadU32(p);
  if (!IsValidFrameLength(r.length, maxLength)) {
    r.status = FrameStatus::Invalid;
    return r;
  }
  if (bytes.size() < r.length) return r;
  r.status = FrameStatus::Complete;
  FrameView& f = r.frame;
  f.wireProto = wire::ReadU32(p + 4);
  f.proto = f.wireProto & ~MsgTransform::ProtoPacketFlagCompress;
  f.cseq = wire::ReadU32(p + 16);
  f.sseq = wire::ReadU32(p + 20);
  f.flag = wire::ReadU32(p + 24);
  f.body = bytes.subspan(ProtoHeader::HeaderLength, r.length - ProtoHeader::HeaderLength);
  f.length = r.length;
  return r;
}

}  // namespace Wexa::Brask
