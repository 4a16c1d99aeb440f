#include "brask/launcher/skarn_stand_in.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"

std::shared_ptr<SkarnStandIn> SkarnStandIn::Shared() {
  static std::shared_ptr<SkarnStandIn> s = std::make_shared<SkarnStandIn>();
  return s;
}

void SkarnStandIn::SetScript(SdkScript script) {
  script_ = std::move(script);
  // One flag per answer, index for index with script_.answers; OnFrame relies on the two having
  // equal length.
  timedPosted_.assign(script_.answers.size(), false);
}

void SkarnStandIn::Attach(engine::Engine& engine) {
  Detach();
  engine_ = &engine;
  // Detach and Attach both raise the counter, so a hook left over from an earlier attachment no
  // longer matches. A first Attach gives id 2, the next gives id 4, and the hook holding 2 then
  // does nothing. The weak pointer keeps the hook from extending this object's life.
  uint64_t id = ++attachment_;
  std::weak_ptr<SkarnStandIn> self = weak_from_this();
  hook_ = engine.AddFrameStartHook([self, id](int64_t frame) {
    auto s = self.lock();
    if (s && s->attachment_ == id) s->OnFrame(frame);
  });
}

void SkarnStandIn::Detach() {
  // The hook goes with its engine; only a live, current engine is told to drop it.
  if (engine_ && engine::Engine::Current() == engine_) engine_->RemoveStageHook(hook_);
  engine_ = nullptr;
  hook_ = 0;
  ++attachment_;
}

void SkarnStandIn::OnFrame(int64_t frame) {
  for (size_t i = 0; i < script_.answers.size(); ++i) {
    const SdkAnswer& a = script_.answers[i];
    // Zero or a negative frame marks an answer that is not timed. The test is "due by now", not
    // "due exactly now": attached at frame 50, an answer for frame 10 is posted at once, and its
    // flag stops it from going out again at 51.
    if (a.frame <= 0 || timedPosted_[i] || a.frame > frame) continue;
    timedPosted_[i] = true;
    Post(a);
  }
}

std::string SkarnStandIn::AnswerJson(const SdkAnswer& a) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("ModuleName");
  // The length is passed explicitly, so text with embedded zero bytes is written whole.
  w.String(a.moduleName.data(), static_cast<rapidjson::SizeType>(a.moduleName.size()));
  w.Key("FuncName");
  w.String(a.funcName.data(), static_cast<rapidjson::SizeType>(a.funcName.size()));
  w.Key("Result");
  w.String(a.result.data(), static_cast<rapidjson::SizeType>(a.result.size()));
  w.EndObject();
  return std::string(buf.GetString(), buf.GetSize());
}

void SkarnStandIn::Post(const SdkAnswer& a) {
  engine::Engine* e = engine::Engine::Current();
  if (!e) {
    engine::Debug::LogWarning("SDK stand-in: no engine to deliver " + a.moduleName + "." + a.funcName + " to");
    return;
  }
  // Delivered at the start of the next frame, never inside the call that caused it.
  e->PostNativeMessage(receiverObject_, receiverMethod_, AnswerJson(a));
}

const SdkValue* SkarnStandIn::Called(const char* function, const std::string& module, const std::string& func,
                                     const std::string& args) {
  if (calls_.size() == kKeptCalls) calls_.pop_front();
  calls_.push_back({function, module, func, args});
  ++callCount_;
  std::string key = module + "." + func;
  // Posting only queues a message: the script cannot change while this loop runs.
  for (const SdkAnswer& a : script_.answers)
    if (a.on == key) Post(a);
  if (key == kRepairDialog && !ScriptsAnswer("tool_sdk", "alert")) {
    // Nobody presses a button on a desktop: a start that asked for the repair dialog would wait
    // for ever, so the dialog is answered as not confirmed.
    engine::Debug::Log("SDK stand-in: nothing scripts an answer to the repair dialog (tool_sdk alert); "
                       "answered \"" + std::string(kRepairDialogCancel) + "\" (not confirmed)");
    Post({"", 0, "tool_sdk", "alert", kRepairDialogCancel});
  }
  auto it = script_.returns.find(key);
  return it == script_.returns.end() ? nullptr : &it->second;
}

bool SkarnStandIn::ScriptsAnswer(const std::string& module, const std::string& func) const {
  for (const SdkAnswer& a : script_.answers)
    if (a.moduleName == module && a.funcName == func) return true;
  return false;
}

void SkarnStandIn::call(const std::string& module, const std::string& func, const std::string& args) {
  Called("call", module, func, args);
}

std::string SkarnStandIn::callString(const std::string& module, const std::string& func, const std::string& args) {
  const SdkValue* v = Called("callString", module, func, args);
  return v ? v->AsString() : std::string();
}

int32_t SkarnStandIn::callInt(const std::string& module, const std::string& func, const std::string& args) {
  const SdkValue* v = Called("callInt", module, func, args);
  return v ? v->AsInt() : 0;
}

float SkarnStandIn::callFloat(const std::string& module, const std::string& func, const std::string& args) {
  const SdkValue* v = Called("callFloat", module, func, args);
  return v ? v->AsFloat() : 0.0f;
}

bool SkarnStandIn::callBool(const std::string& module, const std::string& func, const std::string& args) {
  const SdkValue* v = Called("callBool", module, func, args);
  return v ? v->AsBool() : false;
}

void SkarnStandIn::setUnityObject(const std::string& objectName, const std::string& methodName) {
  receiverObject_ = objectName;
  receiverMethod_ = methodName;
}

void SkarnStandIn::openLog(bool on) { logOpen_ = on; }

void InstallSdkScript(SdkScript script, engine::Engine& engine) {
  auto s = SkarnStandIn::Shared();
  // The script goes in before the hook, so the first hooked frame already works from the new
  // answers.
  s->SetScript(std::move(script));
  s->Attach(engine);
}
