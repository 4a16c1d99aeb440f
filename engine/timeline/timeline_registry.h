#pragma once
// Track kinds, clip-asset kinds and marker kinds by name. The engine registers its built-in
// kinds; the framework adds its own with factories that read their own JSON fields, without the
// timeline core knowing their classes.
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/fx/animation_curve.h"
#include "engine/timeline/timeline_asset.h"

namespace engine {

class TextAsset;

// The JSON object of one track, clip asset or marker, read field by field. A getter leaves its
// output alone when the key is absent (or fails when `required`), and fails with a clear message
// naming the key and its place when the value has the wrong type or is not finite. The first
// failure is kept; later reads fail at once.
class JsonFields {
 public:
  // `where`: the place for messages ("track 'Fade' clip 2"); `depth`: embedded timelines above.
  JsonFields(const rapidjson::Value& object, std::string where, int depth = 0);

  const rapidjson::Value& value() const { return *v_; }
  const std::string& where() const { return where_; }
  bool Has(const char* key) const;
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Records `why` (prefixed with the place) and returns false.
  bool Fail(const std::string& why);

  bool Number(const char* key, double& out, bool required = false);
  bool Float(const char* key, float& out, bool required = false);
  bool Int(const char* key, int& out, bool required = false);
  bool Bool(const char* key, bool& out, bool required = false);
  bool Text(const char* key, std::string& out, bool required = false);
  bool TextList(const char* key, std::vector<std::string>& out, bool required = false);
  bool NumberList(const char* key, std::vector<float>& out, bool required = false);
  // {"x": 1, "y": 2, "z": 3} or [1, 2, 3]; missing components are 0.
  bool Vec3(const char* key, Vector3& out, bool required = false);
  // {"r", "g", "b", "a"} or [r, g, b, a]; missing colour components are 0, a missing alpha 1.
  bool Color(const char* key, engine::Color& out, bool required = false);
  // Hermite keys: [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 1}, ...] or
  // {"keys": [...]}; at most kMaxCurveKeys keys.
  bool Curve(const char* key, AnimationCurve& out, bool required = false);
  // A text asset given inline: {"name": "Demo_A", "text": "..."}.
  bool InlineTextAsset(const char* key, std::shared_ptr<TextAsset>& out, bool required = false);
  // A timeline given inline (the .playable format), at most kMaxNestedTimelines deep.
  bool InlineTimeline(const char* key, std::shared_ptr<TimelineAsset>& out, bool required = false);
  // A nested object, for kinds with structured fields.
  bool Object(const char* key, const rapidjson::Value*& out, bool required = false);

 private:
  const rapidjson::Value* Get(const char* key, bool required);
  const rapidjson::Value* v_;
  std::string where_;
  int depth_;
  std::string error_;
};

inline constexpr int kMaxCurveKeys = 4096;
inline constexpr int kMaxListItems = 4096;

class TimelineRegistry {
 public:
  using TrackFactory = std::function<std::shared_ptr<TrackAsset>(JsonFields& fields)>;
  using ClipFactory = std::function<std::shared_ptr<PlayableAsset>(JsonFields& fields)>;
  using MarkerFactory = std::function<std::shared_ptr<Marker>(JsonFields& fields)>;

  // A factory reads its kind's fields and returns nullptr after fields.Fail(...) on bad data.
  // Registering a name again replaces its factory.
  static void RegisterTrack(const std::string& kind, TrackFactory f);
  static void RegisterClip(const std::string& kind, ClipFactory f);
  static void RegisterMarker(const std::string& kind, MarkerFactory f);
  // A default-made T whose virtual Read reads its fields.
  template <class T>
  static void RegisterTrack(const std::string& kind) {
    RegisterTrack(kind, [](JsonFields& in) -> std::shared_ptr<TrackAsset> { return ReadNew<T>(in); });
  }
  template <class T>
  static void RegisterClip(const std::string& kind) {
    RegisterClip(kind, [](JsonFields& in) -> std::shared_ptr<PlayableAsset> { return ReadNew<T>(in); });
  }
  template <class T>
  static void RegisterMarker(const std::string& kind) {
    RegisterMarker(kind, [](JsonFields& in) -> std::shared_ptr<Marker> { return ReadNew<T>(in); });
  }

  static bool HasTrack(const std::string& kind);
  static bool HasClip(const std::string& kind);
  static bool HasMarker(const std::string& kind);
  // nullptr with the reason in `fields` for an unknown kind or bad fields.
  static std::shared_ptr<TrackAsset> MakeTrack(const std::string& kind, JsonFields& fields);
  static std::shared_ptr<PlayableAsset> MakeClip(const std::string& kind, JsonFields& fields);
  static std::shared_ptr<Marker> MakeMarker(const std::string& kind, JsonFields& fields);

 private:
  template <class T>
  static std::shared_ptr<T> ReadNew(JsonFields& in) {
    auto t = MakeObject<T>();
    if (!t->Read(in)) return nullptr;
    return t;
  }
};

}  // namespace engine
