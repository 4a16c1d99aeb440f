/*
 * Carries calls from the launcher and the scripts to the native SDK class, and hands the SDK's
 * JSON answers back to listeners. Outgoing calls pass through Native, which checks the platform,
 * catches exceptions and supplies a fallback, so a failed call looks to its caller like a default
 * value. Incoming texts enter at ReceiveNativeMsg, are decoded by SkarnNativeCbMsg and reach the
 * host listener before the script listener. That path lets exceptions through to whoever delivered
 * the message.
 */
#include "brask/launcher/skarn.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/json_reader.h"
#include "engine/core/log.h"

using engine::Debug;

namespace {

void ParseObject(rapidjson::Document& doc, const std::string& json, const char* what) {
  std::string error;
  if (!engine::ParseJson(doc, json, &error, engine::JsonUtf8::Validate)) throw std::runtime_error(std::string(what) + ": " + error);
  // A text such as [1] is valid JSON and parses, but FindMember in the callers works on objects
  // only, so it is refused here.
  if (!doc.IsObject()) throw std::runtime_error(std::string(what) + ": the text is not a JSON object");
}

std::string TextOf(const rapidjson::Document& doc, const char* key, const char* what) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd() || it->value.IsNull()) return {};
  const auto& v = it->value;
  if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
  // Scalars are turned back into JSON text, so a Result of 200 reads as "200" and true as "true".
  if (v.IsNumber() || v.IsBool()) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v.Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
  }
  throw std::runtime_error(std::string(what) + ": \"" + key + "\" is not a text");
}

}  // namespace

SkarnNativeCbMsg SkarnNativeCbMsg::FromJson(const std::string& json) {
  rapidjson::Document doc;
  ParseObject(doc, json, "SkarnNativeCbMsg");
  SkarnNativeCbMsg m;
  m.ModuleName = TextOf(doc, "ModuleName", "SkarnNativeCbMsg");
  m.FuncName = TextOf(doc, "FuncName", "SkarnNativeCbMsg");
  m.Result = TextOf(doc, "Result", "SkarnNativeCbMsg");
  return m;
}

SkarnResultMsg SkarnResultMsg::FromJson(const std::string& json) {
  rapidjson::Document doc;
  ParseObject(doc, json, "SkarnResultMsg");
  SkarnResultMsg r;
  if (auto it = doc.FindMember("code"); it != doc.MemberEnd() && !it->value.IsNull()) {
    // IsInt refuses 200.0 as well as values beyond 32 bits. A missing or null code leaves 0, which
    // a caller cannot tell from a code of 0 that was sent.
    if (!it->value.IsInt()) throw std::runtime_error("SkarnResultMsg: \"code\" is not a 32-bit integer");
    r.code = it->value.GetInt();
  }
  r.data = TextOf(doc, "data", "SkarnResultMsg");
  r.msg = TextOf(doc, "msg", "SkarnResultMsg");
  return r;
}

Skarn* Skarn::GetInstance() {
  if (!_instance) _instance = new Skarn();  // lives for the process
  return _instance;
}

Skarn::Skarn() {
  engine::RuntimePlatform p = engine::Application::platform();
  Debug::Log(engine::PlatformName(p));
  // Elsewhere nativeCaller stays null, which does no harm because Native returns the fallback
  // before looking at it.
  if (p != engine::RuntimePlatform::Android) return;
  nativeClass_ = ANDROID_CLASS;
  // The lookup is not repeated, so a class registered under this name later is not picked up by an
  // existing bridge. A failed lookup is not fatal: it is logged here, and later calls log their
  // own error and answer their fallback.
  nativeCaller = SkarnNativeClasses::Find(nativeClass_);
  if (!nativeCaller) Debug::LogError("Skarn: native class " + nativeClass_ + " not found");
}

// R is deduced from the fallback, so the fallback's type decides what f's result is converted to.
// A failing CallInt of tool_sdk.getVersionCode logs "Skarn.callInt(tool_sdk, getVersionCode)
// failed: ..." and answers 0, which the caller cannot tell from a real 0.
template <class R, class F>
R Skarn::Native(const char* function, const std::string& what, R fallback, F&& f) {
  // Returns without a log line, since having no native SDK is the normal state off Android.
  if (engine::Application::platform() != engine::RuntimePlatform::Android) return fallback;
  try {
    // Thrown inside the try so that a missing class is logged and answered like any other failed
    // call.
    if (!nativeCaller) throw std::runtime_error("native class " + ANDROID_CLASS + " not available");
    return f(*nativeCaller);
  } catch (const std::exception& e) {
    Debug::LogError(std::string("Skarn.") + function + "(" + what + ") failed: " + e.what());
  } catch (...) {
    Debug::LogError(std::string("Skarn.") + function + "(" + what + ") failed");
  }
  return fallback;
}

namespace {
// Only the names go into the log text; the call's arguments are left out.
std::string What(const std::string& module, const std::string& func) { return module + ", " + func; }
}  // namespace

void Skarn::Call(const std::string& module, const std::string& func, const std::string& args) {
  // The 0 is a dummy that gives Native a return type, as the native function returns nothing.
  Native("call", What(module, func), 0, [&](ISkarnNative& n) {
    n.call(module, func, args);
    return 0;
  });
}

std::string Skarn::CallString(const std::string& module, const std::string& func, const std::string& args) {
  // The fallback has to be a std::string object, because a plain "" would make R a character
  // pointer.
  return Native("callString", What(module, func), std::string(),
                [&](ISkarnNative& n) { return n.callString(module, func, args); });
}

int32_t Skarn::CallInt(const std::string& module, const std::string& func, const std::string& args) {
  return Native("callInt", What(module, func), int32_t{0}, [&](ISkarnNative& n) { return n.callInt(module, func, args); });
}

float Skarn::CallFloat(const std::string& module, const std::string& func, const std::string& args) {
  return Native("callFloat", What(module, func), 0.0f, [&](ISkarnNative& n) { return n.callFloat(module, func, args); });
}

bool Skarn::CallBool(const std::string& module, const std::string& func, const std::string& args) {
  return Native("callBool", What(module, func), false, [&](ISkarnNative& n) { return n.callBool(module, func, args); });
}

void Skarn::SetUnityObject(const std::string& objectName, const std::string& methodName) {
  Native("setUnityObject", What(objectName, methodName), 0, [&](ISkarnNative& n) {
    n.setUnityObject(objectName, methodName);
    return 0;
  });
}

void Skarn::openLog(bool yesOrNot) {
  Native("openLog", yesOrNot ? "true" : "false", 0, [&](ISkarnNative& n) {
    n.openLog(yesOrNot);
    return 0;
  });
}

void Skarn::Init(SkarnListener listener, const std::string& objectName, const std::string& methodName) {
  // Stored before the native side learns where to send answers, so an answer delivered during
  // SetUnityObject already finds its listener.
  hostCallback = std::move(listener);
  SetUnityObject(objectName, methodName);
}

void Skarn::SetLuaCallBack(SkarnListener listener) { scriptCallback = std::move(listener); }

// Only the listeners go. The native class and the receiver set on it stay, so answers that arrive
// before new listeners are set are parsed and logged but reach nobody.
void Skarn::ResetEnv() {
  scriptCallback.reset();
  hostCallback.reset();
}

void Skarn::ReceiveNativeMsg(const std::string& message) {
  SkarnNativeCbMsg m = SkarnNativeCbMsg::FromJson(message);
  Debug::Log("onSdkEvent=>moduleName:" + m.ModuleName + "; funcName:" + m.FuncName + "; result:" + m.Result);
  // Copies: a listener may replace or clear the listeners while it runs.
  if (SkarnListener host = hostCallback) host(m.ModuleName, m.FuncName, m.Result);
  // Read only after the host listener has returned, so a script listener that it sets or clears
  // already counts for this message.
  if (SkarnListener script = scriptCallback) script(m.ModuleName, m.FuncName, m.Result);
}
