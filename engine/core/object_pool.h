#pragma once
// Memory for engine objects: blocks of a few sizes carved in order from large slabs and reused
// newest first. Objects made together then sit together, and freeing one touches only its own
// block, where the general heap merges neighbours and sorts bins: a cache miss each once there
// are many objects. Under AddressSanitizer objects use the general heap, so that a use after
// free is still caught.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace engine {

namespace object_pool {
// Blocks up to kMaxBlock bytes come from the pool, larger ones from the general heap. Any
// thread may free (the last handle to an object may be dropped anywhere).
inline constexpr size_t kMaxBlock = 1024;
void* Allocate(size_t bytes);
void Free(void* p, size_t bytes) noexcept;
}  // namespace object_pool

// GCC names AddressSanitizer with a macro, clang (the fuzzing build) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define BRASK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRASK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(BRASK_ADDRESS_SANITIZER)
inline constexpr bool kPoolObjects = false;
#else
inline constexpr bool kPoolObjects = true;
#endif

template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if constexpr (!kPoolObjects || alignof(T) > alignof(std::max_align_t)) return std::allocator<T>().allocate(n);
    else return static_cast<T*>(object_pool::Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if constexpr (!kPoolObjects || alignof(T) > alignof(std::max_align_t)) std::allocator<T>().deallocate(p, n);
    else object_pool::Free(p, n * sizeof(T));
  }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

// make_shared with the object's block (and its shared-ownership header) from the pool.
template <class T, class... Args>
std::shared_ptr<T> MakePooled(Args&&... args) {
  return std::allocate_shared<T>(PoolAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace engine
