#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

GlyphMetrics FixedMetricsFont::Glyph(uint32_t cp, int32_t size) const {
  const float s = static_cast<float>(size);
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
  Fonts()[alias.empty() ? font->name : alias] = std::move(font);
}
void FontManager::UnregisterFont(const std::string& name) { Fonts().erase(name); }
bool FontManager::HasFont(const std::string& name) { return Fonts().count(name) != 0; }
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
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = n >= 0;
    for (int k = 1; ok && k <= n; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) >> 6) != 2) ok = false;
      else cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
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
                      bool wrap, bool trackChars) {
  TextLayout out;
  const std::vector<uint32_t> cps = DecodeUtf8(text);
  const bool limit = wrap && maxWidth > 0;
  const float letter = static_cast<float>(fmt.letterSpacing);
  const float emptyHeight = font.Glyph(' ', fmt.size).height;

  LineInfo line;
  float lineHeight = 0, lineBaseline = 0;
  std::vector<float> advances;  // of the current line's characters
  int32_t wordStart = -1;       // index in the line where the current word starts

  auto finish = [&](int32_t endIndex) {
    line.charCount = endIndex - line.charIndex;
    float w = 0;
    for (int32_t k = 0; k < line.charCount; ++k) w += advances[k];
    line.width = std::max(0.f, w - (line.charCount ? letter : 0));
    line.height = lineHeight > 0 ? lineHeight : emptyHeight;
    line.baseline = lineBaseline > 0 ? lineBaseline : emptyHeight * 0.8f;
    out.lines.push_back(line);
    out.textWidth = std::max(out.textWidth, line.width);
    LineInfo next;
    next.y = line.y + line.height + static_cast<float>(fmt.lineSpacing);
    next.charIndex = endIndex;
    line = next;
    lineHeight = lineBaseline = 0;
    advances.clear();
    wordStart = -1;
  };
  // Heights of the characters that stay on the line, after a carry-over.
  auto remeasure = [&](int32_t from, int32_t to) {
    lineHeight = lineBaseline = 0;
    for (int32_t k = from; k < to; ++k) {
      GlyphMetrics g = font.Glyph(cps[k], fmt.size);
      lineHeight = std::max(lineHeight, g.height);
      lineBaseline = std::max(lineBaseline, g.baseline);
    }
  };

  for (int32_t i = 0; i < static_cast<int32_t>(cps.size()); ++i) {
    const uint32_t c = cps[i];
    if (c == '\r') {
      advances.push_back(0);
      continue;
    }
    if (c == '\n') {
      advances.push_back(0);
      finish(i + 1);
      continue;
    }
    GlyphMetrics g = font.Glyph(c, fmt.size);
    float used = 0;
    if (limit)
      for (float a : advances) used += a;
    const int32_t inLine = i - line.charIndex;
    if (limit && inLine > 0 && !IsSpace(c) && used + g.advance > maxWidth) {
      const int32_t wordLen = wordStart >= 0 ? inLine - wordStart : 0;
      if (wordStart > 0 && wordLen < 20 && inLine > 2 && !BreaksAnywhere(c)) {
        // Carry the unfinished word to the next line.
        const int32_t breakAt = line.charIndex + wordStart;
        std::vector<float> carried(advances.begin() + wordStart, advances.end());
        advances.resize(wordStart);
        remeasure(line.charIndex, breakAt);
        finish(breakAt);
        advances = carried;
        remeasure(breakAt, i);
        wordStart = 0;
      } else {
        finish(i);
      }
    }
    if (IsSpace(c) || BreaksAnywhere(c)) wordStart = -1;
    else if (wordStart < 0) wordStart = i - line.charIndex;
    advances.push_back(g.advance + letter);
    lineHeight = std::max(lineHeight, g.height);
    lineBaseline = std::max(lineBaseline, g.baseline);
  }
  finish(static_cast<int32_t>(cps.size()));
  const LineInfo& last = out.lines.back();
  out.textHeight = last.y + last.height;

  if (trackChars) {
    for (size_t li = 0; li < out.lines.size(); ++li) {
      const LineInfo& l = out.lines[li];
      float x = 0;
      for (int32_t k = l.charIndex; k < l.charIndex + l.charCount; ++k) {
        const uint32_t c = cps[k];
        float w = (c == '\n' || c == '\r') ? 0 : font.Glyph(c, fmt.size).advance + letter;
        out.chars.push_back({k, static_cast<int32_t>(li), x, w});
        x += w;
      }
    }
  }
  return out;
}

}  // namespace engine::ui
