/*
 * Turns img tags in a string into inline object markers, one U+FFFC per tag, and collects each
 * tag's source and size in the same order. A single left-to-right scan copies ordinary bytes,
 * drops markers already present and hands each tag body to an attribute reader. Since a marker and
 * its list entry are added together, layout code can pair them by counting alone.
 */
#include "engine/ui/rich_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace engine::ui {

namespace {

constexpr const char* kObjectChar = "\xEF\xBF\xBC";  // U+FFFC in UTF-8

// The character after the name must end it, so "<image>" stays text. Only all-lower or all-upper
// case matches: "<Img " is not a tag.
bool StartsWithTag(const std::string& s, size_t at) {
  if (s.compare(at, 4, "<img") != 0 && s.compare(at, 4, "<IMG") != 0) return false;
  const char next = at + 4 < s.size() ? s[at + 4] : '\0';
  return next == ' ' || next == '/' || next == '>' || next == '\t';
}

// Attributes of one tag body (between "<img" and ">"): name=value, quoted or not.
RichTextImage ReadAttributes(const std::string& body) {
  RichTextImage img;
  size_t i = 0;
  while (i < body.size()) {
    while (i < body.size() && (std::isspace(static_cast<unsigned char>(body[i])) || body[i] == '/')) ++i;
    size_t nameStart = i;
    while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    std::string name = body.substr(nameStart, i - nameStart);
    // A name without '=' directly after it is skipped, so "width = 20" sets no width.
    if (i >= body.size() || body[i] != '=') continue;
    ++i;
    std::string value;
    if (i < body.size() && (body[i] == '\'' || body[i] == '"')) {
      const char q = body[i++];
      size_t end = body.find(q, i);
      if (end == std::string::npos) end = body.size();
      value = body.substr(i, end - i);
      // With no closing quote this lands one past the end, which the loop condition treats as
      // finished.
      i = end + 1;
    } else {
      size_t start = i;
      while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])) && body[i] != '/') ++i;
      value = body.substr(start, i - start);
    }
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "src") {
      img.src = value;
    } else if (name == "width" || name == "height") {
      char* end = nullptr;
      const float v = std::strtof(value.c_str(), &end);
      // Sizes that are not plain non-negative numbers are ignored.
      if (end != value.c_str() && *end == '\0' && std::isfinite(v) && v >= 0 && v <= 1e5f) (name == "width" ? img.width : img.height) = v;
    }
  }
  return img;
}

}  // namespace

std::string ParseRichTextImages(const std::string& text, std::vector<RichTextImage>& images) {
  images.clear();
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 3, kObjectChar) == 0) {
      i += 3;
      continue;
    }
    if (text[i] == '<' && StartsWithTag(text, i)) {
      const size_t close = text.find('>', i);
      if (close == std::string::npos) {
        out.append(text, i, std::string::npos);  // no later tag can close either
        break;
      }
      // The match guarantees that '>' is at least four characters on, so the length cannot go
      // below zero; "<img>" gives an empty body and an image with default fields.
      images.push_back(ReadAttributes(text.substr(i + 4, close - i - 4)));
      out += kObjectChar;
      i = close + 1;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace engine::ui
