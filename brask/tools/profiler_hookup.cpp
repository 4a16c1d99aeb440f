/*
 * Turns the profiling panel's buttons into calls on the framework's singletons: the Lua
 * environment, the asset manager, the loader hook and the UI root. The installer hands one shared
 * instance to ProfilerActions, and the panel reaches the services through it. The collection and
 * unload actions do nothing when their environment or hook is absent.
 */
#include "brask/tools/profiler_hookup.h"

#include <memory>

#include "brask/assets/asset_loader_manager.h"
#include "brask/assets/asset_manager.h"
#include "brask/launcher/global_lua_env.h"
#include "brask/ui/ui_root.h"
#include "brask/ui/ui_root_memory.h"
#include "engine/core/log.h"
#include "engine/script/lua_env.h"

namespace Wexa::Brask {

void FrameworkProfilerActions::LuaFullGC() {
  if (engine::script::LuaEnv* env = GlobalLuaEnv::Instance().LuaEnv()) env->FullGC();
}

void FrameworkProfilerActions::ManagedGC() {
  // The host's collected objects are the handles scripts dropped: the maintenance step frees them.
  if (engine::script::LuaEnv* env = GlobalLuaEnv::Instance().LuaEnv()) env->Tick();
}

void FrameworkProfilerActions::ClearBundles() { AssetManager::Instance().ClearUnUsedAssets(); }

void FrameworkProfilerActions::UnloadUnusedAssets() {
  if (auto& unload = AssetLoaderManager::Instance().unloadUnusedAssets) unload();
}

void FrameworkProfilerActions::DoChunk(const std::string& chunk) { GlobalLuaEnv::Instance().DoString(chunk, "chunk"); }

void FrameworkProfilerActions::ClearMemory(std::function<void()> done) {
  // The warning does not end the call: the clear below still receives `done`, so a caller chaining
  // steps is not left waiting.
  if (!UIRoot::instance()) engine::Debug::LogWarning("BraskLuaProfiler: no UI root; memory clearing skipped");
  UIRootMemory::ClearUnUsedAssets(Action(std::move(done)));
}

void InstallFrameworkProfilerActions() { ProfilerActions::Set(std::make_shared<FrameworkProfilerActions>()); }

}  // namespace Wexa::Brask
