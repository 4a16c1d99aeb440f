#pragma once
// The skeleton model of 2D skeletal animations: a tint whose alpha the UI sets, a map of material
// overrides the skeleton's renderer applies in place of its shared materials, and an animation
// state of tracks whose entries count their track time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/component.h"

namespace engine {

// One animation playing on a track.
class TrackEntry {
 public:
  int32_t trackIndex = 0;
  std::string animationName;
  bool loop = false;
  float timeScale = 1;
  // Seconds since the entry started, scaled.
  float trackTime = 0;
  // The animation's length; 0 when unknown (then it never completes).
  float animationEnd = 0;
  // Completed once a non-looping entry's track time reached its end.
  bool isComplete() const { return !loop && animationEnd > 0 && trackTime >= animationEnd; }
};

class SkeletonAnimation : public MonoBehaviour {
  BRASK_TYPE(SkeletonAnimation, "Engine", MonoBehaviour)
 public:
  // The skeleton's tint; the UI wrapper writes its alpha.
  Color color{1, 1, 1, 1};
  float alpha() const { return color.a; }
  void set_alpha(float a) { color.a = a; }
  float timeScale = 1;
  // Animation lengths by name (what the skeleton data would hold).
  std::map<std::string, float> animations;

  // Source material -> the material drawn instead. The map holds both, so a clone made for
  // clipping lives while it is entered.
  std::map<std::shared_ptr<Material>, std::shared_ptr<Material>> customMaterialOverride;
  // The material the renderer draws for `source`.
  Material* MaterialFor(const std::shared_ptr<Material>& source) const;

  // Starts `name` on `track` from time 0, replacing what played there (a replaced entry stays
  // valid for whoever holds it, but no longer advances). Tracks are capped.
  std::shared_ptr<TrackEntry> SetAnimation(int32_t track, const std::string& name, bool loop);
  std::shared_ptr<TrackEntry> GetCurrent(int32_t track) const;
  void ClearTrack(int32_t track);
  void ClearTracks() { tracks_.clear(); }
  static constexpr int32_t kMaxTracks = 64;

  // Advances every track by dt x timeScale x the entry's timeScale.
  void Advance(float dt);
  void Update() override;
  // The copy has the tint, time scale, animations and overrides, and no track playing.
  std::shared_ptr<Component> CloneComponent() const override;

 private:
  std::vector<std::shared_ptr<TrackEntry>> tracks_;
};

}  // namespace engine
