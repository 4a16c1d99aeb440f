#pragma once
// The profiling panel's actions over the framework's services.
#include <functional>
#include <string>

#include "brask/log/brask_lua_profiler.h"

namespace Wexa::Brask {

class FrameworkProfilerActions : public ProfilerActions {
 public:
  void LuaFullGC() override;
  void ManagedGC() override;
  void ClearBundles() override;
  void UnloadUnusedAssets() override;
  void DoChunk(const std::string& chunk) override;
  // The UI root's full clear, `done` on its completion; without a UI root a warning, and `done`
  // at once so the chain goes on.
  void ClearMemory(std::function<void()> done) override;
};

// Installs FrameworkProfilerActions as the panel's actions.
void InstallFrameworkProfilerActions();

}  // namespace Wexa::Brask
