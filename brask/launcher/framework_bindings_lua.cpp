// The one place that registers every framework class binding and the binding lists; each new
// Lua environment installs what is registered here.
#include "brask/launcher/framework_bindings.h"
#include "brask/launcher/launcher_hooks.h"
#include "engine/script/bind_core.h"
#include "engine/script/class_binder.h"
#include "brask/core/delegates.h"
#include "brask/core/xlua_gen_config.h"
#include "engine/script/class_registry.h"

void RegisterFrameworkBindings() {
  static const bool done = [] {
    engine::script::BindEngineCoreOnce();
    XLuaGenConfig::Apply();
    RegisterFrameworkCallbackTypes();
    BindGlobalLuaEnv();
    BindLauncher();
    BindLocalStorage();
    BindAssetManager();
    BindSkarn();
    BindLuaException();
    BindCoreUtils();
    BindConfigInfo();
    BindCfgUtil();
    BindNetworkManager();
    ApplyFrameworkMemberLists();
    return true;
  }();
  (void)done;
}

namespace {

template <class D>
void CallbackTypeOnce(const char* name) {
  if (!engine::script::CallbackType<D>::name) engine::script::RegisterCallbackType<D>(name);
}

}  // namespace

void RegisterFrameworkCallbackTypes() {
  using namespace Wexa::Brask;
  CallbackTypeOnce<Action>("System.Action");
  CallbackTypeOnce<ActionBool>("Wexa.Brask.ActionBool");
  CallbackTypeOnce<ActionInt>("Wexa.Brask.ActionInt");
  CallbackTypeOnce<ActionString>("Wexa.Brask.ActionString");
  CallbackTypeOnce<ActionObject>("Wexa.Brask.ActionObject");
  CallbackTypeOnce<LuaExceptionCallback>("Wexa.Brask.LuaExceptionCallback");
  CallbackTypeOnce<BuglyBeforeCallback>("Wexa.Brask.BuglyBeforeCallback");
}

void ApplyFrameworkMemberLists() {
  auto& registry = engine::script::ClassRegistry::Instance();
  registry.SetMemberList("Launcher", {"ResetToLaunch", "hasSDKInit", "InitBugly"});
  registry.SetMemberList("Wexa.Brask.AssetManager", {engine::script::kBlackListFlag, "Initialize", "Reset"});
}
