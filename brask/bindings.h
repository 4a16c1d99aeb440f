#pragma once
// Binders of the framework classes, each in the *_lua.cpp file beside its class, in that class's
// module. Any module may include this header; bindings.cpp registers them all, once.

void BindGlobalLuaEnv();
void BindLauncher();
void BindSkarn();
void BindLocalStorage();
void BindFileUtil();
void BindCommon();
void BindCommonUtil();
void BindGoUtil();
void BindCameraUtil();
void BindParticleSystemUtil();
void BindResourceUtil();
void BindQualityManager();
void BindAssetManager();
void BindLuaException();
void BindCfgUtil();
void BindConfigInfo();
void BindNetworkManager();
void BindFire();
void BindLocalLog();
void BindRealTimeLog();
void BindHttpManager();
void BindAssetDownloadManager();
void BindAssetUpdateManager();
void BindUIRoot();
void BindPostProcessManager();
void BindSceneLight();
void BindAssetPacketManager();
void BindResStatisticsManager();
void BindHeskStarter();
void BindEditorAids();
void BindInputBrain();
void BindAnimatorEventListener();
void BindParallaxLayer();
void BindFGUIAssetUtil();
void BindPbGenerateManager();
void BindZEffectUnit();
void BindUIObjectEffects();
void BindTimelineHelper();
void BindSignalHelper();
void BindCameraRecoverFunc();

// Registers every framework class binding and the binding lists (once per process; every new
// Lua environment installs what is registered).
void RegisterFrameworkBindings();
