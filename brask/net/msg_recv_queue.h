#pragma once
// The receive ring: one producer (the receive completion on the I/O thread), one consumer (the
// main thread's per-frame delivery). 1000 slots, at most 999 messages; empty when the indices
// are equal, full when write + 1 == read (mod 1000).
//
// Each side works on a private index and publishes it in batches: the producer every
// kPublishEvery pushes, before it reports the ring full and at the end of each read (Flush);
// the consumer every kPublishEvery pops and whenever it finds the ring empty. A shared index
// line then changes hands once per batch instead of once per message.
#include <array>
#include <atomic>
#include <cstdint>

#include "brask/net/proto_dynamic.h"

namespace Wexa::Brask {

class MsgRecvQueue {
 public:
  static constexpr int32_t MaxMsgNum = 1000;
  static constexpr int32_t kPublishEvery = 64;
  // How far behind the message being taken the consumer starts fetching.
  static constexpr int32_t kPrefetchAhead = 8;

  // Producer. Marks the message in use and stores it before its slot is published; false when
  // full (after publishing what was pushed, so the consumer can make room). The ring does not
  // own its messages: their owner keeps them alive while they are queued.
  bool Push(ProtoDynamic* msg);
  // Producer. Publishes every message pushed so far.
  void Flush();
  // Consumer. The oldest published message, or nullptr when none.
  ProtoDynamic* Pop();
  // Consumer. Publishes the slots freed so far.
  void Release();
  // Consumer. Releases every queued message and empties the ring. Must not run while the
  // producer may push.
  void Clear();

  // Published messages not yet popped (consumer's view).
  int32_t Count() const;
  // Fresh reads of both published indices.
  bool IsFull() const;
  // Producer. Full as far as the producer can tell: trusts its last view of the read index while
  // that still shows room (the real room can only be larger); flushes before answering true.
  bool IsFullForProducer();

 private:
  // Plain pointers: a message crossing the ring touches no reference count on either side.
  std::array<ProtoDynamic*, MaxMsgNum> _msgNode{};
  // Published indices. Sequentially consistent: the full barriers the hand-off relies on.
  alignas(64) std::atomic<int32_t> _readIndex{0};
  alignas(64) std::atomic<int32_t> _writeIndex{0};
  // Producer's own: its next slot, pushes since the last publish, its view of the read index.
  alignas(64) int32_t _write = 0;
  int32_t _unpublishedWrites = 0;
  int32_t _producerReadView = 0;
  // Consumer's own: its next slot, pops since the last publish, its view of the write index.
  alignas(64) int32_t _read = 0;
  int32_t _unpublishedReads = 0;
  int32_t _consumerWriteView = 0;
};

}  // namespace Wexa::Brask
