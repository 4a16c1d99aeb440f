#pragma once
// The error reporter: script errors (ThrowException) and the framework's own errors
// (ReportExcetionHost) go to the scripts' error callback and to the crash reporter.
#include <cstdint>
#include <string>

#include "brask/core/delegates.h"

namespace Wexa::Brask {

class LuaException {
 public:
  // Set by the scripts; none at first.
  static inline LuaExceptionCallback luaCallback;
  static inline BuglyBeforeCallback buglyBeforeCallback;
  // What the binding layer puts in front of a host error's text, and the type prefix of its
  // script-error object turned into text. An empty marker never matches.
  static inline std::string s_HOST_EXCEPTION = "host exception:";
  static inline std::string s_LUA_EXCEPTION = "LuaScriptError: ";
  // Put in front of every title.
  static inline std::string header;
  // The message part of the last script error reported.
  static inline std::string s_lastException;
  static inline bool canReport = true;

  static bool hasException() { return !s_lastException.empty(); }

  static void ThrowException(const std::string& stack);
  static void ReportExcetionHost(const std::string& name, const std::string& msg, const std::string& stack);
  // To the crash reporter only, with the header in front of the name.
  static void ReportExcetionLua(const std::string& name, const std::string& msg, const std::string& stack);
  // The crash-report step: the before-report callback, then the crash sink while canReport.
  static void ReportToBugly(const std::string& name, const std::string& msg, const std::string& stack);
  // Forgets the last error and drops both callbacks; header, canReport and the prefixes stay.
  static void ResetLuaEnv();
  static void DebugError(int32_t value);

  // True while one of the scripts' callbacks runs; errors raised meanwhile are not reported.
  static bool inCallback() { return s_inCallback; }

  // Every script error since the last clear, repeats and refused ones included (a soft restart
  // keeps them): a run that had any can say so at its end. `text` is the error, first line first.
  static void CountScriptError(const std::string& text);
  static uint64_t scriptErrorCount() { return s_scriptErrors; }
  // The first line of the first one counted.
  static const std::string& firstScriptError() { return s_firstScriptError; }
  static void ClearScriptErrorCount();

 private:
  // First line of the last script error reported, for the repeat check.
  static inline std::string s_lastFirstLine;
  static inline bool s_inCallback = false;
  static inline uint64_t s_scriptErrors = 0;
  static inline std::string s_firstScriptError;
};

}  // namespace Wexa::Brask
