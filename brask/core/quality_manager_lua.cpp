// QualityManager for scripts, with its singleton base.
#include "brask/bindings.h"
#include "brask/core/quality_manager.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using namespace Wexa::Brask;

void BindQualityManager() {
  ClassBinder<QualityManager>("Wexa.Brask", "QualityManager")
      .Method("UpdateDevicePerformanceLevel", &QualityManager::UpdateDevicePerformanceLevel)
      .Method("GetLevel", &QualityManager::GetLevel);
  ClassBinder<Singleton<QualityManager>>::Generic("Wexa.Brask", "Singleton", {"Wexa.Brask.QualityManager"})
      .StaticProperty("Instance", []() -> QualityManager* { return &QualityManager::Instance(); });
}
