#pragma once
// Makes timeline assets in code (tests, tools):
//
//   auto tl = TimelineBuilder("Demo_Fade").Duration(2)
//       .Track<ActivationTrack>("Show").Clip(0, 1).Clip(1.5, 0.5, "Again")
//       .Track<SignalTrack>("Signals").Signal(2.0, "final")
//       .Build();
#include <memory>
#include <string>

#include "engine/timeline/builtin_tracks.h"
#include "engine/timeline/timeline_asset.h"

namespace engine {

class TimelineBuilder {
 public:
  explicit TimelineBuilder(const std::string& name);

  TimelineBuilder& Duration(double fixed);
  TimelineBuilder& FrameRate(double fps);
  // A new output track; later calls add to it.
  template <class T>
  TimelineBuilder& Track(const std::string& name, const std::string& kind = "") {
    auto t = MakeObject<T>();
    t->set_kind(kind.empty() ? std::string(T::StaticType().name) : kind);
    track_ = &asset_->AddTrack(std::move(t), name);
    return *this;
  }
  // The timeline's marker track; later Signal/Marker calls add to it.
  TimelineBuilder& MarkerTrack();
  // A clip on the current track; without an asset, the track's default clip kind (or an empty
  // playable asset).
  TimelineBuilder& Clip(double start, double duration, const std::string& displayName = "",
                        std::shared_ptr<PlayableAsset> asset = nullptr);
  // Blends of the last clip.
  TimelineBuilder& Blend(double in, double out);
  TimelineBuilder& Signal(double time, const std::string& signalName, bool emitOnce = false);
  TimelineBuilder& Marker(std::shared_ptr<engine::Marker> m, double time, const std::string& name = "");

  TrackAsset* track() const { return track_; }
  TimelineClip* lastClip() const { return clip_; }
  // The asset; throws std::runtime_error when it fails Validate.
  std::shared_ptr<TimelineAsset> Build();

 private:
  std::shared_ptr<TimelineAsset> asset_;
  TrackAsset* track_ = nullptr;
  TimelineClip* clip_ = nullptr;
};

}  // namespace engine
