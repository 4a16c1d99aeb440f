#pragma once
// The console of `brask run`: engine log lines on standard error, their rich-text colour tags
// shown as colours on a terminal and left out elsewhere, and an error line repeated every frame
// shown once, then counted.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/core/log.h"

namespace brask_app {

// `text` with its <color=…>…</color> tags turned into terminal colours (`colour`) or left out.
// A tag that is not a colour tag, or a closing tag with nothing open, stays as written.
std::string ConsoleText(std::string_view text, bool colour);

class Console {
 public:
  // Colours when `out` is a terminal that takes them.
  explicit Console(std::FILE* out);
  explicit Console(std::FILE* out, bool colour) : out_(out), colour_(colour) {}

  void Print(engine::LogType type, const std::string& message, const std::string& stack);
  // Exception lines not shown because the same line was shown before.
  uint64_t repeatsNotShown() const;

 private:
  std::FILE* out_;
  bool colour_;
  mutable std::mutex mu_;
  std::unordered_set<std::string> shown_;
  size_t shownBytes_ = 0;
  uint64_t repeats_ = 0;
};

}  // namespace brask_app
