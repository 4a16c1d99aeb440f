/*
 * Runs the memory-clearing steps as engine routines: Lua collection, dropping unused assets and
 * the engine's own unloading. The starters without a root argument look up the live UI root and
 * pass on to the variants that take one, which start the matching routine there. Lua and engine
 * work is reached through three static hooks, so an unset hook turns its step into nothing while
 * the waits of the full clear still run. Only BundleGC works directly, without a routine or a
 * root.
 */
#include "brask/ui/ui_root_memory.h"

#include <memory>

#include "brask/assets/asset_manager.h"
#include "brask/ui/ui_root.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"

namespace Wexa::Brask {

std::function<void()> UIRootMemory::luaFullGC;
std::function<bool(int32_t)> UIRootMemory::luaGCStep;
std::function<void()> UIRootMemory::unloadUnusedAssets;

namespace {

constexpr double kLightWait = 0.4, kResourceWait = 1.3;

void LuaFull() {
  if (UIRootMemory::luaFullGC) UIRootMemory::luaFullGC();
}
// There is no managed heap in this runtime: the managed collection step is a point in the
// sequence, kept so the waits around it stay where the callers expect them.
void ManagedGC() {}
void EngineUnload() {
  if (UIRootMemory::unloadUnusedAssets) UIRootMemory::unloadUnusedAssets();
}
void Call(const Action& a) {
  if (a) a();
}

// Key and callback are taken by value because the routine's frame must own them across the wait; a
// reference could dangle once the starter returns.
engine::Routine ClearAssetTask(std::string key, Action callback) {
  std::shared_ptr<engine::Object> asset = AssetManager::Instance().ClearSingleAsset(key);
  // A null result means the asset was not handed over for unloading, so the callback runs at once,
  // without the end-of-frame wait below.
  if (!asset) {
    engine::Debug::Log("Asset: " + key + " refCount is not 0, can not unload");
    Call(callback);
    co_return;
  }
  // This compares the address of the type record, so it matches GameObject itself and not a type
  // derived from it.
  if (&asset->GetType() == &engine::GameObject::StaticType()) {
    engine::Debug::LogWarning(" this asset type: " + std::string(asset->GetType().name) + " can not unload ");
  } else {
    // The parked loader held the last framework reference; dropping ours unloads it.
    asset.reset();
  }
  co_await engine::EndOfFrame{};
  Call(callback);
}

engine::Routine LightTask() {
  co_await engine::WaitSeconds{kLightWait};
  LuaFull();
  co_await engine::WaitSeconds{kLightWait};
  ManagedGC();
}

engine::Routine LightStepTask(int32_t step) {
  co_await engine::WaitSeconds{kLightWait};
  // An unset hook counts as an unfinished cycle, so the routine ends here and skips the second
  // wait.
  const bool finished = UIRootMemory::luaGCStep ? UIRootMemory::luaGCStep(step) : false;
  if (!finished) co_return;
  co_await engine::WaitSeconds{kLightWait};
  ManagedGC();
}

engine::Routine ResourceTask() {
  co_await engine::WaitSeconds{kResourceWait};
  EngineUnload();
}

engine::Routine ClearTask(Action action) {
  LuaFull();
  co_await engine::EndOfFrame{};
  AssetManager::Instance().ClearUnUsedAssets();
  co_await engine::EndOfFrame{};
  ManagedGC();
  co_await engine::EndOfFrame{};
  EngineUnload();
  co_await engine::EndOfFrame{};
  Call(action);
}

}  // namespace

void UIRootMemory::ClearAsset(UIRoot& root, const std::string& assetKey, Action callback) {
  root.StartCoroutine(ClearAssetTask(assetKey, std::move(callback)));
}
void UIRootMemory::LightGCMonoandLua(UIRoot& root) { root.StartCoroutine(LightTask()); }
void UIRootMemory::LightGCMonoandLuaStep(UIRoot& root, int32_t step) { root.StartCoroutine(LightStepTask(step)); }
void UIRootMemory::ResourceGCIE(UIRoot& root) { root.StartCoroutine(ResourceTask()); }
void UIRootMemory::Clear(UIRoot& root, Action callback) { root.StartCoroutine(ClearTask(std::move(callback))); }

void UIRootMemory::ClearSingleAsset(const std::string& assetKey, Action callback) {
  // Without a live root the callback is dropped, unlike ClearUnUsedAssets below, which then calls
  // it at once.
  if (UIRoot* r = UIRoot::instance()) ClearAsset(*r, assetKey, std::move(callback));
}
void UIRootMemory::LightGC() {
  if (UIRoot* r = UIRoot::instance()) LightGCMonoandLua(*r);
}
void UIRootMemory::LightGCStep(int32_t step) {
  if (UIRoot* r = UIRoot::instance()) LightGCMonoandLuaStep(*r, step);
}
void UIRootMemory::BundleGC() { AssetManager::Instance().ClearUnUsedAssets(); }
void UIRootMemory::ResourceGC() {
  if (UIRoot* r = UIRoot::instance()) ResourceGCIE(*r);
}
void UIRootMemory::ClearUnUsedAssets(Action action) {
  if (UIRoot* r = UIRoot::instance()) Clear(*r, std::move(action));
  else Call(action);
}

}  // namespace Wexa::Brask
