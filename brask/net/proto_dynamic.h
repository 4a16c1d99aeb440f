#pragma once
// A received message: its header and its body. One object per message id is reused; it is in
// use from the moment it is pushed onto the receive ring until the main thread releases it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "brask/net/frame_reader.h"
#include "brask/net/proto_header.h"
#include "brask/net/spare_buffers.h"

namespace Wexa::Brask {

class ProtoBase {
 public:
  virtual ~ProtoBase() = default;
  const ProtoHeader& header() const { return _header; }

 protected:
  ProtoHeader _header;
};

// Two cache lines of their own: the first holds what both threads touch for every message
// (header, in-use flag), the second the body array; a prefetch of both covers the object.
class alignas(64) ProtoDynamic : public ProtoBase, public std::enable_shared_from_this<ProtoDynamic> {
 public:
  ProtoDynamic() = default;
  // Bodies come from and go back to `spares` (may be null: plain allocations).
  explicit ProtoDynamic(std::shared_ptr<SpareBuffers> spares) : _spares(std::move(spares)) {}

  // Copies the frame in: header fields and the body (exactly the body's bytes).
  void Fill(const FrameView& f);
  // Drops the body (its array goes to the spares) and marks the object free for reuse.
  virtual void Dispose();

  const std::vector<uint8_t>& body() const { return _buffer; }
  bool isUsing() const { return _isUsing.load(std::memory_order_acquire); }
  void MarkUsing() { _isUsing.store(true, std::memory_order_release); }

  // Cache hints for the thread that takes the object next: it last lived on the other core, and
  // a run of messages otherwise pays one cross-core miss after another.
  void PrefetchForFill() const {
    __builtin_prefetch(this, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(this) + 64, 1);
  }
  void PrefetchForRead() const {
    __builtin_prefetch(this, 0);
    __builtin_prefetch(reinterpret_cast<const char*>(this) + 64, 0);
  }
  void PrefetchBodyForRead() const { __builtin_prefetch(_buffer.data(), 0); }

 private:
  // Written by the main thread on release, read by the I/O thread before reuse.
  std::atomic<bool> _isUsing{false};
  std::vector<uint8_t> _buffer;
  std::shared_ptr<SpareBuffers> _spares;
};

}  // namespace Wexa::Brask
