#pragma once
// A development panel of immediate-mode buttons: timed collections and unloads, and script
// profiling functions run between memory clearings. Nothing in the framework adds it.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"

namespace Wexa::Brask {

// What the panel's buttons do. The framework's set (brask/tools/profiler_hookup.h) reaches the
// Lua environment, the asset manager and the UI root; tests record.
class ProfilerActions {
 public:
  virtual ~ProfilerActions() = default;
  // The set in use; none until one is installed.
  static ProfilerActions* Current();
  static void Set(std::shared_ptr<ProfilerActions> actions);

  // A full Lua garbage collection.
  virtual void LuaFullGC() = 0;
  // A full collection of the host's collected objects.
  virtual void ManagedGC() = 0;
  // AssetManager.ClearUnUsedAssets.
  virtual void ClearBundles() = 0;
  // The engine's unloading of unused assets (started, not awaited).
  virtual void UnloadUnusedAssets() = 0;
  // Runs a script chunk under the chunk name "chunk"; a script error is thrown.
  virtual void DoChunk(const std::string& chunk) = 0;
  // The UI root's memory clearing, `done` once it has ended.
  virtual void ClearMemory(std::function<void()> done) = 0;
  // Seconds of real time, for the logged timings.
  virtual double RealTime();
};

class BraskLuaProfiler : public engine::MonoBehaviour {
  BRASK_TYPE(BraskLuaProfiler, "Wexa.Brask", engine::MonoBehaviour)
 public:
  static constexpr float kButtonWidth = 80, kButtonHeight = 40;
  static constexpr const char* kManagedGCLabel = "MonoGC";

  void OnGUI() override;
  // The staged clean-up, one step per frame, each followed by the end of the frame: Lua
  // collection, bundles, managed collection, engine unload, then `action`.
  void ClearUnUsedAssets(std::function<void()> action);
  // Memory clearing `before` times, the chunk, memory clearing `after` times, each clearing
  // started by the completion of the one before.
  void RunBetweenClearings(int before, std::string chunk, int after);

 private:
  void Timed(const char* what, void (ProfilerActions::*action)());
  void RunChunk(const std::string& chunk);
  void ClearTimes(int times, std::function<void()> then);
};

}  // namespace Wexa::Brask
