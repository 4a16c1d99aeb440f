#include <gtest/gtest.h>

#include "engine/core/delegate.h"

using engine::Delegate;
using engine::MulticastDelegate;

TEST(Delegate, IdentityAndUnset) {
  Delegate<void(int)> unset;
  EXPECT_FALSE(unset);
  int n = 0;
  Delegate<void(int)> a([&](int v) { n += v; });
  Delegate<void(int)> b([&](int v) { n += v; });
  EXPECT_TRUE(a == a);
  EXPECT_FALSE(a == b);  // separately made host callbacks are distinct
  Delegate<void(int)> k1([&](int v) { n += v; }, 42), k2([&](int v) { n -= v; }, 42);
  EXPECT_TRUE(k1 == k2);  // same script function identity
  a(3);
  EXPECT_EQ(n, 3);
}

TEST(Delegate, MulticastRemoveThenAddAndSelfRemovalDuringCall) {
  MulticastDelegate<void()> list;
  std::vector<std::string> calls;
  Delegate<void()> second;
  Delegate<void()> first([&] {
    calls.push_back("first");
    list.Remove(second);  // removing another while the list is called: the snapshot still calls it
  });
  second = Delegate<void()>([&] { calls.push_back("second"); });
  list.Add(first);
  list.Add(second);
  list();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  list();
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  list.Remove(first);
  list.Add(first);
  EXPECT_EQ(list.size(), 1u);
}
