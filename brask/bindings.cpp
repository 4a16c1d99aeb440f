// The one place that registers every framework class binding and the binding lists.
#include "brask/bindings.h"

#include "brask/core/xlua_gen_config.h"
#include "brask/render/resident_effect.h"
#include "engine/fx/fx_component_kinds.h"
#include "engine/fx/fx_lua.h"
#include "engine/render/render_component_kinds.h"
#include "engine/script/bind_core.h"
#include "engine/timeline/timeline_lua.h"

void RegisterFrameworkBindings() {
  static const bool done = [] {
    engine::script::BindEngineCoreOnce();
    engine::BindFxClasses();
    engine::BindTimelineClasses();
    // Component kinds by type name, as object templates and AddComponent name them.
    engine::RegisterFxComponentKinds();
    engine::render::RegisterRenderComponentKinds();
    Wexa::Frame::RegisterResidentEffectKinds();
    XLuaGenConfig::Apply();
    BindGlobalLuaEnv();
    BindLauncher();
    BindSkarn();
    BindLocalStorage();
    BindFileUtil();
    BindCommon();
    BindCommonUtil();
    BindGoUtil();
    BindCameraUtil();
    BindParticleSystemUtil();
    BindResourceUtil();
    BindQualityManager();
    BindAssetManager();
    BindLuaException();
    BindConfigInfo();
    BindCfgUtil();
    BindNetworkManager();
    BindFire();
    BindLocalLog();
    BindRealTimeLog();
    BindHttpManager();
    BindAssetDownloadManager();
    BindAssetUpdateManager();
    BindUIRoot();
    BindPostProcessManager();
    BindSceneLight();
    BindAssetPacketManager();
    BindResStatisticsManager();
    BindHeskStarter();
    BindEditorAids();
    BindInputBrain();
    BindAnimatorEventListener();
    BindParallaxLayer();
    BindFGUIAssetUtil();
    BindPbGenerateManager();
    BindZEffectUnit();
    BindUIObjectEffects();
    BindTimelineHelper();
    BindSignalHelper();
    BindCameraRecoverFunc();
    return true;
  }();
  (void)done;
}
