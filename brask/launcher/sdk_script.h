#pragma once
// The script of the desktop SDK stand-in (JSON):
//   { "returns": { "tool_sdk.getVersionCode": 57, "tool_sdk.getNetworkType": "wifi" },
//     "answers": [ { "on": "tool_sdk.alert", "ModuleName": "tool_sdk", "FuncName": "alert", "Result": "ok" },
//                  { "frame": 10, "ModuleName": "platform_sdk", "FuncName": "init", "Result": "{\"code\":200}" } ] }
// "returns" gives the value a call of "module.function" answers; an answer is posted after each
// call of its "on" function, or once at its "frame".
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A scripted return value, converted to the type of the call that reads it.
struct SdkValue {
  enum class Kind { Int, Float, Bool, String, Json };
  Kind kind = Kind::String;
  int64_t integer = 0;
  double number = 0;
  bool boolean = false;
  std::string text;  // the string, or the JSON text of an object or array

  // Each raises SdkScriptError when the value does not convert.
  int32_t AsInt() const;
  float AsFloat() const;
  bool AsBool() const;
  std::string AsString() const;
};

struct SdkAnswer {
  std::string on;     // "module.function" that triggers it; empty for a timed answer
  int64_t frame = 0;  // frame on which it is delivered; 0 for a triggered answer
  std::string moduleName, funcName, result;
};

struct SdkScript {
  std::map<std::string, SdkValue> returns;
  std::vector<SdkAnswer> answers;
};

class SdkScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a script; `origin` names it in error texts. Raises SdkScriptError.
SdkScript LoadSdkScriptText(std::string_view text, const std::string& origin = "SDK script");
// Reads and parses a script file. Raises SdkScriptError.
SdkScript LoadSdkScript(const std::string& path);
