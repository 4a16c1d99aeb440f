#pragma once
// The receive ring: one producer (the receive completion on the I/O thread), one consumer (the
// main thread's per-frame delivery). 1000 slots, at most 999 messages; empty when the indices
// are equal, full when write + 1 == read (mod 1000).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "brask/net/proto_dynamic.h"

namespace Wexa::Brask {

class MsgRecvQueue {
 public:
  static constexpr int32_t MaxMsgNum = 1000;

  // Producer. Marks the message in use and stores it before publishing the slot; false when full.
  bool Push(std::shared_ptr<ProtoDynamic> msg);
  // Consumer. The oldest message, or nullptr when empty.
  std::shared_ptr<ProtoDynamic> Pop();
  // Consumer. Releases every queued message and empties the ring. Must not run while the
  // producer may push.
  void Clear();

  int32_t Count() const;
  // Fresh reads of both indices.
  bool IsFull() const;
  // Producer. Like IsFull, but trusts its last view of the read index while that still shows
  // room; the real room can only be larger.
  bool IsFullForProducer();

 private:
  std::array<std::shared_ptr<ProtoDynamic>, MaxMsgNum> _msgNode;
  // Sequentially consistent: the full barriers the hand-off relies on.
  alignas(64) std::atomic<int32_t> _readIndex{0};
  alignas(64) std::atomic<int32_t> _writeIndex{0};
  // Each side's last view of the other side's index, to keep the shared lines quiet.
  alignas(64) int32_t _producerReadView = 0;
  alignas(64) int32_t _consumerWriteView = 0;
};

}  // namespace Wexa::Brask
