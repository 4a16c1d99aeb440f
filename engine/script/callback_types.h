#pragma once
// Registering the callback types scripts implement: delegates a Lua function turns into, and
// interfaces a Lua table implements. Each lands in the class registry's list with its signature.
#include <string>
#include <vector>

// Callback parameters name scene objects more often than not: complete here, so a signature
// that takes one can be named wherever it is registered.
#include "engine/core/game_object.h"
#include "engine/script/class_registry.h"
#include "engine/script/lua_stack.h"

namespace engine::script {

template <class D>
struct DelegateSignature;
template <class R, class... A>
struct DelegateSignature<Delegate<R(A...)>> {
  static std::vector<std::string> Params() { return detail::ParamNames<A...>(); }
  static std::string Result() { return detail::ResultName<R>(); }
};

template <class D>
void AddCallbackDef(const char* fullName) {
  ClassRegistry::Instance().AddCallbackType({fullName, &DelegateSignature<D>::Params, &DelegateSignature<D>::Result, {}});
}

template <class D>
void RegisterCallbackType(const char* fullName) {
  CallbackType<D>::name = fullName;
  AddCallbackDef<D>(fullName);
}
// Registers D unless some binder did already (several bind the shared action types); the name
// is listed either way, as one C++ type may stand for several named callback types.
template <class D>
void RegisterCallbackTypeOnce(const char* fullName) {
  if (!CallbackType<D>::name) CallbackType<D>::name = fullName;
  AddCallbackDef<D>(fullName);
}

// An interface scripts implement with a table of functions (`methods` as "Name(params)").
template <class I>
void RegisterCallbackInterface(const char* fullName, std::vector<std::string> methods) {
  CallbackType<I>::name = fullName;
  ClassRegistry::Instance().AddCallbackType({fullName, nullptr, nullptr, std::move(methods)});
}

}  // namespace engine::script
