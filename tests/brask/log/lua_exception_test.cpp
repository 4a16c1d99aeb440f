/*
 * Checks how script and host error texts become a title, a message and a stack, and who is told
 * about them. ThrowException splits the first line, then runs luaCallback, buglyBeforeCallback and
 * the engine's crash sink in that order, and remembers the error last so that an immediate repeat
 * is dropped. The ReportExcetion functions and ReportToBugly enter further along that path and
 * skip some of its steps. The fixture records what each stage received and compares the records.
 * LuaException keeps its state in statics, so callbacks set by one test must be dropped before the
 * next.
 */
#include "brask/log/lua_exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"

using Wexa::Brask::BuglyBeforeCallback;
using Wexa::Brask::LuaException;
using Wexa::Brask::LuaExceptionCallback;

namespace {

// One call of the error callback. The defaulted comparison lets a test check all three values at
// once.
struct Seen {
  std::string title, msg;
  bool isLua;
  bool operator==(const Seen&) const = default;
};

// Records the stages separately: seen for the error callback, beforeArgs for the before-report
// callback, sink for finished reports, and order for the sequence of the two callbacks.
struct ReporterFixture : ::testing::Test {
  engine::Engine engine;
  std::shared_ptr<engine::RecordingCrashSink> sink = std::make_shared<engine::RecordingCrashSink>();
  std::vector<Seen> seen;
  std::vector<std::string> order;
  std::vector<bool> beforeArgs;

  void SetUp() override {
    engine.crashSink = sink;
    // Must come before the callbacks are set, because it drops them. It leaves header and
    // canReport alone, so those are set by hand.
    LuaException::ResetLuaEnv();
    LuaException::header = "";
    LuaException::canReport = true;
    LuaException::luaCallback = LuaExceptionCallback([this](const std::string& t, const std::string& m, bool lua) {
      seen.push_back({t, m, lua});
      order.push_back("callback");
    });
    LuaException::buglyBeforeCallback = BuglyBeforeCallback([this](bool has) {
      beforeArgs.push_back(has);
      order.push_back("before");
    });
  }
  // The callbacks capture this fixture and must not outlive it.
  void TearDown() override { LuaException::ResetLuaEnv(); }
  size_t reports() const { return sink->reports().size(); }
};

TEST_F(ReporterFixture, ParsesTheFirstLineIntoMessageAndTitle) {
  // The first line is split at colons: the first two parts joined form the message and the third
  // goes behind the header as the title. "a:b:c:d" gives message "ab" and title "[H]c", and "d"
  // appears in neither. With two parts the second is the title; with one part the title is just
  // the header. A marker is cut off first, up to its last occurrence, and the host marker makes
  // isLua false. Spaces are kept.
  struct Case {
    std::string text, title, message, callbackText;
    bool isLua;
  } cases[] = {
      {"ui/bag:12: attempt to index a nil value\nstack traceback:\n\t[C]: in ?", "[H] attempt to index a nil value",
       "ui/bag12", "ui/bag:12: attempt to index a nil value\nstack traceback:\n\t[C]: in ?", true},
      {"a:b:c:d\nx", "[H]c", "ab", "a:b:c:d\nx", true},
      {"name: detail\nx", "[H] detail", "name", "name: detail\nx", true},
      {"plain words\nx", "[H]", "plain words", "plain words\nx", true},
      {"no line feed: here", "[H] here", "no line feed", "no line feed: here", true},
      {"host exception:bad index 3\ntrace", "[H]", "bad index 3", "bad index 3\ntrace", false},
      {"host exception:outer host exception:inner: why\nt", "[H] why", "inner", "inner: why\nt", false},
      {"LuaScriptError: m:1: oops\nt", "[H] oops", "m1", "m:1: oops\nt", true},
      {"  padded : keep \nt", "[H] keep ", "  padded ", "  padded : keep \nt", true},
  };
  LuaException::header = "[H]";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Forgets the previous case so this one cannot count as a repeat. It also drops the callback,
    // which is why that is set again below.
    LuaException::ResetLuaEnv();
    seen.clear();
    size_t before = reports();
    LuaException::luaCallback = LuaExceptionCallback(
        [this](const std::string& t, const std::string& m, bool lua) { seen.push_back({t, m, lua}); });
    LuaException::ThrowException(c.text);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Seen{c.title, c.callbackText, c.isLua}));
    ASSERT_EQ(reports(), before + 1);
    auto r = sink->reports().back();
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.message, c.message);
    // The report's stack is the whole text after the marker, first line included.
    EXPECT_EQ(r.stack, c.callbackText);
    // What is remembered is the joined message, such as "ui/bag12", not the first line as written.
    EXPECT_EQ(LuaException::s_lastException, c.message);
  }
}

TEST_F(ReporterFixture, RunsCallbackThenBeforeReportThenSinkAndRemembersAfterwards) {
  LuaException::ThrowException("m:1: first\nt");
  LuaException::ThrowException("m:2: second\nt");
  // Each error finishes both callbacks before the next begins.
  EXPECT_EQ(order, (std::vector<std::string>{"callback", "before", "callback", "before"}));
  // The before-report callback sees the state before the current error is remembered.
  EXPECT_EQ(beforeArgs, (std::vector<bool>{false, true}));
  EXPECT_TRUE(LuaException::hasException());
  EXPECT_EQ(reports(), 2u);
}

// Only the first line decides, so a different stack below it does not make an error new. Just the
// latest error is remembered.
TEST_F(ReporterFixture, ARepeatedFirstLineIsNotReportedAgainColonOrNot) {
  LuaException::ThrowException("no colon here\nstack 1");
  LuaException::ThrowException("no colon here\nstack 2");
  LuaException::ThrowException("m:3: with colon\nstack 1");
  LuaException::ThrowException("m:3: with colon\nstack 2");
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(reports(), 2u);
  // Another error in between makes the first one new again.
  LuaException::ThrowException("no colon here\nstack 3");
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ReporterFixture, TextsWithoutALineFeedAreTheirOwnFirstLine) {
  LuaException::ThrowException("m:1: single");
  LuaException::ThrowException("m:1: single");
  LuaException::ThrowException("m:1: other");
  // "single" and "other" share the message "m1" but both are reported: the comparison uses the
  // full first line, not the remembered message.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].title, " single");
  EXPECT_EQ(sink->reports()[0].message, "m1");
}

TEST_F(ReporterFixture, AnEmptyFirstLineIsReportedEveryTime) {
  LuaException::header = "H";
  LuaException::ThrowException("\nstack only");
  LuaException::ThrowException("\nstack only");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (Seen{"H", "\nstack only", true}));
  EXPECT_EQ(sink->reports()[1].message, "");
  // The remembered message is empty, which reads as no error at all, so the second text has
  // nothing to repeat.
  EXPECT_FALSE(LuaException::hasException());
}

// canReport holds back only the last step, the crash sink.
TEST_F(ReporterFixture, WithoutReportingTheCallbacksStillRun) {
  LuaException::canReport = false;
  LuaException::ThrowException("m:1: x\nt");
  LuaException::ReportExcetionHost("name", "msg", "stack");
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(beforeArgs.size(), 2u);
  EXPECT_EQ(reports(), 0u);
}

TEST_F(ReporterFixture, HostErrorsAreReportedEveryTimeWithTheStackToTheCallback) {
  LuaException::header = "v1 ";
  LuaException::ThrowException("m:1: remembered\nt");
  for (int i = 0; i < 2; ++i) LuaException::ReportExcetionHost("UpdateCounter:clearUpgradeFolder", "the msg", "the stack");
  ASSERT_EQ(seen.size(), 3u);
  // A host error's name is used whole as the title, colon included, and the callback gets the
  // stack in place of the message.
  EXPECT_EQ(seen[1], (Seen{"v1 UpdateCounter:clearUpgradeFolder", "the stack", false}));
  EXPECT_EQ(seen[2], seen[1]);
  auto r = sink->reports().back();
  EXPECT_EQ(r.title, "v1 UpdateCounter:clearUpgradeFolder");
  EXPECT_EQ(r.message, "the msg");
  EXPECT_EQ(r.stack, "the stack");
  // Host errors leave the remembered script error untouched, so they do not affect which script
  // error counts as a repeat.
  EXPECT_EQ(LuaException::s_lastException, "m1");
}

TEST_F(ReporterFixture, CrashOnlyAndDirectReportsSkipTheErrorCallback) {
  LuaException::header = "H:";
  LuaException::ReportExcetionLua("n", "m", "s");
  LuaException::ReportToBugly("n", "m", "s");
  EXPECT_TRUE(seen.empty());
  ASSERT_EQ(reports(), 2u);
  // ReportExcetionLua puts the header before the name; ReportToBugly passes the name as given.
  // Both still run the before-report callback.
  EXPECT_EQ(sink->reports()[0].title, "H:n");
  EXPECT_EQ(sink->reports()[1].title, "n");
  EXPECT_EQ(beforeArgs.size(), 2u);
}

TEST_F(ReporterFixture, ResetForgetsTheLastErrorAndDropsTheCallbacksOnly) {
  LuaException::header = "H";
  LuaException::canReport = false;
  LuaException::s_HOST_EXCEPTION = "HOST!";
  LuaException::ThrowException("m:1: x\nt");
  LuaException::ResetLuaEnv();
  EXPECT_FALSE(LuaException::hasException());
  EXPECT_EQ(LuaException::header, "H");
  EXPECT_FALSE(LuaException::canReport);
  EXPECT_EQ(LuaException::s_HOST_EXCEPTION, "HOST!");
  LuaException::ThrowException("m:1: x\nt");  // no longer a repeat, and no callback to call
  // Still the one call from before the reset, since the callback was dropped with the remembered
  // error.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(LuaException::hasException());
}

TEST_F(ReporterFixture, AnEmptyMarkerMatchesNothing) {
  LuaException::s_HOST_EXCEPTION = "";
  LuaException::s_LUA_EXCEPTION = "";
  LuaException::ThrowException("m:1: kept whole\nt");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Seen{" kept whole", "m:1: kept whole\nt", true}));
}

TEST_F(ReporterFixture, AnErrorRaisedInsideTheErrorCallbackDoesNotReenter) {
  int depth = 0;
  // Both nested calls must return without running this callback again, otherwise it would recurse
  // without end.
  LuaException::luaCallback = LuaExceptionCallback([&](const std::string&, const std::string&, bool) {
    ++depth;
    // What the binding layer does when the callback itself fails: report, then raise.
    LuaException::ThrowException("cb:1: failure in callback\nt");
    LuaException::ReportExcetionHost("host", "", "");
    throw std::runtime_error("cb:1: failure in callback");
  });
  engine::LogCapture log;
  EXPECT_THROW(LuaException::ThrowException("m:1: original\nt"), std::runtime_error);
  EXPECT_EQ(depth, 1);
  // The callback's error stops the steps after it, and the reporter is usable again.
  EXPECT_EQ(reports(), 0u);
  // The guard has to be released while the exception passes through. If it stayed set, later
  // errors would be taken for nested ones.
  EXPECT_FALSE(LuaException::inCallback());
  EXPECT_TRUE(log.ContainsSubstring(engine::LogType::Warning, "cb:1: failure in callback"));
  LuaException::luaCallback.reset();
  LuaException::ThrowException("m:2: next\nt");
  EXPECT_EQ(reports(), 1u);
}

TEST_F(ReporterFixture, AnErrorInsideTheBeforeReportCallbackDoesNotReenter) {
  int calls = 0;
  LuaException::buglyBeforeCallback = BuglyBeforeCallback([&](bool) {
    ++calls;
    LuaException::ThrowException("again:1: x\nt");
  });
  LuaException::ThrowException("m:1: y\nt");
  EXPECT_EQ(calls, 1);
  // The nested text reaches no callback, while the outer error goes on to its report.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(reports(), 1u);
}

// A plain test without the fixture, so no engine and no crash sink exist here. The error is still
// remembered.
TEST(ReporterWithoutEngineTest, ReportsWithoutACrashSinkAreDropped) {
  LuaException::ResetLuaEnv();
  EXPECT_NO_THROW(LuaException::ThrowException("m:1: x\nt"));
  EXPECT_NO_THROW(LuaException::ReportExcetionHost("a", "b", "c"));
  EXPECT_TRUE(LuaException::hasException());
  LuaException::DebugError(7);
}

}  // namespace
