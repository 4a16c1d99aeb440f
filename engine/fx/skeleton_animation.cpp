/*
 * Plays named animations on numbered tracks by counting time. SetAnimation puts a fresh entry on a
 * track, and Update passes the frame time to Advance, which moves the entries forward.
 */
#include "engine/fx/skeleton_animation.h"

#include "engine/core/time.h"

namespace engine {

Material* SkeletonAnimation::MaterialFor(const std::shared_ptr<Material>& source) const {
  // Looks up by pointer, not by content; an entry with a null replacement falls back to the
  // source.
  auto it = customMaterialOverride.find(source);
  return it != customMaterialOverride.end() && it->second ? it->second.get() : source.get();
}

std::shared_ptr<TrackEntry> SkeletonAnimation::SetAnimation(int32_t track, const std::string& name, bool loop) {
  if (track < 0 || track >= kMaxTracks) return nullptr;
  // Tracks skipped over stay null: track 3 on an empty list makes four slots, with 0 to 2 empty.
  if (static_cast<int32_t>(tracks_.size()) <= track) tracks_.resize(static_cast<size_t>(track) + 1);
  auto e = std::make_shared<TrackEntry>();
  e->trackIndex = track;
  e->animationName = name;
  e->loop = loop;
  if (auto it = animations.find(name); it != animations.end()) e->animationEnd = it->second;
  tracks_[static_cast<size_t>(track)] = e;
  return e;
}

std::shared_ptr<TrackEntry> SkeletonAnimation::GetCurrent(int32_t track) const {
  return track >= 0 && track < static_cast<int32_t>(tracks_.size()) ? tracks_[static_cast<size_t>(track)] : nullptr;
}

void SkeletonAnimation::ClearTrack(int32_t track) {
  if (track >= 0 && track < static_cast<int32_t>(tracks_.size())) tracks_[static_cast<size_t>(track)].reset();
}

void SkeletonAnimation::Advance(float dt) {
  // With dt 0.1, timeScale 2 and an entry scale of 0.5, the entry gains 0.1.
  for (auto& e : tracks_)
    if (e) e->trackTime += dt * timeScale * e->timeScale;
}

// Tracks are left out; sharing their entries would let both skeletons advance the same time.
std::shared_ptr<Component> SkeletonAnimation::CloneComponent() const {
  auto s = std::make_shared<SkeletonAnimation>();
  s->color = color;
  s->timeScale = timeScale;
  s->animations = animations;
  s->customMaterialOverride = customMaterialOverride;
  s->set_enabled(enabled());
  return s;
}

void SkeletonAnimation::Update() { Advance(Time::deltaTime()); }

}  // namespace engine
