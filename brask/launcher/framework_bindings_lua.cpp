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
    return true;
  }();
  (void)done;
}

