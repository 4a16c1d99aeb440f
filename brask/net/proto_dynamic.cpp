#include "brask/net/proto_dynamic.h"

namespace Wexa::Brask {

void ProtoDynamic::Fill(const FrameView& f) {
  _header.proto = f.proto;
  _header.cseq = f.cseq;
  _header.sseq = f.sseq;
  _header.flag = f.flag;
  _header.userId = 0;
  _header.length = ProtoHeader::HeaderLength + uint32_t(f.body.size());
  _buffer.assign(f.body.begin(), f.body.end());
}

void ProtoDynamic::Dispose() {
  // The body is dropped; a small array is kept for the next message of this object, so the
  // steady state allocates nothing across the two threads.
  if (_buffer.capacity() > kKeptBodyCapacity) {
    std::vector<uint8_t>().swap(_buffer);
  } else {
    _buffer.clear();
  }
  _isUsing.store(false, std::memory_order_release);
}

}  // namespace Wexa::Brask
