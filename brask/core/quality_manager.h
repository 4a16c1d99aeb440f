/*
 * Keeps one device performance level in a singleton; it starts as Low and becomes High once
 * Initialize or UpdateDevicePerformanceLevel has run.
 */
#pragma once
// The device performance level; High in this build.
#include <cstdint>

#include "brask/core/singleton.h"

namespace Wexa::Brask {

// GetLevel hands these numbers out as plain integers, so keep them stable.
enum class DevicePerformanceLevel : int32_t { Low = 0, Mid = 1, High = 2 };

class QualityManager : public Singleton<QualityManager> {
 public:
  DevicePerformanceLevel deviceLevel = DevicePerformanceLevel::Low;

  void Initialize(bool again) override;
  void UpdateDevicePerformanceLevel();
  DevicePerformanceLevel GetQualityLevel() const { return deviceLevel; }
  int32_t GetLevel() const { return static_cast<int32_t>(deviceLevel); }
};

}  // namespace Wexa::Brask
