/*
 * Checks a string-keyed cache in two ways: a short run of calls with results worked out by hand,
 * then 20,000 random calls repeated on a plain list and map. After each random step the sizes and
 * both end keys must match the model, so an ordering mistake is reported close to the step that
 * caused it.
 */
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>

#include "brask/assets/lru_cache.h"

using Wexa::Brask::LRUCache;

// After the three sets the order is c, b, a. Popping removes a, Get moves b ahead of c, and the
// next pop gives 3. Setting b again replaces its value, so the size stays 1.
TEST(LRUCache, GetRefreshesTryGetValueDoesNotAndPopTailTakesTheOldest) {
  LRUCache<int> c;
  EXPECT_EQ(c.PopTail(), 0);
  c.Set("a", 1);
  c.Set("b", 2);
  c.Set("c", 3);
  int v = 0;
  EXPECT_TRUE(c.TryGetValue("a", v));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(c.PopTail(), 1) << "TryGetValue leaves the order alone";
  EXPECT_EQ(c.Get("b"), 2);
  EXPECT_EQ(c.PopTail(), 3) << "Get makes an entry the most recent";
  c.Set("b", 20);
  EXPECT_EQ(c.size(), 1);
  EXPECT_EQ(c.Get("b"), 20);
  EXPECT_FALSE(c.TryGetValue("zz", v));
  // v held 1 until now, so a miss has to overwrite the output.
  EXPECT_EQ(v, 0);
}

// Random operations against a plain model: a list of keys, most recent first, and a map.
TEST(LRUCache, RandomRunMatchesASimpleModel) {
  // The fixed seed gives the same sequence on each run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(12345);
  LRUCache<int> cache;
  std::list<std::string> order;
  std::map<std::string, int> values;
  auto touch = [&](const std::string& k) {
    order.remove(k);
    order.push_front(k);
  };
  for (int step = 0; step < 20000; ++step) {
    std::string key = "k" + std::to_string(rng() % 40);
    int op = static_cast<int>(rng() % 100);
    if (op < 35) {
      // Values start at 1, which leaves 0 to mean a miss.
      int val = static_cast<int>(rng() % 1000) + 1;
      cache.Set(key, val);
      values[key] = val;
      touch(key);
    } else if (op < 55) {
      int expected = values.count(key) ? values[key] : 0;
      ASSERT_EQ(cache.Get(key), expected) << "step " << step;
      if (values.count(key)) touch(key);
    } else if (op < 70) {
      // Starting at -1 shows whether a miss really writes 0.
      int got = -1;
      ASSERT_EQ(cache.TryGetValue(key, got), values.count(key) != 0);
      ASSERT_EQ(got, values.count(key) ? values[key] : 0);
    } else if (op < 82) {
      cache.Remove(key);
      values.erase(key);
      order.remove(key);
    } else if (op < 95) {
      int expected = 0;
      if (!order.empty()) {
        expected = values[order.back()];
        values.erase(order.back());
        order.pop_back();
      }
      ASSERT_EQ(cache.PopTail(), expected) << "step " << step;
    } else if (op < 99) {
      cache.RemoveLast();
      if (!order.empty()) {
        values.erase(order.back());
        order.pop_back();
      }
    } else {
      cache.Clear();
      values.clear();
      order.clear();
    }
    ASSERT_EQ(cache.size(), static_cast<int32_t>(order.size())) << "step " << step;
    ASSERT_EQ(cache.GetDict().size(), order.size());
    ASSERT_EQ(cache.FrontKey(), order.empty() ? "" : order.front()) << "step " << step;
    ASSERT_EQ(cache.BackKey(), order.empty() ? "" : order.back()) << "step " << step;
  }
}
