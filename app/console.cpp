/*
 * Writes log lines to one stream, turning rich-text colour tags into escape sequences or dropping
 * them, and holding back exception lines it has already remembered. Print takes the lock, checks
 * an exception against the remembered keys, then passes message and stack separately through
 * ConsoleText and writes the result. ConsoleText keeps a stack of open colours, so a closing tag
 * returns to the enclosing colour.
 */
#include "app/console.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace brask_app {

namespace {

constexpr std::string_view kOpen = "<color=";
constexpr std::string_view kClose = "</color>";
constexpr const char* kDefaultColour = "\x1b[39m";
// What the repeat check remembers of distinct error lines; past that every new one is shown.
constexpr size_t kShownCap = 4096;
// Counts the bytes of the keys alone, 8 MiB in all, so a few very long stacks cannot fill memory
// under the line cap.
constexpr size_t kShownBytesCap = size_t(8) << 20;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The terminal sequence of a colour value ("red", "#ff8000", "#ff8000cc"); empty when it is none.
std::string ColourSequence(std::string_view v) {
  // Quotes go only as a matching pair; the size check keeps a single quote character from counting
  // as both ends.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  struct Named {
    std::string_view name;
    const char* sequence;
  };
  static constexpr Named kNamed[] = {
      {"black", "\x1b[30m"},  {"red", "\x1b[31m"},     {"green", "\x1b[32m"}, {"yellow", "\x1b[33m"},
      {"blue", "\x1b[34m"},   {"magenta", "\x1b[35m"}, {"cyan", "\x1b[36m"},  {"white", "\x1b[37m"},
      {"grey", "\x1b[90m"},   {"gray", "\x1b[90m"},    {"lime", "\x1b[92m"},  {"aqua", "\x1b[96m"},
      {"orange", "\x1b[38;2;255;165;0m"}, {"purple", "\x1b[38;2;128;0;128m"}, {"brown", "\x1b[38;2;165;42;42m"},
      {"maroon", "\x1b[38;2;128;0;0m"},   {"navy", "\x1b[38;2;0;0;128m"},     {"olive", "\x1b[38;2;128;128;0m"},
      {"silver", "\x1b[38;2;192;192;192m"}, {"teal", "\x1b[38;2;0;128;128m"}, {"fuchsia", "\x1b[95m"},
  };
  for (const Named& n : kNamed)
    if (v == n.name) return n.sequence;
  // Seven characters are "#" with six digits, nine add two alpha digits, which must be valid hex
  // but do not affect the colour.
  if (v.size() != 7 && v.size() != 9) return {};
  if (v[0] != '#') return {};
  int rgb[3];
  for (size_t i = 1; i < v.size(); ++i)
    if (HexDigit(v[i]) < 0) return {};
  // "#ff8000" gives 15*16+15 = 255, 8*16+0 = 128 and 0.
  for (int c = 0; c < 3; ++c) rgb[c] = HexDigit(v[1 + 2 * c]) * 16 + HexDigit(v[2 + 2 * c]);
  return "\x1b[38;2;" + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]) + "m";
}

bool TerminalTakesColour(std::FILE* out) {
  const char* term = std::getenv("TERM");
  const char* noColour = std::getenv("NO_COLOR");
  // NO_COLOR counts only when it is set to something; an empty value leaves colours on.
  return isatty(fileno(out)) && term && std::string_view(term) != "dumb" && !(noColour && *noColour);
}

}  // namespace

std::string ConsoleText(std::string_view text, bool colour) {
  std::string out;
  out.reserve(text.size());
  std::vector<std::string> open;  // the sequences of the tags still open, innermost last
  size_t i = 0;
  while (i < text.size()) {
    const size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    out.append(text.substr(i, lt - i));
    std::string_view rest = text.substr(lt);
    if (rest.starts_with(kClose) && !open.empty()) {
      open.pop_back();
      // With blue inside red, closing blue sends red again; closing red then sends the default.
      if (colour) out += open.empty() ? kDefaultColour : open.back();
      i = lt + kClose.size();
      continue;
    }
    if (rest.starts_with(kOpen)) {
      const size_t gt = rest.find('>');
      const std::string sequence =
          gt == std::string_view::npos ? std::string() : ColourSequence(rest.substr(kOpen.size(), gt - kOpen.size()));
      // The tag is pushed even without colour, so that its closing tag is recognised and left out
      // too.
      if (!sequence.empty()) {
        open.push_back(sequence);
        if (colour) out += sequence;
        i = lt + gt + 1;
        continue;
      }
    }
    // Only the "<" is copied and the scan goes on right behind it, so a colour tag directly after
    // a stray "<" is still found.
    out += '<';
    i = lt + 1;
  }
  if (i < text.size()) out.append(text.substr(i));
  // A tag left open must not colour the lines that follow.
  if (colour && !open.empty()) out += kDefaultColour;
  return out;
}

Console::Console(std::FILE* out) : Console(out, TerminalTakesColour(out)) {}

void Console::Print(engine::LogType type, const std::string& message, const std::string& stack) {
  std::lock_guard lk(mu_);
  if (type == engine::LogType::Exception) {
    // The same error every frame: its first showing says all there is to say.
    std::string key = message + '\0' + stack;
    // The NUL between the two parts keeps "ab" with "c" apart from "a" with "bc".
    if (shown_.count(key)) {
      ++repeats_;
      return;
    }
    // An error that no longer fits is printed but not remembered, so its repeats are printed as
    // well.
    if (shown_.size() < kShownCap && shownBytes_ + key.size() <= kShownBytesCap) {
      shownBytes_ += key.size();
      shown_.insert(std::move(key));
    }
  }
  std::string line = std::string("[") + engine::LogTypeName(type) + "] " + ConsoleText(message, colour_) + "\n";
  if (!stack.empty()) line += ConsoleText(stack, colour_) + (stack.back() == '\n' ? "" : "\n");
  std::fwrite(line.data(), 1, line.size(), out_);
}

uint64_t Console::repeatsNotShown() const {
  std::lock_guard lk(mu_);
  return repeats_;
}

}  // namespace brask_app
