#pragma once
// The engine kernel under CS.Engine: Object, GameObject, Component, Behaviour, MonoBehaviour,
// Transform, Debug, Application, Time, Screen, Mathf and the value types.

namespace engine::script {

// Binds the kernel classes into the process registry (idempotent; every LuaEnv calls it).
void BindEngineCoreOnce();

}  // namespace engine::script
