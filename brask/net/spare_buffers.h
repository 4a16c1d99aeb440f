#pragma once
// A small pool of spare body arrays shared by every message object of one connection. Released
// messages hand their body here and the receive path takes one for the next body, so a steady
// stream allocates nothing; what is kept is bounded in count and bytes, whatever a server sends.
//
// Threads: Put runs on the thread that releases messages, Take on the receive path. Each side
// fills or empties a batch of its own; whole batches cross through a single-producer,
// single-consumer ring of batches without a lock, so neither side ever waits for the other.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Wexa::Brask {

class SpareBuffers {
 public:
  using Buffer = std::vector<uint8_t>;
  // Larger arrays are freed on release; one such body is rare and costs its own allocation.
  static constexpr size_t kMaxBufferBytes = 64 * 1024;
  // A batch crosses when it holds kBatch arrays or kBatchBytes bytes.
  static constexpr size_t kBatch = 32;
  static constexpr size_t kBatchBytes = 256 * 1024;
  // Shared stock: as many small arrays as the receive ring holds, so a full ring drained and
  // refilled allocates nothing; at most kMaxSharedBytes of larger ones. With both sides'
  // batches at most (kMaxShared + 2 * kBatch) arrays and 4 MiB + 2 * (kBatchBytes +
  // kMaxBufferBytes) = 4.63 MiB.
  static constexpr size_t kMaxShared = 1024;
  static constexpr size_t kMaxSharedBytes = size_t{4} << 20;

  // Releasing side. Keeps `b` when it fits the bounds, else frees it.
  void Put(Buffer&& b);
  // Receive side. An empty array, or a kept one (cleared) when `bytes` fits a kept one.
  Buffer Take(size_t bytes);
  // Frees what is kept. `releasingSide` also frees the releasing side's batch (the caller is
  // that side); the receive side must be idle, and when the caller is the releasing side so
  // must be any other caller of Take.
  void Clear(bool releasingSide);
  // Arrays kept in all and their bytes (either side idle); for tests.
  size_t kept();
  size_t keptBytes();

 private:
  struct Batch {
    std::vector<Buffer> arrays;
    size_t bytes = 0;
  };
  static constexpr size_t kSlots = kMaxShared / kBatch + 1;  // one slot stays empty

  // Receive side: moves the oldest shared batch into _take; false when none.
  bool _TakeShared();

  std::array<Batch, kSlots> _ring;
  alignas(64) std::atomic<size_t> _head{0};  // next slot to fill (releasing side)
  alignas(64) std::atomic<size_t> _tail{0};  // next slot to empty (receive side)
  // Bytes of the arrays in the ring; added before a batch is published, taken after it left.
  alignas(64) std::atomic<size_t> _sharedBytes{0};
  alignas(64) Batch _put;   // the releasing side's own
  alignas(64) Batch _take;  // the receive side's own
};

}  // namespace Wexa::Brask
