/*
 * Turns script and host error texts into reports for the scripts' callback and the engine's crash
 * sink. ThrowException takes a raw text, strips its origin prefix, drops an immediate repeat and
 * derives a title and message, while the two ReportExcetion methods take these ready-made. All
 * three end in ReportToBugly. A shared flag marks a running callback, and errors reported
 * meanwhile are refused, so a failing callback cannot start a loop.
 */
#include "brask/log/lua_exception.h"

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace Wexa::Brask {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  // An empty prefix would match every text, so it counts as no match.
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Everything after the last occurrence of `marker`.
std::string AfterLast(const std::string& text, const std::string& marker) {
  // The marker must occur in the text; ThrowException makes sure with StartsWith. A text wrapped
  // twice in the prefix loses both.
  return text.substr(text.rfind(marker) + marker.size());
}

// Keeps empty pieces and gives at least one part, even for an empty text.
std::vector<std::string> SplitColons(const std::string& s) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = s.find(':', from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
  parts.push_back(s.substr(from));
  return parts;
}

// Marks the scripts' callbacks as running; restored on every exit, errors included.
class CallbackScope {
 public:
  explicit CallbackScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  // Restoring the earlier value, not false, keeps the flag up when scopes are nested.
  ~CallbackScope() { flag_ = was_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// An error raised by the scripts' own callback would report itself again, possibly forever.
bool Refused(bool inCallback, const std::string& what) {
  if (!inCallback) return false;
  engine::Debug::LogWarning("LuaException: not reported, raised inside the error callback: " + what);
  return true;
}

}  // namespace

void LuaException::CountScriptError(const std::string& text) {
  // Only the first error since the last clearing leaves its first line; later ones just raise the
  // count.
  if (s_scriptErrors++ == 0) s_firstScriptError = text.substr(0, text.find('\n'));
}

void LuaException::ClearScriptErrorCount() {
  s_scriptErrors = 0;
  s_firstScriptError.clear();
}

void LuaException::ThrowException(const std::string& stack) {
  // Counted before the checks below, so refused and repeated errors are in the total too.
  CountScriptError(stack);
  if (Refused(s_inCallback, stack)) return;

  std::string text = stack;
  bool isLuaException = true;
  if (StartsWith(text, s_HOST_EXCEPTION)) {
    text = AfterLast(text, s_HOST_EXCEPTION);
    isLuaException = false;
  } else if (StartsWith(text, s_LUA_EXCEPTION)) {
    text = AfterLast(text, s_LUA_EXCEPTION);
  }

  size_t lf = text.find('\n');
  std::string firstLine = lf == std::string::npos ? text : text.substr(0, lf);
  // Compares with the last reported line only: A, A, B, A reports A, B, A. An empty line is not
  // treated as a repeat.
  if (!firstLine.empty() && firstLine == s_lastFirstLine) return;

  std::vector<std::string> parts = SplitColons(firstLine);
  std::string message, titleText;
  // "a.lua:12: bad call" gives the message "a.lua12" and the title text " bad call". Parts after
  // the third appear only in the full text.
  if (parts.size() >= 3) {
    message = parts[0] + parts[1];
    titleText = parts[2];
  } else if (parts.size() == 2) {
    message = parts[0];
    titleText = parts[1];
  } else {
    message = firstLine;
  }
  std::string title = header + titleText;

  if (luaCallback) {
    auto cb = luaCallback;  // the callback may replace itself
    CallbackScope scope(s_inCallback);
    cb(title, text, isLuaException);
  }
  // The callback's scope has to be closed by now, or ReportToBugly would refuse this report.
  ReportToBugly(title, message, text);
  s_lastException = message;
  // Remembered last, so if a callback throws, the same error is reported again next time.
  s_lastFirstLine = firstLine;
}

void LuaException::ReportExcetionHost(const std::string& name, const std::string& msg, const std::string& stack) {
  if (Refused(s_inCallback, name)) return;
  std::string title = header + name;
  if (luaCallback) {
    auto cb = luaCallback;
    CallbackScope scope(s_inCallback);
    cb(title, stack, false);
  }
  ReportToBugly(title, msg, stack);
}

void LuaException::ReportExcetionLua(const std::string& name, const std::string& msg, const std::string& stack) {
  if (Refused(s_inCallback, name)) return;
  // Does not call luaCallback, unlike the host variant.
  ReportToBugly(header + name, msg, stack);
}

void LuaException::ReportToBugly(const std::string& name, const std::string& msg, const std::string& stack) {
  if (Refused(s_inCallback, name)) return;
  if (buglyBeforeCallback) {
    auto cb = buglyBeforeCallback;
    CallbackScope scope(s_inCallback);
    // Runs even when reporting is switched off, as canReport is checked after it.
    cb(hasException());
  }
  if (!canReport) return;
  engine::Engine* e = engine::Engine::Current();
  if (e && e->crashSink) e->crashSink->Report({name, msg, stack});
}

// Forgetting the last line lets the next environment report the same error anew; the script error
// count is kept.
void LuaException::ResetLuaEnv() {
  s_lastException.clear();
  s_lastFirstLine.clear();
  luaCallback.reset();
  buglyBeforeCallback.reset();
}

void LuaException::DebugError(int32_t /*value*/) {}

}  // namespace Wexa::Brask
