#include "brask/net/spare_buffers.h"

#include <utility>

namespace Wexa::Brask {

void SpareBuffers::Put(Buffer&& b) {
  const size_t cap = b.capacity();
  if (cap == 0 || cap > kMaxBufferBytes) {
    Buffer().swap(b);
    return;
  }
  b.clear();
  _put.arrays.push_back(std::move(b));
  _put.bytes += cap;
  if (_put.arrays.size() < kBatch && _put.bytes < kBatchBytes) return;
  const size_t head = _head.load(std::memory_order_relaxed);
  const size_t next = (head + 1) % kSlots;
  if (next == _tail.load(std::memory_order_acquire) ||
      _sharedBytes.load(std::memory_order_relaxed) + _put.bytes > kMaxSharedBytes) {
    _put.arrays.clear();  // no room: this batch is freed
    _put.bytes = 0;
    return;
  }
  _sharedBytes.fetch_add(_put.bytes, std::memory_order_relaxed);
  // The slot is empty; swapping leaves its spent vector here to be filled next.
  std::swap(_ring[head], _put);
  _put.bytes = 0;
  _head.store(next, std::memory_order_release);
}

bool SpareBuffers::_TakeShared() {
  const size_t tail = _tail.load(std::memory_order_relaxed);
  if (tail == _head.load(std::memory_order_acquire)) return false;
  std::swap(_ring[tail], _take);  // _take was empty: so is the slot now
  _ring[tail].bytes = 0;
  _sharedBytes.fetch_sub(_take.bytes, std::memory_order_relaxed);
  _tail.store((tail + 1) % kSlots, std::memory_order_release);
  return true;
}

SpareBuffers::Buffer SpareBuffers::Take(size_t bytes) {
  if (bytes == 0 || bytes > kMaxBufferBytes) return {};
  if (_take.arrays.empty() && !_TakeShared()) return {};
  Buffer b = std::move(_take.arrays.back());
  _take.arrays.pop_back();
  _take.bytes -= b.capacity();
  return b;
}

void SpareBuffers::Clear(bool releasingSide) {
  // Acting as the receive side here is safe: it is idle (see the header).
  _take.arrays.clear();
  while (_TakeShared()) _take.arrays.clear();
  std::vector<Buffer>().swap(_take.arrays);
  _take.bytes = 0;
  if (releasingSide) {
    std::vector<Buffer>().swap(_put.arrays);
    _put.bytes = 0;
  }
}

size_t SpareBuffers::kept() {
  size_t n = _put.arrays.size() + _take.arrays.size();
  for (size_t i = _tail.load(); i != _head.load(); i = (i + 1) % kSlots) n += _ring[i].arrays.size();
  return n;
}

size_t SpareBuffers::keptBytes() {
  size_t n = _put.bytes + _take.bytes;
  for (size_t i = _tail.load(); i != _head.load(); i = (i + 1) % kSlots) n += _ring[i].bytes;
  return n;
}

}  // namespace Wexa::Brask
