// libFuzzer entry: arbitrary bytes as the SDK stand-in's script (`brask run --sdk FILE`): the
// reader, every conversion of every scripted value, and the answers posted on a few frames.
// What the stand-in posts must read back as what the script said.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "brask/launcher/sdk_script.h"
#include "brask/launcher/skarn.h"
#include "brask/launcher/skarn_stand_in.h"
#include "engine/core/engine.h"

namespace {

template <class F>
void Try(F&& f) {
  try {
    f();
  } catch (const SdkScriptError&) {
    // a value that does not convert to the call's type
  }
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SdkScript script;
  try {
    script = LoadSdkScriptText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  } catch (const SdkScriptError&) {
    return 0;
  }
  for (auto& entry : script.returns) {
    const SdkValue& value = entry.second;
    Try([&] { (void)value.AsInt(); });
    Try([&] { (void)value.AsFloat(); });
    Try([&] { (void)value.AsBool(); });
    (void)value.AsString();
  }
  for (const SdkAnswer& a : script.answers) {
    Check(a.on.empty() != (a.frame == 0));
    const SkarnNativeCbMsg m = SkarnNativeCbMsg::FromJson(SkarnStandIn::AnswerJson(a));
    Check(m.ModuleName == a.moduleName && m.FuncName == a.funcName && m.Result == a.result);
  }

  engine::LogCapture quiet;  // answers find no receiving object; their warnings stay here
  engine::Engine engine;
  InstallSdkScript(script, engine);
  auto standIn = SkarnStandIn::Shared();
  for (auto& entry : script.returns) {
    const std::string& key = entry.first;
    const size_t dot = key.find('.');
    const std::string module = key.substr(0, dot), func = dot == std::string::npos ? "" : key.substr(dot + 1);
    Try([&] { (void)standIn->callInt(module, func, ""); });
    Try([&] { (void)standIn->callString(module, func, ""); });
  }
  for (const SdkAnswer& a : script.answers)
    if (!a.on.empty()) standIn->call(a.on.substr(0, a.on.find('.')), a.on.substr(a.on.find('.') + 1), "");
  for (int i = 0; i < 3; ++i) engine.Step(0.02f);
  standIn->Detach();
  standIn->ClearCalls();
  return 0;
}
