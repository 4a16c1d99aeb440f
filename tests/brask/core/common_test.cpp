/*
 * Calls the static text, number, language and digest helpers of Common and CommonUtil with literal
 * input and compares exact answers. The value lookups share one text format, "name=value" lines,
 * and StringValue also keeps its answers in a cache that lives across calls. The language test
 * needs a live engine object, because the helper takes no argument and follows the engine's app
 * settings.
 */
#include "brask/core/common.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "brask/core/common_util.h"
#include "engine/core/engine.h"

using namespace Wexa::Brask;

TEST(Common, StringValueFindsNamesAnywhere) {
  const std::string data = "order=3\npopup=1";
  struct Case {
    std::string data, name, value;
  } cases[] = {
      {data, "popup", "1"}, {data, "order", "3"}, {data, "der", "3"},  // inside a longer key
      {data, "missing", ""}, {"", "order", ""}, {data, "", ""},
      {"order=3\r\npopup=1", "order", "3\r"},  // not trimmed
      {"name\nk=v", "name", ""},               // no "=" on the name's own line
      {"k=v", "k", "v"}, {"novalue", "novalue", ""}, {"a=", "a", ""},
  };
  for (auto& c : cases) EXPECT_EQ(Common::StringValue(c.data, c.name), c.value) << c.data << " / " << c.name;
}

TEST(Common, StringValueCacheKeyedByPair) {
  // Both pairs join to "a_b_c" with "_": a joined key would answer the first value for both.
  EXPECT_EQ(Common::StringValue("a_b", "c"), "");
  EXPECT_EQ(Common::StringValue("a", "b_c"), "");
  EXPECT_EQ(Common::StringValue("x=1\nb_c=2", "b_c"), "2");
  // The count is taken after this pair was first looked up, so a repeat must leave it alone.
  // Comparing with an earlier count, not a fixed number, allows for entries left by other tests.
  size_t cached = Common::CachedValueCount();
  EXPECT_EQ(Common::StringValue("x=1\nb_c=2", "b_c"), "2");
  EXPECT_EQ(Common::CachedValueCount(), cached);  // the second call answers from the cache
  EXPECT_EQ(Common::StringValue("k=1", "k_"), "");
  EXPECT_EQ(Common::StringValue("k=1_", "k"), "1_");
}

TEST(Common, IntAndBoolValues) {
  EXPECT_EQ(Common::IntValue("order=3\npopup=1", "order", 9), 3);
  EXPECT_EQ(Common::IntValue("order=-3\r\n", "order", 9), -3);
  EXPECT_EQ(Common::IntValue("x=1", "order", 9), 9);
  // The fallback number serves only a missing name. A value that is present but is not a number,
  // or does not fit, throws.
  EXPECT_THROW(Common::IntValue("order=abc", "order", 0), std::invalid_argument);
  EXPECT_THROW(Common::IntValue("order=99999999999", "order", 0), std::invalid_argument);
  EXPECT_TRUE(Common::BoolValue("popup=1", "popup"));
  EXPECT_FALSE(Common::BoolValue("popup=0", "popup"));
  EXPECT_FALSE(Common::BoolValue("order=3", "popup"));
}

TEST(Common, IncludeAndShortName) {
  EXPECT_TRUE(Common::Include("a,b", "b"));
  // An empty needle is not included, although a plain substring search would find it at position
  // 0.
  EXPECT_FALSE(Common::Include("", ""));
  EXPECT_FALSE(Common::Include("a", "b"));
  EXPECT_EQ(Common::GetShortName("ui/main/Login"), "Login");
  EXPECT_EQ(Common::GetShortName("Login"), "Login");
  EXPECT_EQ(Common::GetShortName("ui/"), "");
}

TEST(Common, SystemLanguageCode) {
  engine::Engine e;
  EXPECT_EQ(Common::GetSystemLanguage(), 40);  // ChineseSimplified
  e.app.systemLanguage = "English";
  EXPECT_EQ(Common::GetSystemLanguage(), 10);
  e.app.systemLanguage = "Klingon";
  // A language name without a code of its own gets 42.
  EXPECT_EQ(Common::GetSystemLanguage(), 42);
}

TEST(CommonUtil, DigestVectors) {
  EXPECT_EQ(CommonUtil::SHA256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(CommonUtil::SHA256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231 test case 2: key "Jefe", data "what do ya want for nothing?".
  EXPECT_EQ(CommonUtil::HmacSHA256("what do ya want for nothing?", "Jefe"),
            "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");  // 5bdcc146bf60754e6a042426089575c7...
  EXPECT_EQ(CommonUtil::HmacSHA256("", ""), "thNnmggU2ex3L5XXeMNfxf8Wl8STcVZTxscSFEKSxa0=");
  EXPECT_EQ(CommonUtil::Is64Bit(), sizeof(void*) == 8);
}
