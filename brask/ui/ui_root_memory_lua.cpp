// The UI root's memory-clearing members for scripts, added to CS.Wexa.Brask.UIRoot.
#include <string>

#include "brask/ui/ui_root_extras_lua.h"
#include "brask/ui/ui_root_memory.h"

namespace Wexa::Brask {

// Every script method here forwards to the UIRootMemory variant that takes a root, so the work
// runs on the root the script called and not on the one UIRoot::instance() would find. BundleGC is
// the exception: it ignores its root and clears at once.
void BindUIRootMemory(engine::script::ClassBinder<UIRoot>& b) {
  using M = UIRootMemory;
  // Two overloads share this name so that scripts may leave the callback out; the shorter one
  // passes an empty Action, which the routine skips.
  b.Method("ClearSingleAsset", [](UIRoot& r, const std::string& key, Action cb) { M::ClearAsset(r, key, std::move(cb)); })
      .Method("ClearSingleAsset", [](UIRoot& r, const std::string& key) { M::ClearAsset(r, key, {}); })
      .Method("ClearAsset", [](UIRoot& r, const std::string& key, Action cb) { M::ClearAsset(r, key, std::move(cb)); })
      .Method("LightGC", [](UIRoot& r) { M::LightGCMonoandLua(r); })
      .Method("LightGCMonoandLua", [](UIRoot& r) { M::LightGCMonoandLua(r); })
      .Method("LightGCStep", [](UIRoot& r, int32_t step) { M::LightGCMonoandLuaStep(r, step); })
      .Method("LightGCMonoandLuaStep", [](UIRoot& r, int32_t step) { M::LightGCMonoandLuaStep(r, step); })
      .Method("BundleGC", [](UIRoot&) { M::BundleGC(); })
      .Method("ResourceGC", [](UIRoot& r) { M::ResourceGCIE(r); })
      .Method("ResourceGCIE", [](UIRoot& r) { M::ResourceGCIE(r); })
      .Method("ClearUnUsedAssets", [](UIRoot& r, Action cb) { M::Clear(r, std::move(cb)); })
      .Method("ClearUnUsedAssets", [](UIRoot& r) { M::Clear(r, {}); })
      .Method("Clear", [](UIRoot& r, Action cb) { M::Clear(r, std::move(cb)); });
}

}  // namespace Wexa::Brask
