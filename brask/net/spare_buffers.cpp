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
  _putBatch.push_back(std::move(b));
  if (_putBatch.size() < kBatch) return;
  std::lock_guard lk(_mu);
  for (auto& kept : _putBatch) {
    if (_shared.size() >= kMaxShared) break;
    _shared.push_back(std::move(kept));
  }
  _putBatch.clear();  // what did not fit is freed
}

SpareBuffers::Buffer SpareBuffers::Take(size_t bytes) {
  if (bytes == 0 || bytes > kMaxBufferBytes) return {};
  if (_takeBatch.empty()) {
    std::lock_guard lk(_mu);
    const size_t n = _shared.size() < kBatch ? _shared.size() : kBatch;
    for (size_t i = 0; i < n; ++i) {
      _takeBatch.push_back(std::move(_shared.back()));
      _shared.pop_back();
    }
    if (_takeBatch.empty()) return {};
  }
  Buffer b = std::move(_takeBatch.back());
  _takeBatch.pop_back();
  return b;
}

void SpareBuffers::Clear(bool releasingSide) {
  std::vector<Buffer> drop;
  {
    std::lock_guard lk(_mu);
    drop.swap(_shared);
  }
  std::vector<Buffer>().swap(_takeBatch);
  if (releasingSide) std::vector<Buffer>().swap(_putBatch);
}

size_t SpareBuffers::kept() {
  std::lock_guard lk(_mu);
  return _shared.size() + _putBatch.size() + _takeBatch.size();
}

}  // namespace Wexa::Brask
