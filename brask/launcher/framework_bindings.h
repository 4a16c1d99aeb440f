#pragma once
// Binders of the framework classes, each in the *_lua.cpp file beside its subject; called once
// by RegisterFrameworkBindings (launcher_hooks.h). Later subsystems add theirs there.

void BindGlobalLuaEnv();
void BindLauncher();
void BindLocalStorage();
void BindAssetManager();
void BindSkarn();
void BindLuaException();
void BindCoreUtils();
void BindCfgUtil();
void BindConfigInfo();
void BindNetworkManager();
