// The statistics recorder for scripts: CS.Wexa.Brask.Singleton(CS.Wexa.Brask.ResStatisticsManager).Instance.
#include "brask/bindings.h"
#include "brask/log/res_statistics_manager.h"
#include "engine/script/class_binder.h"

using engine::script::ClassBinder;
using Wexa::Brask::ResStatisticsManager;

// Registers the statistics recorder with the script layer in two steps: first the class with its
// methods and time stamps, then the closed generic Singleton whose Instance hands scripts the
// object those methods act on.
void BindResStatisticsManager() {
  // Single records and the per-second samples are not bound here; scripts get at them through the
  // exported JSON text.
  ClassBinder<ResStatisticsManager>("Wexa.Brask", "ResStatisticsManager")
      .Method("CallAsset", &ResStatisticsManager::CallAsset)
      .Method("LoadAsset", &ResStatisticsManager::LoadAsset)
      .Method("LoadFinishAsset", &ResStatisticsManager::LoadFinishAsset)
      .Method("UnloadAsset", &ResStatisticsManager::UnloadAsset)
      .Method("ABLoaded", &ResStatisticsManager::ABLoaded)
      .Method("Update", &ResStatisticsManager::Update)
      .Method("GetJson", &ResStatisticsManager::GetJson)
      .Method("CopyJson", &ResStatisticsManager::CopyJson)
      // A refused import gives false and the reason.
      .Method("ReadFromJson", [](ResStatisticsManager& s, const std::string& json) {
        // Receives the reason from the native out-parameter, so that it can be returned as a
        // second value.
        std::string error;
        const bool ok = s.ReadFromJson(json, &error);
        // A good import gives (true, empty); a refused one gives (false, reason) and leaves the
        // earlier records in place.
        return std::tuple<bool, std::optional<std::string>>(ok, ok ? std::nullopt : std::optional<std::string>(error));
      })
      .Method("Clear", &ResStatisticsManager::Clear)
      .Method("GetTimeStamp", &ResStatisticsManager::GetTimeStamp)
      .Property("startTimeStamp", &ResStatisticsManager::startTimeStamp)
      .Property("endTimeStamp", &ResStatisticsManager::endTimeStamp)
      .StaticProperty("gapString", [] { return std::string(ResStatisticsManager::gapString); });
  // The type argument is a plain string, so renaming the class or namespace above means changing
  // it here too.
  ClassBinder<Wexa::Brask::Singleton<ResStatisticsManager>>::Generic("Wexa.Brask", "Singleton", {"Wexa.Brask.ResStatisticsManager"})
      .StaticProperty("Instance", []() -> ResStatisticsManager* { return &ResStatisticsManager::Instance(); });
}
