// QualityManager for scripts, with its singleton base.
#include "brask/bindings.h"
#include "brask/core/quality_manager.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using namespace Wexa::Brask;

void BindQualityManager() {
  // The enumeration's members as integers.
  struct LevelTag {};
  // The empty LevelTag only gives the binder a distinct C++ type to register the constants under.
  ClassBinder<LevelTag>("Wexa.Brask", "DevicePerformanceLevel")
      .Constant("Low", DevicePerformanceLevel::Low)
      .Constant("Mid", DevicePerformanceLevel::Mid)
      .Constant("High", DevicePerformanceLevel::High);
  // The level reads Low until an update has run; GetQualityLevel and GetLevel both read this same
  // field.
  ClassBinder<QualityManager>("Wexa.Brask", "QualityManager")
      .Field("deviceLevel", &QualityManager::deviceLevel)
      .Method("UpdateDevicePerformanceLevel", &QualityManager::UpdateDevicePerformanceLevel)
      .Method("GetQualityLevel", &QualityManager::GetQualityLevel)
      .Method("GetLevel", &QualityManager::GetLevel);
  // The base is registered under its closed generic name, and the lambda turns the reference from
  // Instance() into the pointer handed to scripts.
  ClassBinder<Singleton<QualityManager>>::Generic("Wexa.Brask", "Singleton", {"Wexa.Brask.QualityManager"})
      .StaticProperty("Instance", []() -> QualityManager* { return &QualityManager::Instance(); });
}
