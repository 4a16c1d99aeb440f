#pragma once
// The desktop stand-in of the native SDK class: answers calls from its script, records the
// latest calls (a bounded record: games call the SDK every frame), and posts the scripted native
// answers to the receiving object, one frame later or at the scripted frame, as the device SDK's
// answers arrive. A repair dialog the script does not answer is answered as not confirmed.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "brask/launcher/sdk_script.h"
#include "brask/launcher/skarn_native.h"

namespace engine {
class Engine;
}

struct SkarnCall {
  std::string function;  // "call", "callString", "callInt", "callFloat" or "callBool"
  std::string module, func, args;
  bool operator==(const SkarnCall&) const = default;
};

class SkarnStandIn : public ISkarnNative, public std::enable_shared_from_this<SkarnStandIn> {
 public:
  static constexpr const char* kClassName = "com.skarn.SkarnPlatform";
  // The start-up's repair dialog, and the label of its button that does not confirm.
  static constexpr const char* kRepairDialog = "tool_sdk.alert";
  static constexpr const char* kRepairDialogCancel = "取消";

  // The stand-in found under kClassName; its script is empty until one is installed.
  static std::shared_ptr<SkarnStandIn> Shared();

  // Replaces the script; timed answers not yet posted follow the new script.
  void SetScript(SdkScript script);
  const SdkScript& script() const { return script_; }
  // Posts timed answers from `engine`'s frame start; replaces an earlier engine.
  void Attach(engine::Engine& engine);
  void Detach();

  // The last kKeptCalls calls, oldest first, and how many were made in all.
  static constexpr size_t kKeptCalls = 256;
  std::vector<SkarnCall> calls() const { return std::vector<SkarnCall>(calls_.begin(), calls_.end()); }
  uint64_t callCount() const { return callCount_; }
  void ClearCalls() {
    calls_.clear();
    callCount_ = 0;
  }
  const std::string& receiverObject() const { return receiverObject_; }
  const std::string& receiverMethod() const { return receiverMethod_; }
  bool logOpen() const { return logOpen_; }

  void call(const std::string& module, const std::string& func, const std::string& args) override;
  std::string callString(const std::string& module, const std::string& func, const std::string& args) override;
  int32_t callInt(const std::string& module, const std::string& func, const std::string& args) override;
  float callFloat(const std::string& module, const std::string& func, const std::string& args) override;
  bool callBool(const std::string& module, const std::string& func, const std::string& args) override;
  void setUnityObject(const std::string& objectName, const std::string& methodName) override;
  void openLog(bool on) override;

  // The native answer text of one scripted answer.
  static std::string AnswerJson(const SdkAnswer& a);

 private:
  // Records the call and posts the answers it triggers; the scripted value or nullptr.
  const SdkValue* Called(const char* function, const std::string& module, const std::string& func,
                         const std::string& args);
  void Post(const SdkAnswer& a);
  // Whether the script holds an answer of this module and function, triggered or timed.
  bool ScriptsAnswer(const std::string& module, const std::string& func) const;
  void OnFrame(int64_t frame);

  SdkScript script_;
  std::vector<bool> timedPosted_;
  std::deque<SkarnCall> calls_;
  uint64_t callCount_ = 0;
  std::string receiverObject_ = "PersistRoot";
  std::string receiverMethod_ = "receiver";
  bool logOpen_ = false;
  engine::Engine* engine_ = nullptr;
  int hook_ = 0;
  uint64_t attachment_ = 0;
};

// Scripts the stand-in (the `--sdk FILE` option): it answers from `script` and posts its timed
// answers on `engine`'s frames.
void InstallSdkScript(SdkScript script, engine::Engine& engine);
