// The pool engine objects are made in: blocks of a size are reused newest first, sizes do not
// share blocks, larger blocks come from the general heap, and any thread may free.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object_pool.h"

using namespace engine;

TEST(ObjectPool, BlocksAreAlignedApartAndReusedNewestFirst) {
  for (const size_t bytes : {size_t{1}, size_t{16}, size_t{17}, size_t{200}, size_t{608}, object_pool::kMaxBlock}) {
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i) {
      void* p = object_pool::Allocate(bytes);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << bytes;
      std::memset(p, 0xab, bytes);  // the whole block is the caller's
      blocks.push_back(p);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size()) << bytes;
    for (size_t i = 1; i < blocks.size(); ++i) {
      const auto a = reinterpret_cast<uintptr_t>(blocks[i - 1]), b = reinterpret_cast<uintptr_t>(blocks[i]);
      EXPECT_GE(a > b ? a - b : b - a, bytes) << "blocks overlap: " << bytes;
    }
    object_pool::Free(blocks[10], bytes);
    object_pool::Free(blocks[20], bytes);
    EXPECT_EQ(object_pool::Allocate(bytes), blocks[20]) << bytes;
    EXPECT_EQ(object_pool::Allocate(bytes), blocks[10]) << bytes;
    // A block of another size class is never one of these.
    void* other = object_pool::Allocate(bytes + 16 <= object_pool::kMaxBlock ? bytes + 16 : 8);
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).count(other), 0u) << bytes;
    object_pool::Free(other, bytes + 16 <= object_pool::kMaxBlock ? bytes + 16 : 8);
    for (void* p : blocks) object_pool::Free(p, bytes);
  }
  // Larger blocks are the general heap's, and freeing null does nothing.
  void* big = object_pool::Allocate(object_pool::kMaxBlock + 1);
  std::memset(big, 0, object_pool::kMaxBlock + 1);
  object_pool::Free(big, object_pool::kMaxBlock + 1);
  object_pool::Free(nullptr, 64);
}

TEST(ObjectPool, ThreadsAllocatingAndFreeingAtOnceGetDistinctBlocks) {
  constexpr int kThreads = 4, kBlocks = 2000;
  std::vector<std::vector<void*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&got, t] {
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kBlocks; ++i) got[t].push_back(object_pool::Allocate(48));
        for (void* p : got[t]) *static_cast<int*>(p) = t;
        for (void* p : got[t]) ASSERT_EQ(*static_cast<int*>(p), t);
        if (round < 2) {
          for (void* p : got[t]) object_pool::Free(p, 48);
          got[t].clear();
        }
      }
    });
  for (auto& th : threads) th.join();
  std::set<void*> all;
  for (auto& g : got) all.insert(g.begin(), g.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kBlocks));
  for (auto& g : got)
    for (void* p : g) object_pool::Free(p, 48);
}

// An object whose last handle goes on another thread is freed there, and what is made next is
// sound.
TEST(ObjectPool, ObjectsDroppedOnAnotherThreadAreFreedThere) {
  std::vector<std::shared_ptr<GameObject>> objs;
  for (int i = 0; i < 200; ++i) objs.push_back(MakeObject<GameObject>("o" + std::to_string(i)));
  std::thread([moved = std::move(objs)]() mutable { moved.clear(); }).join();
  auto again = MakeObject<GameObject>("again");
  EXPECT_EQ(again->name(), "again");
  EXPECT_FALSE(again->destroyed());
}
