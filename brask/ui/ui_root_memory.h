#pragma once
// The memory-clearing sequences of the UI root. Each runs as a routine on the UI root (it stops,
// and its callback is dropped, when the root is destroyed); the waits between steps are part of
// the contract, so each step sees the previous one settle.
//
// Entry for native callers (the profiling panel): UIRootMemory::ClearUnUsedAssets(action) runs
// the full clear on the live UI root, or calls `action` at once when there is none.
#include <cstdint>
#include <functional>
#include <string>

#include "brask/core/delegates.h"

namespace Wexa::Brask {

class UIRoot;

class UIRootMemory {
 public:
  // The Lua side, set by whoever owns the Lua environment: a full collection, and one
  // incremental step of the given size answering whether it finished a cycle.
  static std::function<void()> luaFullGC;
  static std::function<bool(int32_t)> luaGCStep;
  // The engine's unloading of unused assets (started, not awaited); nothing when unset.
  static std::function<void()> unloadUnusedAssets;

  // The starters, on the live UI root.
  static void ClearSingleAsset(const std::string& assetKey, Action callback);
  static void LightGC();
  static void LightGCStep(int32_t step);
  static void BundleGC();
  static void ResourceGC();
  static void ClearUnUsedAssets(Action action);

  // The same on a given root (the script-facing routines start here).
  static void ClearAsset(UIRoot& root, const std::string& assetKey, Action callback);
  static void LightGCMonoandLua(UIRoot& root);
  static void LightGCMonoandLuaStep(UIRoot& root, int32_t step);
  static void ResourceGCIE(UIRoot& root);
  static void Clear(UIRoot& root, Action callback);
};

}  // namespace Wexa::Brask
