#pragma once
// The fixed receive buffer of the connection and the frame loop over its unparsed bytes.
// Allocated once; compacted only when a read would start at or beyond MaxStartPos or when the
// frame being assembled does not fit before the end.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "brask/net/frame_reader.h"

namespace Wexa::Brask {

class MsgRecvBuffer {
 public:
  static constexpr int32_t RecvBufferLength = 1049600;
  static constexpr int32_t MaxMsgLength = 1048576;  // largest frame and largest single read
  static constexpr int32_t MaxStartPos = 1048576;   // a read from here on first compacts

  MsgRecvBuffer() : _buffer(new uint8_t[RecvBufferLength]) {}

  int32_t recvBytes = 0;  // buffered, unparsed bytes
  int32_t msgLength = 0;  // length of the frame being assembled, 0 when none
  int32_t startPos = 0;   // offset of the first unparsed byte

  void Reset() { recvBytes = msgLength = startPos = 0; }

  // Before a read: compacts when the start position has reached MaxStartPos.
  void PrepareRead() {
    if (startPos >= MaxStartPos) _MoveBuffer();
  }
  uint8_t* WritePos() { return _buffer.get() + startPos + recvBytes; }
  int32_t WriteSpace() const {
    const int32_t room = RecvBufferLength - (startPos + recvBytes);
    return room < MaxMsgLength ? room : MaxMsgLength;
  }
  void Commit(int32_t n) { recvBytes += n; }

  // Moves the unparsed bytes to the front.
  void _MoveBuffer() {
    if (recvBytes > 0 && startPos > 0) {
      std::memmove(_buffer.get(), _buffer.get() + startPos, size_t(recvBytes));
      startPos = 0;
    }
  }
  // False when the frame being assembled does not fit between startPos and the end.
  bool FrameFits() const { return RecvBufferLength - startPos >= msgLength; }

  enum class Stop { NeedMore, Invalid, Refused };

  // Cuts the unparsed bytes into frames and hands each to `deliver`, which answers false to
  // leave that frame unparsed (the receive ring is full). On Invalid, msgLength holds the bad
  // length field.
  template <class Deliver>
  Stop ParseFrames(Deliver&& deliver) {
    while (recvBytes > 3) {
      FrameParse p = ParseFrame(std::span<const uint8_t>(_buffer.get() + startPos, size_t(recvBytes)));
      msgLength = int32_t(p.length);
      if (p.status == FrameStatus::Invalid) return Stop::Invalid;
      if (p.status == FrameStatus::NeedMore) return Stop::NeedMore;
      if (!deliver(static_cast<const FrameView&>(p.frame))) return Stop::Refused;
      recvBytes -= msgLength;
      startPos += msgLength;
      if (recvBytes > 3) continue;
      msgLength = 0;
      if (recvBytes == 0) startPos = 0;
      break;
    }
    return Stop::NeedMore;
  }

 private:
  std::unique_ptr<uint8_t[]> _buffer;
};

}  // namespace Wexa::Brask
