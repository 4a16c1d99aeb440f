#pragma once
// The skeleton model of 2D skeletal animations, in its scene form and its UI form: a tint whose
// alpha the UI sets, an animation state of tracks whose entries count their track time and, in
// the scene form, a map of material overrides its renderer applies in place of its shared
// materials.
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

// The tracks of a skeleton: which animation plays on each, with its time.
class AnimationState {
 public:
  // `lengths`: the animation lengths of the owner's skeleton, which must outlive the state.
  explicit AnimationState(const std::map<std::string, float>* lengths = nullptr) : lengths_(lengths) {}
  AnimationState(const AnimationState&) = delete;
  AnimationState& operator=(const AnimationState&) = delete;

  // Starts `name` on `track` from time 0, replacing what played there (a replaced entry stays
  // valid for whoever holds it, but no longer advances). Tracks are capped. `lengths` gives the
  // animation's end (0 when absent).
  std::shared_ptr<TrackEntry> SetAnimation(int32_t track, const std::string& name, bool loop,
                                           const std::map<std::string, float>& lengths);
  // The same with the owner's lengths.
  std::shared_ptr<TrackEntry> SetAnimation(int32_t track, const std::string& name, bool loop) {
    static const std::map<std::string, float> none;
    return SetAnimation(track, name, loop, lengths_ ? *lengths_ : none);
  }
  std::shared_ptr<TrackEntry> GetCurrent(int32_t track) const;
  void ClearTrack(int32_t track);
  void ClearTracks() { tracks_.clear(); }
  // Advances every track by dt x the entry's timeScale.
  void Update(float dt);
  static constexpr int32_t kMaxTracks = 64;

 private:
  std::vector<std::shared_ptr<TrackEntry>> tracks_;
  const std::map<std::string, float>* lengths_;
};

// What both forms of a skeleton share: the tint, the time scale, the animations the data holds
// and the animation state.
class SkeletonComponent : public MonoBehaviour {
  BRASK_TYPE(SkeletonComponent, "Engine", MonoBehaviour)
 public:
  // The skeleton's tint; the UI wrapper writes its alpha.
  Color color{1, 1, 1, 1};
  float alpha() const { return color.a; }
  void set_alpha(float a) { color.a = a; }
  float timeScale = 1;
  // Animation lengths by name (what the skeleton data would hold).
  std::map<std::string, float> animations;

  AnimationState& state() { return state_; }
  const AnimationState& state() const { return state_; }
  std::shared_ptr<TrackEntry> SetAnimation(int32_t track, const std::string& name, bool loop) {
    return state_.SetAnimation(track, name, loop, animations);
  }
  std::shared_ptr<TrackEntry> GetCurrent(int32_t track) const { return state_.GetCurrent(track); }
  void ClearTrack(int32_t track) { state_.ClearTrack(track); }
  void ClearTracks() { state_.ClearTracks(); }
  static constexpr int32_t kMaxTracks = AnimationState::kMaxTracks;

  // Advances every track by dt x timeScale x the entry's timeScale.
  void Advance(float dt) { state_.Update(dt * timeScale); }
  void Update() override;

 protected:
  // The copy has the tint, time scale and animations, and no track playing.
  void CopySkeletonInto(SkeletonComponent& s) const;

 private:
  AnimationState state_{&animations};
};

// The scene form, drawn by its renderer.
class SkeletonAnimation : public SkeletonComponent {
  BRASK_TYPE(SkeletonAnimation, "Engine", SkeletonComponent)
 public:
  // Source material -> the material drawn instead. The map holds both, so a clone made for
  // clipping lives while it is entered.
  std::map<std::shared_ptr<Material>, std::shared_ptr<Material>> customMaterialOverride;
  // The material the renderer draws for `source`.
  Material* MaterialFor(const std::shared_ptr<Material>& source) const;
  // The copy also has the overrides.
  std::shared_ptr<Component> CloneComponent() const override;
};

// The UI form, drawn as a graphic of the UI.
class SkeletonGraphic : public SkeletonComponent {
  BRASK_TYPE(SkeletonGraphic, "Engine", SkeletonComponent)
 public:
  std::shared_ptr<Component> CloneComponent() const override;
};

}  // namespace engine
