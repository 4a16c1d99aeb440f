/*
 * Pins down how a relative path is joined to a root, under a strict rule for ordinary paths and a
 * looser one for script paths. A refused path gives no value and an error text holding the word
 * "refused"; an accepted one gives the root and the relative part joined, without normalising
 * either.
 */
#include "brask/core/path_guard.h"

#include <gtest/gtest.h>

using Wexa::Brask::ConfinePath;
using Wexa::Brask::IsConfinableRelativePath;

TEST(PathGuard, RefusesEveryUnsafeRelativePart) {
  // The explicit length of 3 keeps the embedded NUL; built from the plain literal, the string
  // would end at "a".
  const std::string refused[] = {
      "../x", "a/../../b", "a/..", "..", "/abs", "C:/x", "c:x", "a/C:", "a\\b", "..\\x", "a//b", "a/", "/",
      "", std::string("a\0b", 3), "./a", "a/./b", ".",
  };
  for (const auto& rel : refused) {
    std::string error;
    EXPECT_FALSE(IsConfinableRelativePath(rel, &error)) << rel;
    EXPECT_FALSE(ConfinePath("/root", rel, &error).has_value()) << rel;
    EXPECT_NE(error.find("refused"), std::string::npos) << rel;
  }
}

TEST(PathGuard, JoinsSafeRelativeParts) {
  // Only the relative part is judged, so a root containing ".." passes through unchanged. A
  // trailing slash on the root is not doubled, and an empty root adds no slash, which would turn
  // "f" into the absolute "/f".
  struct Case {
    const char* root;
    const char* rel;
    const char* joined;
  } cases[] = {
      {"/root", "a.txt", "/root/a.txt"},
      {"/root/", "user/abc.json", "/root/user/abc.json"},
      {"/root", "aa/x..y/z", "/root/aa/x..y/z"},  // dots inside a name are fine
      {"/root", "..a/b.", "/root/..a/b."},
      {"rel/root", "f", "rel/root/f"},
      {"", "f", "f"},
      {"/r/../s", "deep/er/file.bin", "/r/../s/deep/er/file.bin"},
  };
  for (auto& c : cases) {
    // If a refusal wrote no reason, this preset text appears in the failure message.
    std::string error = "unchanged";
    auto p = ConfinePath(c.root, c.rel, &error);
    ASSERT_TRUE(p.has_value()) << c.rel << ": " << error;
    EXPECT_EQ(*p, c.joined);
  }
}

TEST(PathGuard, ErrorTextNamesThePathAndReason) {
  std::string error;
  ConfinePath("/root", "a/../../etc/passwd", &error);
  EXPECT_EQ(error, "path \"a/../../etc/passwd\" refused: parent component");
  EXPECT_FALSE(IsConfinableRelativePath(std::string("x\0y", 3), nullptr));  // error is optional
}

// Script paths: backslashes are separators, colons ordinary; only leaving the root is refused.
TEST(PathGuard, ScriptPathsAreRefusedOnlyWhenTheyLeaveTheirRoot) {
  // "C:/x" and "a/./b" pass here though the strict rule refuses them. Backslashes are converted
  // before the check, so "..\\x" counts as a parent step and "\\abs" as absolute.
  struct Case {
    std::string rel;
    const char* joined;  // nullptr: refused
  } cases[] = {
      {"Notes\\Day1.TXT", "/root/Notes/Day1.TXT"}, {"srv:1001", "/root/srv:1001"}, {"C:/x", "/root/C:/x"},
      {"a/./b", "/root/a/./b"},                    {"x..y", "/root/x..y"},         {"..\\x", nullptr},
      {"a/../../b", nullptr},                      {"/abs", nullptr},              {"\\abs", nullptr},
      {"", nullptr},                               {std::string("a\0b", 3), nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    auto p = Wexa::Brask::ConfineScriptPath("/root", c.rel, &error);
    if (c.joined) {
      EXPECT_EQ(p, std::optional<std::string>(c.joined)) << c.rel << ": " << error;
    } else {
      EXPECT_FALSE(p.has_value()) << c.rel;
      EXPECT_NE(error.find("refused"), std::string::npos) << c.rel;
    }
  }
}
