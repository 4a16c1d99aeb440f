#pragma once
// The particle profiler's temporary texture-data path; nothing reads it.
#include <string>

namespace Tools::ParticleEffectProfiler {

class PathConfig {
 public:
  static inline std::string texTempPath = "/Assets/Scripts/Tools/ParticleEffectProfiler/temp/textureData.txt";
};

}  // namespace Tools::ParticleEffectProfiler
