#pragma once
// The bridge to the publisher's native platform SDK (Android only). Calls go out by module,
// function and argument text; answers come back as JSON texts through the launcher's
// "receiver" and go to the framework's listener, then to the scripts' listener.
#include <cstdint>
#include <memory>
#include <string>

#include "brask/launcher/skarn_native.h"
#include "engine/core/delegate.h"

// A listener of native answers: (module name, function name, result).
using SkarnListener = engine::Delegate<void(const std::string&, const std::string&, const std::string&)>;

// One native answer.
class SkarnNativeCbMsg {
 public:
  std::string ModuleName, FuncName, Result;
  // Raises std::runtime_error for text that is not a JSON object. A missing or null key reads
  // as the empty text, a number or boolean as its JSON text; an object or array is an error.
  static SkarnNativeCbMsg FromJson(const std::string& json);
};

// A decoded SDK result text; the framework itself does not read these.
struct SkarnResultMsg {
  int32_t code = 0;
  std::string data;
  std::string msg;
  // Raises std::runtime_error for text that is not a JSON object or has keys of the wrong type.
  static SkarnResultMsg FromJson(const std::string& json);
};

class Skarn {
 public:
  // The native class's name; read once, when the bridge is made.
  static inline std::string ANDROID_CLASS = "com.skarn.SkarnPlatform";

  // The bridge, made on first use.
  static Skarn* GetInstance();

  SkarnListener scriptCallback;
  SkarnListener hostCallback;
  // The native class; made on Android when the bridge is made, none elsewhere.
  std::shared_ptr<ISkarnNative> nativeCaller;

  void Call(const std::string& module, const std::string& func, const std::string& args);
  std::string CallString(const std::string& module, const std::string& func, const std::string& args);
  int32_t CallInt(const std::string& module, const std::string& func, const std::string& args);
  float CallFloat(const std::string& module, const std::string& func, const std::string& args);
  bool CallBool(const std::string& module, const std::string& func, const std::string& args);
  void SetUnityObject(const std::string& objectName, const std::string& methodName);
  void openLog(bool yesOrNot);

  void Init(SkarnListener listener, const std::string& objectName, const std::string& methodName);
  void SetLuaCallBack(SkarnListener listener);
  void ResetEnv();

  // Delivers one native answer. A text that does not parse raises and reaches no listener; a
  // listener's error reaches the caller, and the scripts' listener is then not called.
  void ReceiveNativeMsg(const std::string& message);

 private:
  Skarn();
  // Runs a native call on Android; the default elsewhere or when the call fails.
  template <class R, class F>
  R Native(const char* function, const std::string& what, R fallback, F&& f);

  static inline Skarn* _instance = nullptr;
  std::string nativeClass_;
};
