#include "brask/net/proto_dynamic.h"

namespace Wexa::Brask {

void ProtoDynamic::Fill(const FrameView& f) {
  _header.proto = f.proto;
  _header.cseq = f.cseq;
  _header.sseq = f.sseq;
  _header.flag = f.flag;
  _header.userId = 0;
  _header.length = ProtoHeader::HeaderLength + uint32_t(f.body.size());
  if (_buffer.capacity() == 0 && _spares) _buffer = _spares->Take(f.body.size());
  _buffer.assign(f.body.begin(), f.body.end());
}

void ProtoDynamic::Dispose() {
  if (_spares) {
    _spares->Put(std::move(_buffer));
    _buffer = {};
  } else {
    std::vector<uint8_t>().swap(_buffer);
  }
  // Last: once it reads free, the receive path may reuse or drop the object.
  _isUsing.store(false, std::memory_order_release);
}

}  // namespace Wexa::Brask
