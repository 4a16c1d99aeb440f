// The console of `brask run`: colour tags as terminal colours or left out, repeats shown once.
#include "app/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

using brask_test::ReadFile;
using brask_test::TempDir;

namespace {

// `plain` is the text expected away from a terminal, `coloured` the one on it. `name` becomes part
// of the test's name, so it holds letters only.
struct TagCase {
  const char* name;
  std::string text, plain, coloured;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class ColourTags : public ::testing::TestWithParam<TagCase> {};

TEST_P(ColourTags, AreColoursOnATerminalAndLeftOutElsewhere) {
  EXPECT_EQ(brask_app::ConsoleText(GetParam().text, false), GetParam().plain);
  EXPECT_EQ(brask_app::ConsoleText(GetParam().text, true), GetParam().coloured);
}

// Hex pairs turn into decimal: FF8000 gives 255;128;0, and the last pair, 80, is dropped. Closing
// a nested tag brings back the outer colour (31) rather than the default (39), and a colour left
// open is closed at the end. Text that is no valid colour tag must come out unchanged in both
// modes, a lone closing tag included.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourTags,
    ::testing::Values(
        TagCase{"Named", "<color=yellow>[SetDefaultPack] FGUI/demo/</color>", "[SetDefaultPack] FGUI/demo/",
                "\x1b[33m[SetDefaultPack] FGUI/demo/\x1b[39m"},
        TagCase{"HexWithAlpha", "a <color=#FF800080>b</color> c", "a b c", "a \x1b[38;2;255;128;0mb\x1b[39m c"},
        TagCase{"QuotedNested", "<color=\"red\">r<color=#00ff00>g</color>r</color>", "rgr",
                "\x1b[31mr\x1b[38;2;0;255;0mg\x1b[31mr\x1b[39m"},
        TagCase{"UnclosedEndsInTheDefault", "<color=blue>open", "open", "\x1b[34mopen\x1b[39m"},
        TagCase{"NotColourTagsStay", "<b>x</b> <color=nope>y</color> a<b 1 < 2 </color>",
                "<b>x</b> <color=nope>y</color> a<b 1 < 2 </color>", "<b>x</b> <color=nope>y</color> a<b 1 < 2 </color>"},
        TagCase{"BadHexStays", "<color=#12345g>z", "<color=#12345g>z", "<color=#12345g>z"},
        TagCase{"UnterminatedTagStays", "x <color=red", "x <color=red", "x <color=red"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleTest, AnExceptionLineRepeatedIsShownOnceThenCounted) {
  TempDir tmp;
  const auto path = tmp.path() / "console";
  std::FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  {
    brask_app::Console console(out, false);
    // The exception is shown in the first round only, though a log line stands between the
    // repeats. The log line itself is repeated each time.
    for (int i = 0; i < 3; ++i) {
      console.Print(engine::LogType::Exception, "Launcher update: m:1: boom", "stack traceback:\n\tm:1");
      console.Print(engine::LogType::Log, "<color=red>frame</color>", "");
    }
    // The same message with another stack counts as new and is printed. The two held back are
    // those of rounds two and three.
    console.Print(engine::LogType::Exception, "Launcher update: m:1: boom", "another stack");
    EXPECT_EQ(console.repeatsNotShown(), 2u);
  }
  // Closing flushes the stream, so the file is complete before it is read. The console, which
  // writes to it, is already gone by then.
  std::fclose(out);
  EXPECT_EQ(ReadFile(path),
            "[Exception] Launcher update: m:1: boom\nstack traceback:\n\tm:1\n[Log] frame\n[Log] frame\n[Log] frame\n"
            "[Exception] Launcher update: m:1: boom\nanother stack\n");
}

}  // namespace
