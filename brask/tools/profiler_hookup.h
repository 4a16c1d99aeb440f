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
  void ClearMemory(std::function<void()> done) override;

  // The UI root's memory clearing, installed by the UI layer once it offers one. Until then a
  // clearing logs that it is missing and the chain goes on.
  static inline std::function<void(std::function<void()>)> uiRootClear;
};

// Installs FrameworkProfilerActions as the panel's actions.
void InstallFrameworkProfilerActions();

}  // namespace Wexa::Brask
