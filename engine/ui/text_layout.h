#pragma once
// Text layout: fonts with glyph metrics, the font manager, and the line builder with word wrap.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/text_layout_rules.h"

namespace engine::ui {

enum class AlignType : int32_t { Left = 0, Center = 1, Right = 2 };
enum class VertAlignType : int32_t { Top = 0, Middle = 1, Bottom = 2 };
enum class AutoSizeType : int32_t { None = 0, Both = 1, Height = 2, Shrink = 3 };

struct TextFormat {
  int32_t size = 12;
  std::string font;
  Color color{0, 0, 0, 1};
  int32_t lineSpacing = 3;
  int32_t letterSpacing = 0;
  AlignType align = AlignType::Left;
  VertAlignType verticalAlign = VertAlignType::Top;
  bool bold = false, italic = false, underline = false;
};

// Glyph metrics of one code point at one size.
struct GlyphMetrics {
  float advance = 0, height = 0, baseline = 0;
};

class BaseFont {
 public:
  virtual ~BaseFont() = default;
  std::string name;
  // A dynamic font may lose its native font (enableFontCheck reloads it).
  bool dynamic = false;
  // False once a dynamic font's native font is gone.
  virtual bool HasNativeFont() const { return true; }
  virtual GlyphMetrics Glyph(uint32_t codePoint, int32_t size) const = 0;
};

// Deterministic metrics for a headless build: half the size for code points below U+1100,
// the full size for wider scripts; line height = size, baseline at 4/5 of it.
class FixedMetricsFont : public BaseFont {
 public:
  FixedMetricsFont() { name = "fixed"; }
  GlyphMetrics Glyph(uint32_t codePoint, int32_t size) const override;
};

// Fonts by name; unknown names give the default font.
class FontManager {
 public:
  static void RegisterFont(std::shared_ptr<BaseFont> font, const std::string& alias = "");
  static void UnregisterFont(const std::string& name);
  static BaseFont* GetFont(const std::string& name);
  static bool HasFont(const std::string& name);
  static std::string defaultFont;
  static void Clear();
  static size_t count();
};

struct LineInfo {
  int32_t charIndex = 0, charCount = 0;  // first character (code point index) and count
  float y = 0, height = 0, baseline = 0, width = 0;
};
struct CharPosition {
  int32_t charIndex = 0, lineIndex = 0;
  float offsetX = 0, width = 0;
};

// Where an inline object is drawn: its top lies its baseline share above the line's baseline.
struct InlinePlacement {
  int32_t charIndex = 0;
  float x = 0, top = 0, width = 0, height = 0;
};

struct TextLayout {
  std::vector<LineInfo> lines;
  std::vector<CharPosition> chars;  // filled when character positions are tracked
  std::vector<InlinePlacement> inlines;
  float textWidth = 0, textHeight = 0;
};

// Lays out `text` (UTF-8) in lines no wider than `maxWidth` when `wrap` (0 or less: no limit).
// A word that does not fit moves to the next line when it is shorter than 20 characters and the
// line already holds more than 2; otherwise it is broken at the character that overflows, except
// that a character `rules` keeps from starting a line takes the character before it along.
TextLayout BuildLines(const std::string& text, const TextFormat& format, const BaseFont& font, float maxWidth,
                      bool wrap, bool trackChars, const LayoutRules& rules = {});

// Code points of UTF-8 text; invalid bytes count as U+FFFD each.
std::vector<uint32_t> DecodeUtf8(const std::string& text);

}  // namespace engine::ui
