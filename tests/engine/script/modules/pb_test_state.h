#pragma once
// A Lua state with the test schemas loaded into "pb".
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/script/modules/lua_test_state.h"

class PbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lua.SetString("descriptors_path", BRASK_PB_TEST_DESCRIPTORS);
    ASSERT_EQ(lua.Error("assert(pb.loadfile(descriptors_path))"), "(no error)");
  }

  // The Lua encoding of a table literal as `type`, or "error: ...".
  std::string Encode(const std::string& type, const std::string& table) {
    return lua.Eval("pb.encode('" + type + "', " + table + ")");
  }

  LuaTestState lua;
};
