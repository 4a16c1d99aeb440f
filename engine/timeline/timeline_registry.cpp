/*
 * Reads typed fields out of JSON objects and makes tracks, clip assets and markers from factories
 * looked up by kind. A Make call finds the factory, runs it on a JsonFields reader and returns the
 * object only if that reader is still without error. The reader keeps its first failure, so a
 * factory can chain reads and the caller finds one reason at the end. The factory tables are
 * shared by the process behind one mutex, which is released before a factory runs. An inline
 * timeline leads back into ReadTimelineAsset one level deeper, which in turn uses the registry.
 */
#include "engine/timeline/timeline_registry.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/assets/text_asset.h"
#include "engine/timeline/builtin_tracks.h"
#include "engine/timeline/timeline_json.h"

namespace engine {

// --- fields ----------------------------------------------------------------------------------

JsonFields::JsonFields(const rapidjson::Value& object, std::string where, int depth)
    : v_(&object), where_(std::move(where)), depth_(depth) {}

// Looks at the JSON alone, so it answers the same after a failure, and gives false when the value
// is not an object.
bool JsonFields::Has(const char* key) const { return v_->IsObject() && v_->HasMember(key); }

// Returns false so that getters can report and leave in one statement. A second failure does not
// overwrite the first message.
bool JsonFields::Fail(const std::string& why) {
  if (error_.empty()) error_ = where_.empty() ? why : where_ + ": " + why;
  return false;
}

// nullptr has two meanings: an optional key is absent, or the reader has failed, now or earlier.
// Callers tell them apart with ok().
const rapidjson::Value* JsonFields::Get(const char* key, bool required) {
  if (!ok()) return nullptr;
  if (!v_->IsObject()) {
    Fail("must be an object");
    return nullptr;
  }
  auto it = v_->FindMember(key);
  if (it == v_->MemberEnd()) {
    if (required) Fail(std::string("\"") + key + "\" is missing");
    return nullptr;
  }
  return &it->value;
}

namespace {

// Integers pass as well, converted to double. `out` may already be written when the result is
// false, so callers hand in a temporary.
bool FiniteNumber(const rapidjson::Value& v, double& out) {
  if (!v.IsNumber()) return false;
  out = v.GetDouble();
  return std::isfinite(out);
}

}  // namespace

// Declares `v` in the getter and leaves early when there is nothing to convert. An absent optional
// key returns true with the output untouched; a missing required key or an earlier failure returns
// false.
#define BRASK_FIELD_BEGIN(key, required)         \
  const rapidjson::Value* v = Get(key, required); \
  if (!v) return ok();

bool JsonFields::Number(const char* key, double& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  double d;
  if (!FiniteNumber(*v, d)) return Fail(std::string("\"") + key + "\" must be a finite number");
  out = d;
  return true;
}

bool JsonFields::Float(const char* key, float& out, bool required) {
  // Starts from the current output, so that when the key is absent Number leaves `d` alone and the
  // cast below gives back the same float.
  double d = out;
  if (!Number(key, d, required)) return false;
  // The bound lies just under the largest float, about 3.4028e38, and is tested before the cast
  // because converting a double beyond the float range is undefined.
  if (std::fabs(d) > 3.4e38) return Fail(std::string("\"") + key + "\" is out of the 32-bit float range");
  out = static_cast<float>(d);
  return true;
}

// RapidJSON's IsInt goes by how the number was parsed, so 3 is accepted while 3.0, a double, is
// refused.
bool JsonFields::Int(const char* key, int& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  if (!v->IsInt()) return Fail(std::string("\"") + key + "\" must be a 32-bit integer");
  out = v->GetInt();
  return true;
}

bool JsonFields::Bool(const char* key, bool& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  if (!v->IsBool()) return Fail(std::string("\"") + key + "\" must be true or false");
  out = v->GetBool();
  return true;
}

bool JsonFields::Text(const char* key, std::string& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  if (!v->IsString()) return Fail(std::string("\"") + key + "\" must be a text");
  // Copies by length, so a text with an embedded null character is kept whole.
  out.assign(v->GetString(), v->GetStringLength());
  return true;
}

bool JsonFields::TextList(const char* key, std::vector<std::string>& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  if (!v->IsArray()) return Fail(std::string("\"") + key + "\" must be an array of texts");
  if (v->Size() > static_cast<unsigned>(kMaxListItems))
    return Fail(std::string("\"") + key + "\" holds more than " + std::to_string(kMaxListItems) + " items");
  // Collected aside and moved at the end, so a bad item leaves `out` as it was. An empty array is
  // valid and replaces the old contents.
  std::vector<std::string> list;
  for (auto& e : v->GetArray()) {
    if (!e.IsString()) return Fail(std::string("\"") + key + "\" must be an array of texts");
    list.emplace_back(e.GetString(), e.GetStringLength());
  }
  out = std::move(list);
  return true;
}

bool JsonFields::NumberList(const char* key, std::vector<float>& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  if (!v->IsArray()) return Fail(std::string("\"") + key + "\" must be an array of numbers");
  if (v->Size() > static_cast<unsigned>(kMaxListItems))
    return Fail(std::string("\"") + key + "\" holds more than " + std::to_string(kMaxListItems) + " items");
  std::vector<float> list;
  for (auto& e : v->GetArray()) {
    double d;
    if (!FiniteNumber(e, d) || std::fabs(d) > 3.4e38)
      return Fail(std::string("\"") + key + "\" must be an array of finite numbers");
    list.push_back(static_cast<float>(d));
  }
  out = std::move(list);
  return true;
}

namespace {

// Up to `n` finite float components from an array or from the named members of an object.
bool Components(const rapidjson::Value& v, const char* const* names, int n, float* c) {
  auto take = [](const rapidjson::Value& e, float& f) {
    double d;
    if (!FiniteNumber(e, d) || std::fabs(d) > 3.4e38) return false;
    f = static_cast<float>(d);
    return true;
  };
  if (v.IsArray()) {
    if (v.Size() > static_cast<unsigned>(n)) return false;
    for (unsigned i = 0; i < v.Size(); ++i)
      if (!take(v[i], c[i])) return false;
    return true;
  }
  if (!v.IsObject()) return false;
  for (int i = 0; i < n; ++i) {
    auto it = v.FindMember(names[i]);
    if (it != v.MemberEnd() && !take(it->value, c[i])) return false;
  }
  return true;
}

}  // namespace

bool JsonFields::Vec3(const char* key, Vector3& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  static const char* const names[3] = {"x", "y", "z"};
  float c[3] = {0, 0, 0};
  if (!Components(*v, names, 3, c))
    return Fail(std::string("\"") + key + "\" must be {\"x\", \"y\", \"z\"} or [x, y, z] of finite numbers");
  out = Vector3{c[0], c[1], c[2]};
  return true;
}

bool JsonFields::Color(const char* key, engine::Color& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  static const char* const names[4] = {"r", "g", "b", "a"};
  // Alpha starts at 1, so a colour given without it is opaque.
  float c[4] = {0, 0, 0, 1};
  if (!Components(*v, names, 4, c))
    return Fail(std::string("\"") + key + "\" must be {\"r\", \"g\", \"b\", \"a\"} or [r, g, b, a] of finite numbers");
  out = engine::Color{c[0], c[1], c[2], c[3]};
  return true;
}

// Accepts a bare array or an object holding "keys", and from there treats both alike. Keys go to
// the curve in the order of the list, with no sorting here. The output is replaced only after each
// key has been read.
bool JsonFields::Curve(const char* key, AnimationCurve& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  const rapidjson::Value* keys = v;
  if (v->IsObject()) {
    auto it = v->FindMember("keys");
    if (it == v->MemberEnd()) return Fail(std::string("\"") + key + "\" has no \"keys\"");
    keys = &it->value;
  }
  const std::string bad = std::string("\"") + key + "\" must be a list of keys {\"time\", \"value\", \"inTangent\", \"outTangent\"}";
  if (!keys->IsArray()) return Fail(bad);
  if (keys->Size() > static_cast<unsigned>(kMaxCurveKeys))
    return Fail(std::string("\"") + key + "\" holds more than " + std::to_string(kMaxCurveKeys) + " keys");
  std::vector<Keyframe> frames;
  frames.reserve(keys->Size());
  for (auto& k : keys->GetArray()) {
    if (!k.IsObject()) return Fail(bad);
    float f[4] = {0, 0, 0, 0};
    const char* names[4] = {"time", "value", "inTangent", "outTangent"};
    for (int i = 0; i < 4; ++i) {
      auto it = k.FindMember(names[i]);
      // A missing member stays 0, so {"time": 1} is a key at time 1 with value 0 and flat
      // tangents. A member that is present but not a number fails the whole curve.
      if (it == k.MemberEnd()) continue;
      double d;
      if (!FiniteNumber(it->value, d) || std::fabs(d) > 3.4e38) return Fail(bad);
      f[i] = static_cast<float>(d);
    }
    frames.push_back(Keyframe{f[0], f[1], f[2], f[3]});
  }
  out = AnimationCurve(std::move(frames));
  return true;
}

// Both members are optional, so {} makes a text asset with empty name and bytes. The nested reader
// keeps its own error, which has to be passed on to this one for the caller to see it.
bool JsonFields::InlineTextAsset(const char* key, std::shared_ptr<TextAsset>& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  if (!v->IsObject()) return Fail(std::string("\"") + key + "\" must be {\"name\", \"text\"}");
  JsonFields inner(*v, where_ + " \"" + key + "\"", depth_);
  std::string name, text;
  if (!inner.Text("name", name) || !inner.Text("text", text)) return Fail(inner.error());
  auto t = MakeObject<TextAsset>();
  t->set_name(name);
  t->bytes.assign(text.begin(), text.end());
  out = std::move(t);
  return true;
}

bool JsonFields::InlineTimeline(const char* key, std::shared_ptr<TimelineAsset>& out, bool required) {
  // The depth is tested before recursing, which bounds the recursion through ReadTimelineAsset and
  // the factories. A timeline at depth 0 may embed one at depth 1, and so on up to
  // kMaxNestedTimelines inclusive.
  BRASK_FIELD_BEGIN(key, required)
  if (depth_ + 1 > kMaxNestedTimelines)
    return Fail(std::string("\"") + key + "\": timelines nested deeper than " + std::to_string(kMaxNestedTimelines));
  std::string why;
  auto t = ReadTimelineAsset(*v, where_ + " \"" + key + "\"", depth_ + 1, &why);
  if (!t) return Fail(why);
  out = std::move(t);
  return true;
}

// Hands out a pointer into the parsed document, without a copy, so it is valid only as long as
// that document.
bool JsonFields::Object(const char* key, const rapidjson::Value*& out, bool required) {
  BRASK_FIELD_BEGIN(key, required)
  if (!v->IsObject()) return Fail(std::string("\"") + key + "\" must be an object");
  out = v;
  return true;
}

#undef BRASK_FIELD_BEGIN

// --- registry --------------------------------------------------------------------------------

namespace {

// `mu` guards all three maps. They are separate, so a track kind and a clip kind may share a name.
struct Kinds {
  std::mutex mu;
  std::unordered_map<std::string, TimelineRegistry::TrackFactory> tracks;
  std::unordered_map<std::string, TimelineRegistry::ClipFactory> clips;
  std::unordered_map<std::string, TimelineRegistry::MarkerFactory> markers;
};

Kinds& K() {
  static Kinds* kinds = new Kinds;  // lives for the process: factories may be asked during exit
  // The built-in kinds register through the public calls, which come back here: the flag is
  // set before they run.
  static std::atomic<bool> builtins{false};
  // exchange lets exactly one caller through, and the nested calls from the registration find the
  // flag set and go straight to the return. Call K() without holding `mu`, since that registration
  // locks it.
  if (!builtins.exchange(true)) RegisterBuiltinTimelineKinds();
  return *kinds;
}

// Returns a copy of the factory, made under the lock. The caller runs it unlocked, so a factory
// may use the registry again, as inline timelines do, without blocking on a mutex that is not
// recursive. An unknown kind gives an empty function.
template <class Map>
typename Map::mapped_type Find(Map& m, const std::string& kind) {
  std::lock_guard lk(K().mu);
  auto it = m.find(kind);
  return it == m.end() ? typename Map::mapped_type{} : it->second;
}

// Ensures that nullptr comes with a reason in `fields`: an unknown kind, the factory's own
// failure, or a general message when it returned nothing without one.
template <class R, class F>
std::shared_ptr<R> Make(const F& f, const char* what, const std::string& kind, JsonFields& fields) {
  if (!f) {
    fields.Fail(std::string("unknown ") + what + " kind \"" + kind + "\"");
    return nullptr;
  }
  auto r = f(fields);
  if (!r && fields.ok()) fields.Fail(std::string("the ") + what + " kind \"" + kind + "\" refused its fields");
  // An object returned in spite of a recorded failure is dropped, so a factory need not check each
  // read.
  if (!fields.ok()) return nullptr;
  return r;
}

}  // namespace

void TimelineRegistry::RegisterTrack(const std::string& kind, TrackFactory f) {
  // K() comes before the lock and sets up the built-in kinds first, so a registration under a
  // built-in name from outside replaces the built-in one.
  auto& k = K();
  std::lock_guard lk(k.mu);
  k.tracks[kind] = std::move(f);
}
void TimelineRegistry::RegisterClip(const std::string& kind, ClipFactory f) {
  auto& k = K();
  std::lock_guard lk(k.mu);
  k.clips[kind] = std::move(f);
}
void TimelineRegistry::RegisterMarker(const std::string& kind, MarkerFactory f) {
  auto& k = K();
  std::lock_guard lk(k.mu);
  k.markers[kind] = std::move(f);
}

// Tests the stored function and not just the key, so a kind registered with an empty function
// counts as absent, in line with Make.
bool TimelineRegistry::HasTrack(const std::string& kind) { return static_cast<bool>(Find(K().tracks, kind)); }
bool TimelineRegistry::HasClip(const std::string& kind) { return static_cast<bool>(Find(K().clips, kind)); }
bool TimelineRegistry::HasMarker(const std::string& kind) { return static_cast<bool>(Find(K().markers, kind)); }

std::shared_ptr<TrackAsset> TimelineRegistry::MakeTrack(const std::string& kind, JsonFields& fields) {
  auto t = Make<TrackAsset>(Find(K().tracks, kind), "track", kind, fields);
  // Set after the factory has run, so the registered name replaces any kind the factory put there.
  if (t) t->set_kind(kind);
  return t;
}
std::shared_ptr<PlayableAsset> TimelineRegistry::MakeClip(const std::string& kind, JsonFields& fields) {
  return Make<PlayableAsset>(Find(K().clips, kind), "clip asset", kind, fields);
}
std::shared_ptr<Marker> TimelineRegistry::MakeMarker(const std::string& kind, JsonFields& fields) {
  return Make<Marker>(Find(K().markers, kind), "marker", kind, fields);
}

}  // namespace engine
