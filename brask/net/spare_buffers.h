#pragma once
// A small pool of spare body arrays shared by every message object of one connection. Released
// messages hand their body here and the receive path takes one for the next body, so a steady
// stream allocates nothing; what is kept is bounded in count and bytes, whatever a server sends.
//
// Threads: Put runs on the thread that releases messages, Take on the receive path. Each side
// keeps a small batch of its own and meets the other under the lock once per batch.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Wexa::Brask {

class SpareBuffers {
 public:
  using Buffer = std::vector<uint8_t>;
  // Larger arrays are freed on release; one such body is rare and costs its own allocation.
  static constexpr size_t kMaxBufferBytes = 4096;
  static constexpr size_t kBatch = 32;
  // Shared stock: as many as the receive ring holds, so a full ring drained and refilled
  // allocates nothing. With both batches at most (kMaxShared + 2 * kBatch) arrays, 4.25 MiB.
  static constexpr size_t kMaxShared = 1024;

  // Releasing side. Keeps `b` when it fits the bounds, else frees it.
  void Put(Buffer&& b);
  // Receive side. An empty array, or a kept one (cleared) when `bytes` fits a kept one.
  Buffer Take(size_t bytes);
  // Frees what is kept. `releasingSide` also frees the releasing side's batch (the caller is
  // that side); the receive side must be idle.
  void Clear(bool releasingSide);
  // Arrays kept in all (either side idle); for tests.
  size_t kept();

 private:
  std::mutex _mu;
  std::vector<Buffer> _shared;
  std::vector<Buffer> _putBatch;   // the releasing side's own
  std::vector<Buffer> _takeBatch;  // the receive side's own
};

}  // namespace Wexa::Brask
