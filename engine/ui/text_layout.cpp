/*
 * Keeps the font registry and breaks text into measured lines. Layout decodes UTF-8 to code
 * points, measures each once, then walks them greedily, closing a line at a newline or when the
 * next character would not fit. Closing a line fixes its height and baseline, so character and
 * inline object positions are worked out in a second pass afterwards. Indexes in the result count
 * code points, not bytes.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

GlyphMetrics FixedMetricsFont::Glyph(uint32_t cp, int32_t size) const {
  const float s = static_cast<float>(size);
  // Below U+1100 a character is half as wide as the size: size 20 gives advance 10, height 20,
  // baseline 16.
  return {cp < 0x1100 ? s / 2 : s, s, s * 0.8f};
}

namespace {

std::map<std::string, std::shared_ptr<BaseFont>>& Fonts() {
  static std::map<std::string, std::shared_ptr<BaseFont>> f;
  return f;
}
FixedMetricsFont& Fallback() {
  static FixedMetricsFont f;
  return f;
}

bool IsSpace(uint32_t c) { return c == ' ' || c == '\t'; }
// Scripts written without spaces break anywhere.
bool BreaksAnywhere(uint32_t c) { return c >= 0x2E80; }

}  // namespace

std::string FontManager::defaultFont;

void FontManager::RegisterFont(std::shared_ptr<BaseFont> font, const std::string& alias) {
  if (!font) return;
  // Registering under a name already in use replaces the earlier font.
  Fonts()[alias.empty() ? font->name : alias] = std::move(font);
}
void FontManager::UnregisterFont(const std::string& name) { Fonts().erase(name); }
bool FontManager::HasFont(const std::string& name) { return Fonts().count(name) != 0; }
// Tries the name, then the default font, then the fixed-metrics fallback, so the result is not
// null. The registry keeps ownership: do not hold the pointer across a replace, unregister or
// clear.
BaseFont* FontManager::GetFont(const std::string& name) {
  auto& f = Fonts();
  auto it = f.find(name.empty() ? defaultFont : name);
  if (it == f.end() && !name.empty()) it = f.find(defaultFont);
  return it == f.end() ? &Fallback() : it->second.get();
}
void FontManager::Clear() { Fonts().clear(); }
size_t FontManager::count() { return Fonts().size(); }

std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes the lead byte calls for; -1 marks a byte that cannot start a
    // sequence.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = n >= 0;
    for (int k = 1; ok && k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) ok = false;
      else cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
      // Skipping just one byte lets decoding pick up at the next valid lead: bytes E2 41 give
      // U+FFFD, then 'A'.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += n + 1;
  }
  return out;
}

TextLayout BuildLines(const std::string& text, const TextFormat& fmt, const BaseFont& font, float maxWidth,
                      bool wrap, bool trackChars, const LayoutRules& rules) {
  TextLayout out;
  const std::vector<uint32_t> cps = DecodeUtf8(text);
  const auto n = static_cast<int32_t>(cps.size());
  const bool limit = wrap && maxWidth > 0;
  const float letter = static_cast<float>(fmt.letterSpacing);
  // Gives height and baseline to lines that hold no measured characters, such as blank ones.
  const GlyphMetrics empty = font.Glyph(' ', fmt.size);

  // Metrics once per character; line breaks take no room and no height.
  std::vector<GlyphMetrics> glyphs(n);
  std::vector<float> advances(n, 0.f);
  std::vector<int32_t> inlineAt;  // character index of each inline object placed
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = cps[i];
    if (c == '\n' || c == '\r') continue;
    // Markers pair with inline objects by order; those beyond the list are measured as ordinary
    // font glyphs.
    if (c == kInlineObjectChar && inlineAt.size() < rules.inlineObjects.size()) {
      const InlineObject& o = rules.inlineObjects[inlineAt.size()];
      glyphs[i] = {o.width, o.height, o.height * rules.imageBaseLine};
      inlineAt.push_back(i);
    } else {
      glyphs[i] = font.Glyph(c, fmt.size);
    }
    advances[i] = glyphs[i].advance + letter;
  }

  LineInfo line;
  float used = 0;          // width of the current line's characters so far
  int32_t wordStart = -1;  // character index where the current word starts
  // Closes the line before endIndex and starts the next there. Characters from endIndex up to
  // current were already passed, so their advances are added back into the new line's used width.
  auto finish = [&](int32_t endIndex, int32_t current) {
    line.charCount = endIndex - line.charIndex;
    float w = 0, ascent = 0, descent = 0;
    for (int32_t k = line.charIndex; k < endIndex; ++k) {
      w += advances[k];
      if (cps[k] == '\n' || cps[k] == '\r') continue;
      ascent = std::max(ascent, glyphs[k].baseline);
      descent = std::max(descent, glyphs[k].height - glyphs[k].baseline);
    }
    // Spacing after the last character is not counted: two advances of 12 with spacing 2 give 22.
    line.width = std::max(0.f, w - (line.charCount ? letter : 0));
    const bool hasHeight = ascent + descent > 0;
    line.height = hasHeight ? ascent + descent : empty.height;
    line.baseline = hasHeight ? ascent : empty.baseline;
    out.lines.push_back(line);
    out.textWidth = std::max(out.textWidth, line.width);
    LineInfo next;
    next.y = line.y + line.height + static_cast<float>(fmt.lineSpacing);
    next.charIndex = endIndex;
    line = next;
    used = 0;
    for (int32_t k = endIndex; k < current; ++k) used += advances[k];
    wordStart = -1;
  };

  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = cps[i];
    if (c == '\r') continue;
    if (c == '\n') {
      finish(i + 1, i + 1);
      continue;
    }
    const int32_t inLine = i - line.charIndex;
    // Requiring a character on the line already means one wider than maxWidth still gets placed.
    // Spaces never trigger a break and may hang past the edge.
    if (limit && inLine > 0 && !IsSpace(c) && used + glyphs[i].advance > maxWidth) {
      const int32_t wordLen = wordStart >= 0 ? i - wordStart : 0;
      // With advances of 10 and maxWidth 50, "ab cde" overflows at 'e'; the word began at index 3,
      // so "cde" moves down whole and used restarts at 20. A word that already starts its line, or
      // has 20 or more characters before this one, is split instead.
      if (wordStart > line.charIndex && wordLen < 20 && inLine > 2 && !BreaksAnywhere(c)) {
        // Carry the unfinished word to the next line.
        const int32_t breakAt = wordStart;
        finish(breakAt, i);
        // Closing the line cleared the word start; the carried word is still open, so it is put
        // back.
        wordStart = breakAt;
      } else if (rules.noLineStart && rules.noLineStart(c)) {
        // Punctuation takes the character before it along; each position is examined once,
        // so the rule never moves the same character twice.
        finish(i - 1, i);
      } else {
        finish(i, i);
      }
    }
    if (IsSpace(c) || BreaksAnywhere(c)) wordStart = -1;
    else if (wordStart < 0) wordStart = i;
    used += advances[i];
  }
  // Runs even for empty text or after a final newline, so there is always a last line to read.
  finish(n, n);
  const LineInfo& last = out.lines.back();
  out.textHeight = last.y + last.height;

  // Inline objects need positions even when the caller does not track characters.
  if (trackChars || !inlineAt.empty()) {
    size_t nextInline = 0;
    for (size_t li = 0; li < out.lines.size(); ++li) {
      const LineInfo& l = out.lines[li];
      float x = 0;
      for (int32_t k = l.charIndex; k < l.charIndex + l.charCount; ++k) {
        if (trackChars) out.chars.push_back({k, static_cast<int32_t>(li), x, advances[k]});
        if (nextInline < inlineAt.size() && inlineAt[nextInline] == k) {
          const InlineObject& o = rules.inlineObjects[nextInline++];
          // Sets the object's own baseline on the line's: height 20 at ratio 0.8 on a baseline of
          // 24 puts its top 8 below the line's top.
          out.inlines.push_back({k, x, l.y + l.baseline - o.height * rules.imageBaseLine, o.width, o.height});
        }
        x += advances[k];
      }
    }
  }
  return out;
}

}  // namespace engine::ui
