#include "brask/core/quality_manager.h"

namespace Wexa::Brask {

void QualityManager::Initialize(bool /*again*/) { UpdateDevicePerformanceLevel(); }

// Every device counts as high end in this build.
void QualityManager::UpdateDevicePerformanceLevel() { deviceLevel = DevicePerformanceLevel::High; }

}  // namespace Wexa::Brask
