#include "engine/core/object_pool.h"

#include <mutex>

namespace engine::object_pool {

namespace {
constexpr size_t kGrain = 16;  // block sizes are multiples of this, which keeps them aligned
constexpr size_t kClasses = kMaxBlock / kGrain;
constexpr size_t kSlab = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::mutex mu;
  FreeBlock* free[kClasses] = {};
  char* at[kClasses] = {};
  char* end[kClasses] = {};
};

// Never destroyed: objects held by statics may be freed after it at exit. Slabs are kept for
// reuse; the pool holds at most what the most objects alive at once needed.
Pool& Get() {
  static Pool* p = new Pool;
  return *p;
}
}  // namespace

void* Allocate(size_t bytes) {
  if (bytes == 0 || bytes > kMaxBlock) return ::operator new(bytes);
  const size_t c = (bytes - 1) / kGrain, size = (c + 1) * kGrain;
  Pool& p = Get();
  std::lock_guard lk(p.mu);
  if (FreeBlock* b = p.free[c]) {
    p.free[c] = b->next;
    return b;
  }
  if (static_cast<size_t>(p.end[c] - p.at[c]) < size) {
    p.at[c] = static_cast<char*>(::operator new(kSlab));
    p.end[c] = p.at[c] + kSlab;
  }
  void* r = p.at[c];
  p.at[c] += size;
  return r;
}

void Free(void* ptr, size_t bytes) noexcept {
  if (!ptr) return;
  if (bytes == 0 || bytes > kMaxBlock) {
    ::operator delete(ptr);
    return;
  }
  const size_t c = (bytes - 1) / kGrain;
  Pool& p = Get();
  std::lock_guard lk(p.mu);
  auto* b = static_cast<FreeBlock*>(ptr);
  b->next = p.free[c];
  p.free[c] = b;
}

}  // namespace engine::object_pool
