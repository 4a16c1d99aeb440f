#pragma once
// The engine kernel under CS.Engine: Object, GameObject, Component, Behaviour, MonoBehaviour,
// Transform, Debug, Application, Time, Screen, Mathf and the value types.

namespace engine::script {

// Binds the kernel classes into the process registry (idempotent; every LuaEnv calls it).
void BindEngineCoreOnce();

// The kernel kinds with a binding file of their own (called by BindEngineCoreOnce).
void BindRectTransform();  // rect_transform_lua.cpp
void BindLayerMask();      // layer_mask_lua.cpp
void BindScenes();         // scene_lua.cpp

}  // namespace engine::script
