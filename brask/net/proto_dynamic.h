#pragma once
// A received message: its header and its body. One object per message id is reused; it is in
// use from the moment it is pushed onto the receive ring until the main thread releases it.
#include <atomic>
#include <cstdint>
#include <vector>

#include "brask/net/frame_reader.h"
#include "brask/net/proto_header.h"

namespace Wexa::Brask {

class ProtoBase {
 public:
  virtual ~ProtoBase() = default;
  const ProtoHeader& header() const { return _header; }

 protected:
  ProtoHeader _header;
};

class ProtoDynamic : public ProtoBase {
 public:
  // Body arrays up to this size are kept across Dispose for reuse.
  static constexpr size_t kKeptBodyCapacity = 4096;

  // Copies the frame in: header fields and the body (exactly the body's bytes).
  void Fill(const FrameView& f);
  // Drops the body and marks the object free for the next message of its id.
  virtual void Dispose();

  const std::vector<uint8_t>& body() const { return _buffer; }
  bool isUsing() const { return _isUsing.load(std::memory_order_acquire); }
  void MarkUsing() { _isUsing.store(true, std::memory_order_release); }

 private:
  std::vector<uint8_t> _buffer;
  int32_t _maxLength = 0;  // size of the body array
  // Written by the main thread on release, read by the I/O thread before reuse.
  std::atomic<bool> _isUsing{false};
};

}  // namespace Wexa::Brask
