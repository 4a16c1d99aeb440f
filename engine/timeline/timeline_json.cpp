/*
 * Turns JSON into a TimelineAsset, or into nullptr and a message at the first bad field.
 * LoadTimelineAsset parses the text and passes the document to ReadTimelineAsset, which takes the
 * tracks in order and has the registry make each track, then its clips, then its markers. The clip
 * and marker counters run through all tracks of one timeline, so those limits hold for the
 * timeline and not for a track. Clip assets hear OnLoaded only after the whole timeline has passed
 * Validate.
 */
#include "engine/timeline/timeline_json.h"

#include <mutex>

#include "engine/assets/asset_kinds.h"
#include "engine/core/json_reader.h"
#include "engine/timeline/timeline_registry.h"

namespace engine {

namespace {

// Matches the exact lower-case name. On an unknown name `out` keeps its value and the caller
// reports the error.
bool ParseBinding(const std::string& text, BindingKind& out) {
  static const std::pair<const char*, BindingKind> names[] = {
      {"none", BindingKind::None},           {"object", BindingKind::Object},
      {"transform", BindingKind::Transform}, {"component", BindingKind::Component},
      {"director", BindingKind::Director},   {"receiver", BindingKind::Receiver}};
  for (auto& [n, k] : names)
    if (text == n) {
      out = k;
      return true;
    }
  return false;
}

// Reads the markers of `list` onto `track`.
bool ReadMarkers(const rapidjson::Value& list, TrackAsset& track, const std::string& where, int depth, size_t& count,
                 std::string* error) {
  if (!list.IsArray()) {
    *error = where + ": \"markers\" must be an array";
    return false;
  }
  for (unsigned i = 0; i < list.Size(); ++i) {
    // Counts before making the marker: the one that reaches the limit is accepted, the next is
    // refused. `count` belongs to the caller and carries over from earlier tracks.
    if (++count > static_cast<size_t>(kMaxTimelineMarkers)) {
      *error = where + ": more than " + std::to_string(kMaxTimelineMarkers) + " markers";
      return false;
    }
    JsonFields in(list[i], where + " marker " + std::to_string(i), depth);
    // A marker without "kind" is a SignalEmitter.
    std::string kind = "SignalEmitter", name;
    double time = 0;
    // After this failure the reads below do nothing, so the first message is the one reported.
    if (!in.value().IsObject()) in.Fail("must be an object");
    in.Text("kind", kind);
    in.Text("name", name);
    in.Number("time", time, true);
    // Written as a negated range test so that a value that compares false with everything would
    // fail too.
    if (in.ok() && !(time >= 0 && time <= kMaxTimelineTime)) in.Fail("\"time\" must be from 0 to 1e7");
    // The factory reads its own fields from the same object that holds "kind", "name" and "time".
    std::shared_ptr<Marker> m = in.ok() ? TimelineRegistry::MakeMarker(kind, in) : nullptr;
    if (!m) {
      *error = in.error();
      return false;
    }
    // An unnamed signal emitter takes the name of its signal, as TimelineBuilder::Signal does.
    if (name.empty())
      if (auto* e = dynamic_cast<SignalEmitter*>(m.get()); e && e->asset) name = e->asset->name();
    m->set_name(name);
    m->time = time;
    track.AddMarker(std::move(m));
  }
  return true;
}

// Appends the clips of `list` to `track`. Timing and blends come from the clip object, while the
// playable's fields come from its nested "asset" object. Clips made before a failure stay on the
// track, which the caller then drops with the whole timeline.
bool ReadClips(const rapidjson::Value& list, TrackAsset& track, const std::string& where, int depth, size_t& count,
               std::string* error) {
  if (!list.IsArray()) {
    *error = where + ": \"clips\" must be an array";
    return false;
  }
  for (unsigned i = 0; i < list.Size(); ++i) {
    if (++count > static_cast<size_t>(kMaxTimelineClips)) {
      *error = where + ": more than " + std::to_string(kMaxTimelineClips) + " clips";
      return false;
    }
    JsonFields in(list[i], where + " clip " + std::to_string(i), depth);
    if (!in.value().IsObject()) in.Fail("must be an object");
    // The -1 stands for "not given" and is settled once the asset exists.
    double start = 0, duration = -1, blendIn = 0, blendOut = 0;
    std::string name;
    in.Number("start", start, true);
    in.Number("duration", duration);
    in.Number("blendIn", blendIn);
    in.Number("blendOut", blendOut);
    in.Text("name", name);
    const rapidjson::Value* assetJson = nullptr;
    in.Object("asset", assetJson);
    if (!in.ok()) {
      *error = in.error();
      return false;
    }
    std::shared_ptr<PlayableAsset> asset;
    static const rapidjson::Value empty(rapidjson::kObjectType);
    // Without "asset" the factory reads an empty object, so a clip can consist of timing alone if
    // the track has a default kind and that kind requires no fields.
    JsonFields fields(assetJson ? *assetJson : empty, in.where() + " asset", depth);
    std::string kind = track.defaultClipKind();
    fields.Text("kind", kind);
    if (fields.ok() && kind.empty()) fields.Fail("\"kind\" is missing and the track has no default clip kind");
    if (fields.ok()) asset = TimelineRegistry::MakeClip(kind, fields);
    // Covers both a failed field and a failed factory, because MakeClip leaves a reason in
    // `fields` whenever it returns nullptr.
    if (!asset) {
      *error = fields.error();
      return false;
    }
    // Only a missing key takes the asset's length. An explicit "duration": -1 stays -1 and is
    // refused by the range test below.
    if (duration < 0 && !in.Has("duration")) duration = asset->duration();
    // Tested after the fallback, so a length supplied by the asset must also lie within the range.
    if (!(start >= 0 && start <= kMaxTimelineTime && duration >= 0 && duration <= kMaxTimelineTime)) {
      *error = in.where() + ": \"start\" and \"duration\" must be from 0 to 1e7";
      return false;
    }
    TimelineClip& c = track.CreateClip(std::move(asset), start, duration, name);
    // A clip with no name, or an empty one, shows its kind.
    if (c.displayName.empty()) c.displayName = kind;
    c.blendInDuration = blendIn;
    c.blendOutDuration = blendOut;
  }
  return true;
}

}  // namespace

std::shared_ptr<TimelineAsset> ReadTimelineAsset(const rapidjson::Value& v, const std::string& name, int depth,
                                                 std::string* error) {
  std::string why;
  // The helpers write through this pointer without a null check, so a caller that passes no
  // `error` gets a local string instead.
  std::string* err = error ? error : &why;
  auto fail = [&](const std::string& m) -> std::shared_ptr<TimelineAsset> {
    *err = m;
    return nullptr;
  };
  if (!v.IsObject()) return fail(name + ": a timeline must be a JSON object");
  JsonFields in(v, name, depth);
  std::string own = name;
  double duration = -1, frameRate = 60;
  // "name" in the JSON wins over the name passed in; messages go on using the passed one.
  in.Text("name", own);
  in.Number("duration", duration);
  in.Number("frameRate", frameRate);
  const rapidjson::Value* tracks = nullptr;
  if (in.Has("tracks")) {
    tracks = &v["tracks"];
    if (!tracks->IsArray()) in.Fail("\"tracks\" must be an array");
  }
  if (!in.ok()) return fail(in.error());
  // Checked before anything is made, unlike the clip and marker limits, which are counted along
  // the way.
  if (tracks && tracks->Size() > static_cast<unsigned>(kMaxTimelineTracks))
    return fail(name + ": more than " + std::to_string(kMaxTimelineTracks) + " tracks");

  auto asset = MakeObject<TimelineAsset>();
  asset->set_name(own);
  asset->frameRate = frameRate;
  // Without "duration" the asset keeps its default duration mode. "frameRate" falls back to 60.
  if (in.Has("duration")) {
    asset->durationMode = TimelineAsset::DurationMode::FixedLength;
    asset->fixedDuration = duration;
  }
  size_t clips = 0, markers = 0;
  if (tracks)
    for (unsigned i = 0; i < tracks->Size(); ++i) {
      const rapidjson::Value& tj = (*tracks)[i];
      // Two readers cover one track: this one names it by index, since its name is still unread,
      // and `named` below uses the name in later messages.
      JsonFields tf(tj, name + " track " + std::to_string(i), depth);
      std::string kind, trackName, binding, bindingType;
      if (!tj.IsObject()) tf.Fail("must be an object");
      tf.Text("kind", kind, true);
      tf.Text("name", trackName);
      tf.Text("binding", binding);
      tf.Text("bindingType", bindingType);
      // Must return before the HasMember calls below, which need a JSON object.
      if (!tf.ok()) return fail(tf.error());
      JsonFields named(tj, name + " track '" + trackName + "'", depth);
      auto track = TimelineRegistry::MakeTrack(kind, named);
      if (!track) return fail(named.error());
      // Without "binding" the track keeps the binding kind its factory gave it.
      if (!binding.empty() && !ParseBinding(binding, track->bindingKind))
        return fail(named.where() + ": unknown binding \"" + binding + "\"");
      if (!bindingType.empty()) track->bindingType = bindingType;
      TrackAsset& t = asset->AddTrack(std::move(track), trackName);
      if (tj.HasMember("clips") && !ReadClips(tj["clips"], t, named.where(), depth, clips, err)) return nullptr;
      if (tj.HasMember("markers") && !ReadMarkers(tj["markers"], t, named.where(), depth, markers, err)) return nullptr;
      // Needs all clips of the track in place, with the blends read from the file already set.
      t.BlendOverlaps();
    }
  // The marker track is created only when the timeline has a "markers" key. Its markers add to the
  // count begun by the tracks.
  if (v.HasMember("markers") &&
      !ReadMarkers(v["markers"], asset->CreateMarkerTrack(), name + " marker track", depth, markers, err))
    return nullptr;
  if (!asset->Validate(err)) return nullptr;
  for (auto& t : asset->GetOutputTracks())
    for (auto& c : t->GetClips()) c->asset->OnLoaded();
  return asset;
}

std::shared_ptr<TimelineAsset> LoadTimelineAsset(std::string_view text, const std::string& address, std::string* error) {
  rapidjson::Document doc;
  std::string why;
  if (!ParseJson(doc, text, &why)) {
    if (error) *error = "timeline asset " + address + ": JSON error: " + why;
    return nullptr;
  }
  // The default name is the last path part without its final extension: "ui/intro.v2.playable"
  // gives "intro.v2". Without a slash or a dot, the whole string is kept at that step.
  size_t slash = address.find_last_of('/');
  std::string file = slash == std::string::npos ? address : address.substr(slash + 1);
  std::string name = file.substr(0, file.find_last_of('.'));
  // Depth 0 marks a timeline that is not embedded in another.
  auto asset = ReadTimelineAsset(doc, name, 0, &why);
  if (!asset) {
    if (error) *error = "timeline asset " + address + ": " + why;
    return nullptr;
  }
  return asset;
}

void RegisterTimelineAssetKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    AssetKindRegistry::Register(".playable", [](const std::string& address, std::vector<uint8_t>&& bytes,
                                                const TypeInfo&, std::string* error) -> std::shared_ptr<Object> {
      // The view reads the bytes in place and is valid only while `bytes` lives, which covers this
      // call.
      return LoadTimelineAsset(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), address,
                               error);
    });
  });
}

}  // namespace engine
