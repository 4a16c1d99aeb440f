// Line building beyond word wrap: punctuation at a wrap, inline objects against the baseline, the
// wrap alignment of centred fields, the lost-font guard and the character hit test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui_stage.h"
#include "engine/ui/ui_widgets.h"

using namespace engine::ui;

namespace {

std::string Encode(const std::vector<uint32_t>& cps, int32_t from, int32_t count) {
  std::string out;
  for (int32_t k = from; k < from + count; ++k) {
    const uint32_t c = cps[k];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text, const TextLayout& l) {
  const std::vector<uint32_t> cps = DecodeUtf8(text);
  std::vector<std::string> out;
  for (const LineInfo& line : l.lines) out.push_back(Encode(cps, line.charIndex, line.charCount));
  return out;
}

TextFormat Size10() {
  TextFormat f;
  f.size = 10;  // fixed metrics: 5 px per Latin character, 10 px per wide one, lines 10 high
  return f;
}

TEST(TextLayoutRules, PunctuationNeverBeginsAWrappedLineAlone) {
  FixedMetricsFont font;
  struct Case {
    const char* text;
    float width;
    bool rule;
    std::vector<std::string> lines;
  } cases[] = {
      {"你好世界。", 40, true, {"你好世", "界。"}},      // the full stop takes the character before it
      {"你好世界啊", 40, true, {"你好世界", "啊"}},      // not punctuation: plain break
      {"你好，世界", 20, true, {"你", "好，", "世界"}},  // full-width comma
      {"abcd.", 20, true, {"abc", "d."}},                // a word that starts its line
      {"abcd.", 20, false, {"abcd", "."}},               // rule off
      {"hi there.", 40, true, {"hi ", "there."}},        // a carried word goes first
      {".", 3, true, {"."}},                             // a lone full stop stays on its line
      {"x.", 3, true, {"", "x."}},                       // two characters: the line is left empty
      {"ab..", 10, true, {"a", "b", ".."}},              // each position moves at most once
  };
  for (const Case& c : cases) {
    LayoutRules rules;
    if (!c.rule) rules.noLineStart = nullptr;
    TextLayout l = BuildLines(c.text, Size10(), font, c.width, true, false, rules);
    EXPECT_EQ(Lines(c.text, l), c.lines) << c.text << " at " << c.width;
  }
}

TEST(TextLayoutRules, UnicodePunctuationSet) {
  for (uint32_t c : {U'.', U',', U'!', U'?', U'"', U'(', U'-', U'_', U'。', U'，', U'、', U'「', U'—', U'…', U'！'})
    EXPECT_TRUE(IsUnicodePunctuation(c)) << c;
  for (uint32_t c : {U'a', U'Z', U'1', U'$', U'+', U'<', U'^', U'|', U'~', U' ', U'你', U'ア', U'é'})
    EXPECT_FALSE(IsUnicodePunctuation(c)) << c;
}

TEST(TextLayoutRules, InlineObjectsSitTheirShareAboveTheBaseline) {
  FixedMetricsFont font;  // glyphs: 8 above the baseline, 2 below
  struct Case {
    float share, objectHeight;
    float lineHeight, baseline, top;
  } cases[] = {
      {0.8f, 5, 10, 8, 4},        // fits inside the glyphs' extent
      {0.5f, 5, 10.5f, 8, 5.5f},  // half below the baseline reaches deeper than the glyphs
      {0.8f, 30, 30, 24, 0},      // a tall image sets the line's height
      {0.5f, 30, 30, 15, 0},
  };
  const std::string text = "ab\xEF\xBF\xBC";  // "ab" and U+FFFC
  for (const Case& c : cases) {
    LayoutRules rules;
    rules.imageBaseLine = c.share;
    rules.inlineObjects = {{20, c.objectHeight}};
    TextLayout l = BuildLines(text, Size10(), font, 0, false, false, rules);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_FLOAT_EQ(l.lines[0].height, c.lineHeight) << c.share << " " << c.objectHeight;
    EXPECT_FLOAT_EQ(l.lines[0].baseline, c.baseline);
    ASSERT_EQ(l.inlines.size(), 1u);
    EXPECT_FLOAT_EQ(l.inlines[0].x, 10);
    EXPECT_FLOAT_EQ(l.inlines[0].top, c.top);
    EXPECT_FLOAT_EQ(l.lines[0].width, 30);
  }
}

struct TextFieldTest : ::testing::Test {
  engine::Engine engine;
  void SetUp() override { UIStage::Reset(); }
  void TearDown() override { UIStage::Reset(); }
  std::shared_ptr<UITextField> Field(AlignType align, AutoSizeType autoSize, float width) {
    auto t = UIObject::Make<UITextField>();
    TextFormat f = Size10();
    f.align = align;
    t->SetTextFormat(f);
    t->set_autoSize(autoSize);
    t->SetSize(width, 0);
    return t;
  }
};

TEST_F(TextFieldTest, CentredFieldThatWrapsTurnsLeftAligned) {
  struct Step {
    const char* text;
    AlignType expected;
  };
  struct Case {
    AlignType align;
    AutoSizeType autoSize;
    std::vector<Step> steps;
  } cases[] = {
      {AlignType::Center,
       AutoSizeType::Height,
       {{"hi", AlignType::Center}, {"hello there friend", AlignType::Left}, {"hi", AlignType::Center}}},
      {AlignType::Left, AutoSizeType::Height, {{"hi", AlignType::Left}, {"hello there friend", AlignType::Left}}},
      {AlignType::Right, AutoSizeType::Height, {{"hello there friend", AlignType::Right}}},
      {AlignType::Center, AutoSizeType::None, {{"hello there friend", AlignType::Center}}},
  };
  for (const Case& c : cases) {
    auto t = Field(c.align, c.autoSize, 30);
    for (const Step& s : c.steps) {
      t->set_text(s.text);
      EXPECT_EQ(t->align(), s.expected) << s.text << " lines " << t->lineCount();
    }
  }
  auto t = Field(AlignType::Center, AutoSizeType::Height, 30);
  t->set_text("hello there friend");
  EXPECT_EQ(t->lineCount(), 3);
  EXPECT_EQ(t->metaAlign(), AlignType::Center);  // the authored alignment stays the reference
}

struct LosableFont : FixedMetricsFont {
  bool alive = true;
  LosableFont() {
    name = "losable";
    dynamic = true;
  }
  bool HasNativeFont() const override { return alive; }
};

TEST_F(TextFieldTest, LostFontKeepsThePreviousLines) {
  auto font = std::make_shared<LosableFont>();
  FontManager::RegisterFont(font);
  auto t = Field(AlignType::Left, AutoSizeType::Both, 0);
  TextFormat f = t->textFormat();
  f.font = "losable";
  t->SetTextFormat(f);
  t->set_text("hello");
  font->alive = false;
  t->set_text("hello\nworld");
  EXPECT_EQ(t->lineCount(), 1);
  EXPECT_EQ(t->text(), "hello\nworld");
  UITextField::enableFontCheck = false;
  t->set_text("hello\nworld");
  EXPECT_EQ(t->lineCount(), 2);
  UITextField::enableFontCheck = true;
  font->alive = true;
  t->set_text("a\nb\nc");
  EXPECT_EQ(t->lineCount(), 3);
  FontManager::UnregisterFont("losable");
}

TEST_F(TextFieldTest, ClickCharIndexAtLineAndCharacterBoundaries) {
  auto t = Field(AlignType::Left, AutoSizeType::Both, 0);
  t->set_text("ab\ncd");  // line 0 from y 0 to 10, line 1 from 13 to 23; characters 5 wide
  struct Case {
    float x, y;
    int32_t index;
  } cases[] = {
      {0, 0, 0},      // left edge of the first character
      {5, 5, 0},      // a shared edge belongs to the first character in text order
      {5.5f, 5, 1},   //
      {10, 10, 1},    // right and bottom edges included
      {2, 11.5f, -1},  // between the lines
      {2, 13, 3},     // top edge of the second line
      {10, 23, 4},
      {10.5f, 15, -1},  // right of the last character
      {-1, 5, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(t->getClickCharIndex(c.x, c.y), c.index) << c.x << "," << c.y;
}

}  // namespace
