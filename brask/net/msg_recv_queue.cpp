#include "brask/net/msg_recv_queue.h"

namespace Wexa::Brask {

bool MsgRecvQueue::Push(std::shared_ptr<ProtoDynamic> msg) {
  if (IsFullForProducer()) return false;
  const int32_t w = _writeIndex.load();
  const int32_t next = (w + 1) % MaxMsgNum;
  msg->MarkUsing();
  _msgNode[w] = std::move(msg);
  _writeIndex.store(next);
  return true;
}

std::shared_ptr<ProtoDynamic> MsgRecvQueue::Pop() {
  const int32_t r = _readIndex.load();
  if (r == _consumerWriteView) {
    _consumerWriteView = _writeIndex.load();
    if (r == _consumerWriteView) return nullptr;
  }
  std::shared_ptr<ProtoDynamic> msg = std::move(_msgNode[r]);
  _readIndex.store((r + 1) % MaxMsgNum);
  return msg;
}

void MsgRecvQueue::Clear() {
  while (auto msg = Pop()) msg->Dispose();
  _writeIndex.store(0);
  _readIndex.store(0);
  // The producer is idle here (see the header), so its view may be reset too.
  _producerReadView = 0;
  _consumerWriteView = 0;
}

int32_t MsgRecvQueue::Count() const {
  const int32_t w = _writeIndex.load();
  const int32_t r = _readIndex.load();
  return (w - r + MaxMsgNum) % MaxMsgNum;
}

bool MsgRecvQueue::IsFull() const { return (_writeIndex.load() + 1) % MaxMsgNum == _readIndex.load(); }

bool MsgRecvQueue::IsFullForProducer() {
  const int32_t next = (_writeIndex.load() + 1) % MaxMsgNum;
  if (next != _producerReadView) return false;
  _producerReadView = _readIndex.load();
  return next == _producerReadView;
}

}  // namespace Wexa::Brask
