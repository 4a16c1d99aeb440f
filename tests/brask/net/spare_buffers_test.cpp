#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "brask/net/spare_buffers.h"

using namespace Wexa::Brask;

namespace {

constexpr size_t kMaxKeptBytes =
    SpareBuffers::kMaxSharedBytes + 2 * (SpareBuffers::kBatchBytes + SpareBuffers::kMaxBufferBytes);

SpareBuffers::Buffer Array(size_t bytes) {
  SpareBuffers::Buffer b;
  b.reserve(bytes);
  b.assign(bytes, 0xAB);
  return b;
}

}  // namespace

// However many arrays of one size are released, what is kept stays within the count and byte
// bounds; arrays above the size bound are never kept.
TEST(NetSpareBuffers, WhatIsKeptStaysWithinItsBoundsForEverySize) {
  struct Case {
    size_t bytes;
    bool kept;
  };
  const Case cases[] = {{64, true}, {4096, true}, {16384, true}, {SpareBuffers::kMaxBufferBytes, true},
                        {SpareBuffers::kMaxBufferBytes + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SpareBuffers spares;
    for (int i = 0; i < 5000; ++i) spares.Put(Array(c.bytes));
    EXPECT_LE(spares.kept(), SpareBuffers::kMaxShared + 2 * SpareBuffers::kBatch);
    EXPECT_LE(spares.keptBytes(), kMaxKeptBytes);
    if (!c.kept) {
      EXPECT_EQ(spares.kept(), 0u);
      continue;
    }
    EXPECT_GT(spares.kept(), 0u);
    // Taken back empty, with its room.
    SpareBuffers::Buffer b = spares.Take(c.bytes);
    EXPECT_TRUE(b.empty());
    EXPECT_GE(b.capacity(), c.bytes);
    spares.Clear(true);
    EXPECT_EQ(spares.kept(), 0u);
    EXPECT_EQ(spares.keptBytes(), 0u);
  }
}

// One thread releases while another takes, as the two sides of a connection do: every array
// taken is empty and no array is handed out twice (all taken ones are held, so no address can be
// reused by the allocator meanwhile).
TEST(NetSpareBuffers, ArraysCrossBetweenTwoThreadsOnceEach) {
  SpareBuffers spares;
  constexpr int kArrays = 20000;
  std::atomic<bool> done{false};
  std::thread releaser([&] {
    for (int i = 0; i < kArrays; ++i) spares.Put(Array(100));
    done = true;
  });
  std::vector<SpareBuffers::Buffer> taken;
  for (;;) {
    SpareBuffers::Buffer b = spares.Take(100);
    if (b.capacity() != 0) {
      taken.push_back(std::move(b));
    } else if (done.load()) {
      break;
    } else {
      std::this_thread::yield();
    }
  }
  releaser.join();
  while (true) {
    SpareBuffers::Buffer b = spares.Take(100);
    if (b.capacity() == 0) break;
    taken.push_back(std::move(b));
  }
  ASSERT_GT(taken.size(), 0u);
  std::set<const uint8_t*> addresses;
  for (const auto& b : taken) {
    EXPECT_TRUE(b.empty());
    addresses.insert(b.data());
  }
  EXPECT_EQ(addresses.size(), taken.size());
}
