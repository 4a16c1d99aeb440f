#pragma once
// Effect descriptions: the JSON records that name an effect's timeline and the targets of its
// tracks, their parser, and the asset addresses of effects.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace ZEffect {

enum class TimelineTrackType : int32_t {
  activation = 0,
  animation = 1,
  audio = 2,
  control = 3,
  signal = 4,
  refEffect = 5,
  particle = 6,
  alpha = 7,
  size = 8,
  skew = 9,
  color = 10,
  position = 11,
  scale = 12,
  rotation = 13,
  moveToDest = 14,
  playableControl = 15,
};
inline constexpr int32_t kTimelineTrackTypeCount = 16;

struct TrackClipStruct {
  std::string clipName;
  float endTime = 0;
  engine::Vector3 dest;
};

struct TrackInfoStruct {
  std::string trackName;
  std::string gameObjectName;
  std::string fuiUrl;
  std::string particleName;
  TimelineTrackType timelineTrackType = TimelineTrackType::activation;
  engine::Vector3 start;
  std::vector<TrackClipStruct> trackClipStructs;
};

struct EffectStruct {
  std::string pkgPath;
  std::string pkgName;
  std::string pkgItemName;
  std::string gameObjectName;
  std::string timelineName;
  int32_t mode = 0;
  std::vector<TrackInfoStruct> trackInfoList;
};

// A description that is not JSON or holds a key of the wrong type.
class EffectDescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a description. Absent keys leave their field empty; "animationCurve" is accepted and
// ignored. Throws EffectDescriptionError naming `effectName` and what is wrong.
EffectStruct ParseEffectStruct(std::string_view text, std::string_view effectName);

inline constexpr std::string_view effectRootPath = "ZE/EffectJson/";
inline constexpr std::string_view timeLinePath = "ZE/TimeLine/";
inline constexpr std::string_view effectTemplatePath = "ZE/Effects/";

// The text before the first "_"; throws std::invalid_argument when the name has none.
std::string EffectNamePrefix(std::string_view name);
// effectRootPath + prefix + "/" + name + ".json"; ".json" for an empty name.
std::string EffectDescriptionAddress(std::string_view effectName);
// The timeline folder: timeLinePath + prefix + "/" when the name holds "_" after its first
// character, else empty.
std::string TimelineFolder(std::string_view timelineName);
// "ZE/Effects/" + prefix + "/" + name + ".prefab".
std::string EffectTemplateAddress(std::string_view templateName);

}  // namespace ZEffect
