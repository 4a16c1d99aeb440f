#include "brask/net/msg_recv_queue.h"

namespace Wexa::Brask {

bool MsgRecvQueue::Push(ProtoDynamic* msg) {
  if (IsFullForProducer()) return false;
  msg->MarkUsing();
  _msgNode[_write] = msg;
  _write = (_write + 1) % MaxMsgNum;
  if (++_unpublishedWrites >= kPublishEvery) Flush();
  return true;
}

void MsgRecvQueue::Flush() {
  if (_unpublishedWrites == 0) return;
  _unpublishedWrites = 0;
  _writeIndex.store(_write);
}

ProtoDynamic* MsgRecvQueue::Pop() {
  if (_read == _consumerWriteView) {
    // Everything seen so far is taken: hand the freed slots back before looking for more.
    Release();
    _consumerWriteView = _writeIndex.load();
    if (_read == _consumerWriteView) return nullptr;
  }
  ProtoDynamic* msg = _msgNode[_read];
  _read = (_read + 1) % MaxMsgNum;
  // The messages behind this one were filled on the other core: fetch them while this one is
  // delivered.
  const int32_t seen = (_consumerWriteView - _read + MaxMsgNum) % MaxMsgNum;
  if (seen > kPrefetchAhead) _msgNode[(_read + kPrefetchAhead) % MaxMsgNum]->PrefetchForRead();
  if (seen > kPrefetchAhead / 2) _msgNode[(_read + kPrefetchAhead / 2) % MaxMsgNum]->PrefetchBodyForRead();
  if (++_unpublishedReads >= kPublishEvery) Release();
  return msg;
}

void MsgRecvQueue::Release() {
  if (_unpublishedReads == 0) return;
  _unpublishedReads = 0;
  _readIndex.store(_read);
}

void MsgRecvQueue::Clear() {
  // The producer is idle here (see the header): what it pushed last is released too.
  Flush();
  while (auto msg = Pop()) msg->Dispose();
  _writeIndex.store(0);
  _readIndex.store(0);
  _write = _read = 0;
  _unpublishedWrites = _unpublishedReads = 0;
  _producerReadView = _consumerWriteView = 0;
}

int32_t MsgRecvQueue::Count() const { return (_writeIndex.load() - _read + MaxMsgNum) % MaxMsgNum; }

bool MsgRecvQueue::IsFull() const { return (_writeIndex.load() + 1) % MaxMsgNum == _readIndex.load(); }

bool MsgRecvQueue::IsFullForProducer() {
  const int32_t next = (_write + 1) % MaxMsgNum;
  if (next != _producerReadView) return false;
  _producerReadView = _readIndex.load();
  if (next != _producerReadView) return false;
  Flush();
  return true;
}

}  // namespace Wexa::Brask
