/*
 * Builds a timeline in code through chained calls that move a cursor: the current track receives
 * clips and markers, and the last clip receives blends. A track must be chosen before a clip or
 * marker, and a clip made before a blend, or the call throws std::logic_error. Build then blends
 * overlaps, validates and hands out the asset that was being filled.
 */
#include "engine/timeline/timeline_builder.h"

#include <stdexcept>

#include "engine/timeline/timeline_registry.h"

namespace engine {

TimelineBuilder::TimelineBuilder(const std::string& name) : asset_(MakeObject<TimelineAsset>()) { asset_->set_name(name); }

TimelineBuilder& TimelineBuilder::Duration(double fixed) {
  asset_->durationMode = TimelineAsset::DurationMode::FixedLength;
  asset_->fixedDuration = fixed;
  return *this;
}

TimelineBuilder& TimelineBuilder::FrameRate(double fps) {
  asset_->frameRate = fps;
  return *this;
}

TimelineBuilder& TimelineBuilder::MarkerTrack() {
  track_ = &asset_->CreateMarkerTrack();
  return *this;
}

TimelineBuilder& TimelineBuilder::Clip(double start, double duration, const std::string& displayName,
                                       std::shared_ptr<PlayableAsset> asset) {
  if (!track_) throw std::logic_error("TimelineBuilder: Clip before Track");
  if (!asset) {
    // JsonFields points at its value without owning it, so the object must outlive the reader.
    // With no keys present, a clip factory keeps its defaults; one that requires a key fails, and
    // its message is thrown below.
    static const rapidjson::Value empty(rapidjson::kObjectType);
    JsonFields none(empty, "builder");
    std::string kind = track_->defaultClipKind();
    asset = kind.empty() ? MakeObject<PlayableAsset>() : TimelineRegistry::MakeClip(kind, none);
    if (!asset) throw std::logic_error("TimelineBuilder: " + none.error());
  }
  clip_ = &track_->CreateClip(std::move(asset), start, duration, displayName);
  return *this;
}

TimelineBuilder& TimelineBuilder::Blend(double in, double out) {
  if (!clip_) throw std::logic_error("TimelineBuilder: Blend before Clip");
  clip_->blendInDuration = in;
  clip_->blendOutDuration = out;
  return *this;
}

TimelineBuilder& TimelineBuilder::Signal(double time, const std::string& signalName, bool emitOnce) {
  auto e = MakeObject<SignalEmitter>();
  // The signal's name serves twice, for the asset lookup and as the marker's own name.
  e->asset = SignalAsset::Named(signalName);
  e->emitOnce = emitOnce;
  return Marker(std::move(e), time, signalName);
}

TimelineBuilder& TimelineBuilder::Marker(std::shared_ptr<engine::Marker> m, double time, const std::string& name) {
  if (!track_) throw std::logic_error("TimelineBuilder: Marker before Track");
  m->time = time;
  m->set_name(name);
  track_->AddMarker(std::move(m));
  return *this;
}

std::shared_ptr<TimelineAsset> TimelineBuilder::Build() {
  std::string why;
  // Runs before Validate so that the check sees the blends as they will be used.
  for (auto& t : asset_->GetOutputTracks()) t->BlendOverlaps();
  if (!asset_->Validate(&why)) throw std::runtime_error(why);
  // The builder keeps its reference, so later calls on it still change the returned asset.
  return asset_;
}

}  // namespace engine
