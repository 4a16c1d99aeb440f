/*
 * Checks the crash report file against real temporary files: nothing is written before Init, later
 * reports are appended as a header with the id, then message and stack, and the log moves to a .1
 * file before it would pass its cap.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/services.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(FileCrashSink, WritesNothingUntilTheReporterIsStarted) {
  brask_test::TempDir dir;
  const fs::path log = dir.path() / "crash.log";
  engine::FileCrashSink sink(log.string());
  sink.Report({"title", "before init", "stack"});
  EXPECT_FALSE(fs::exists(log));
  sink.Init("5a1c0e93b7");
  sink.Report({"title", "after init", "stack"});
  EXPECT_EQ(brask_test::ReadFile(log), "== title [5a1c0e93b7]\nafter init\nstack\n");
}

TEST(FileCrashSink, RotatesBeforeTheFilePassesItsCap) {
  brask_test::TempDir dir;
  const fs::path log = dir.path() / "crash.log";
  constexpr size_t cap = 1000;
  engine::FileCrashSink sink(log.string(), cap);
  sink.Init("id");
  for (int i = 0; i < 200; ++i) {
    // The first record takes 11 + 41 + 2 = 54 bytes, so 200 of them come to about 11,000 and the
    // 1000-byte cap is met many times.
    sink.Report({"t" + std::to_string(i), std::string(40, 'm'), "s"});
    ASSERT_LE(fs::file_size(log), cap) << i;
  }
  ASSERT_TRUE(fs::exists(dir.path() / "crash.log.1"));
  EXPECT_LE(fs::file_size(dir.path() / "crash.log.1"), cap);
  EXPECT_NE(brask_test::ReadFile(log).find("== t199 [id]"), std::string::npos);
  // One report longer than the cap is cut to it.
  sink.Report({"huge", std::string(5000, 'x'), ""});
  EXPECT_EQ(fs::file_size(log), cap);
  EXPECT_EQ(engine::FileCrashSink::kMaxBytes, size_t{1} << 20);
}
