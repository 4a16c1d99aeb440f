// PbGenerateManager for scripts: CS.Wexa.Brask.MonoSingleton(CS.Wexa.Brask.PbGenerateManager).instance.
#include "brask/bindings.h"
#include "brask/tools/pb_generate_manager.h"
#include "engine/script/class_binder.h"

namespace {
// Stands for the closed generic MonoSingleton<PbGenerateManager>, which only carries `instance`.
struct PbGenerateManagerSingleton {};
}  // namespace

void BindPbGenerateManager() {
  using engine::script::ClassBinder;
  using Wexa::Brask::PbGenerateManager;
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::PbGenerateCallback>("Wexa.Brask.PbGenerateCallback");
  engine::script::RegisterCallbackTypeOnce<Wexa::Brask::PbGenerateFinishCallback>("Wexa.Brask.PbGenerateFinishCallback");
  ClassBinder<PbGenerateManager>("Wexa.Brask", "PbGenerateManager")
      .Method("RegisterCallBack", &PbGenerateManager::RegisterCallBack)
      .Method("GeneratePbFilePath", &PbGenerateManager::GeneratePbFilePath)
      // The file information argument of the tool's call is not needed: name and extension come
      // from the path.
      .Method("GeneratePbFile",
              [](PbGenerateManager& m, const std::string& msgName, const std::string& filePath,
                 engine::script::LuaRef /*fileInfo*/, Wexa::Brask::PbGenerateFinishCallback finishCB) {
                m.GeneratePbFile(msgName, filePath, std::move(finishCB));
              })
      .Method("ResetLuaEnv", &PbGenerateManager::ResetLuaEnv);
  ClassBinder<PbGenerateManagerSingleton>::Generic("Wexa.Brask", "MonoSingleton", {"Wexa.Brask.PbGenerateManager"})
      .StaticProperty("instance", []() -> PbGenerateManager* { return PbGenerateManager::instance(); });
}
