/*
 * Turns the JSON text of an effect into an EffectStruct and builds asset paths from names. The
 * parser wraps the document root in a Reader, which checks the type of a key before copying its
 * value; nested objects and array elements get child Readers linked to their parent. Readers only
 * borrow the JSON, the effect name and the parent, so they must not outlive them. A null value
 * counts as absent, and the field then keeps its default.
 */
#include "brask/effects/effect_struct.h"

#include <cmath>
#include <limits>

#include "engine/core/json_reader.h"

namespace ZEffect {

namespace {

using Json = rapidjson::Value;

// Reads the keys of one JSON object, each checked for its type. Its place in the description
// ("trackInfoList[2].start") is spelled out only for an error.
class Reader {
 public:
  Reader(const Json& obj, std::string_view effect) : obj_(obj), effect_(effect) {}
  // The object at `key`[`index`] (index < 0: no index) of `parent`.
  Reader(const Json& obj, const Reader& parent, const char* key, long index = -1)
      : obj_(obj), effect_(parent.effect_), parent_(&parent), key_(key), index_(index) {}

  // The member, or nullptr when absent or null.
  const Json* Find(const char* key) const {
    auto it = obj_.FindMember(key);
    return it == obj_.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
  }
  [[noreturn]] void Fail(const char* key, const char* expected) const {
    throw EffectDescriptionError("effect \"" + std::string(effect_) + "\": description key \"" + Path(key) +
                                 "\" is not " + expected);
  }
  [[noreturn]] void FailElement(const char* key, size_t i, const char* expected) const {
    throw EffectDescriptionError("effect \"" + std::string(effect_) + "\": description entry \"" + Path(key) + "[" +
                                 std::to_string(i) + "]\" is not " + expected);
  }

  void Text(const char* key, std::string& out) const {
    if (const Json* v = Find(key)) {
      if (!v->IsString()) Fail(key, "text");
      // Passing the length keeps text that contains a zero character whole.
      out.assign(v->GetString(), v->GetStringLength());
    }
  }
  void Int32(const char* key, int32_t& out) const {
    if (const Json* v = Find(key)) {
      // IsInt refuses 3.0 and 2147483648 alike, so both throw instead of being rounded or wrapped.
      if (!v->IsInt()) Fail(key, "a 32-bit integer");
      out = v->GetInt();
    }
  }
  // Returns false instead of throwing, because only the caller knows the key to name; `out` is
  // written only on success.
  static bool ToFloat(const Json& v, float& out) {
    if (!v.IsNumber()) return false;
    const double d = v.GetDouble();
    // The range test must come before the cast, which is undefined for a double outside the float
    // range: 1e39 is refused, while 1e-50 passes and becomes 0.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
  }
  void Float(const char* key, float& out) const {
    if (const Json* v = Find(key); v && !ToFloat(*v, out)) Fail(key, "a 32-bit float");
  }
  void Vector(const char* key, engine::Vector3& out) const {
    const Json* v = Find(key);
    if (!v) return;
    if (!v->IsObject()) Fail(key, "an object with \"x\", \"y\", \"z\"");
    // The child Reader adds this key to the path of an error, as in "trackInfoList[2].start.y". A
    // missing component keeps the value `out` already had.
    const Reader inner(*v, *this, key);
    inner.Float("x", out.x);
    inner.Float("y", out.y);
    inner.Float("z", out.z);
  }
  const Json* Array(const char* key) const {
    const Json* v = Find(key);
    if (v && !v->IsArray()) Fail(key, "an array");
    return v;
  }
  // Calls read(element reader) for each object of the array at `key`.
  template <class F>
  void Each(const char* key, F&& read) const {
    const Json* list = Array(key);
    if (!list) return;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
      // Checked element by element, so the ones before a bad entry have been read when this
      // throws. A null entry fails too.
      if (!(*list)[i].IsObject()) FailElement(key, i, "an object");
      // The element Reader is a temporary that lives just for this call, so `read` must not keep
      // it. The list size goes along so that the callback can reserve.
      read(Reader((*list)[i], *this, key, static_cast<long>(i)), list->Size());
    }
  }

 private:
  // Where and Path call each other up the parent chain until the root, which gives an empty
  // string. For "endTime" in clip 1 of track 2 the result is
  // "trackInfoList[2].trackClipStructs[1].endTime".
  std::string Where() const {
    if (!parent_) return "";
    std::string w = parent_->Path(key_);
    if (index_ >= 0) w.append("[").append(std::to_string(index_)).append("]");
    return w;
  }
  std::string Path(const char* key) const {
    const std::string w = Where();
    return w.empty() ? key : w + "." + key;
  }

  const Json& obj_;
  std::string_view effect_;
  const Reader* parent_ = nullptr;
  const char* key_ = nullptr;
  long index_ = -1;
};

TrackClipStruct ReadClip(const Reader& r) {
  TrackClipStruct c;
  r.Text("clipName", c.clipName);
  r.Float("endTime", c.endTime);
  r.Vector("dest", c.dest);
  return c;
}

TrackInfoStruct ReadTrack(const Reader& r) {
  TrackInfoStruct t;
  r.Text("trackName", t.trackName);
  r.Text("gameObjectName", t.gameObjectName);
  r.Text("fuiUrl", t.fuiUrl);
  r.Text("particleName", t.particleName);
  // Only the shape is checked; nothing of the curve is stored.
  if (const Json* curve = r.Find("animationCurve"); curve && !curve->IsObject()) r.Fail("animationCurve", "an object");
  int32_t type = 0;
  r.Int32("timelineTrackType", type);
  // Tested before the cast so that the enum holds only listed values: 16 and -1 throw, and an
  // absent key leaves 0, activation.
  if (type < 0 || type >= kTimelineTrackTypeCount) r.Fail("timelineTrackType", "a track type (0 to 15)");
  t.timelineTrackType = static_cast<TimelineTrackType>(type);
  r.Vector("start", t.start);
  r.Each("trackClipStructs", [&](const Reader& clip, size_t count) {
    // The first element allocates room for the whole list; later calls pass the same count and
    // change nothing.
    t.trackClipStructs.reserve(count);
    t.trackClipStructs.push_back(ReadClip(clip));
  });
  return t;
}

}  // namespace

EffectStruct ParseEffectStruct(std::string_view text, std::string_view effectName) {
  rapidjson::Document doc;
  std::string error;
  if (!engine::ParseJson(doc, text, &error))
    throw EffectDescriptionError("effect \"" + std::string(effectName) + "\": description is not JSON: " + error);
  if (!doc.IsObject()) throw EffectDescriptionError("effect \"" + std::string(effectName) + "\": description is not a JSON object");
  // Values read through `r` are copied into `e`, so the result stays valid after `doc` is
  // destroyed.
  const Reader r(doc, effectName);
  EffectStruct e;
  r.Text("pkgPath", e.pkgPath);
  r.Text("pkgName", e.pkgName);
  r.Text("pkgItemName", e.pkgItemName);
  r.Text("gameObjectName", e.gameObjectName);
  r.Text("timelineName", e.timelineName);
  r.Int32("mode", e.mode);
  r.Each("trackInfoList", [&](const Reader& track, size_t count) {
    e.trackInfoList.reserve(count);
    e.trackInfoList.push_back(ReadTrack(track));
  });
  return e;
}

std::string EffectNamePrefix(std::string_view name) {
  const size_t u = name.find('_');
  // Only a missing underscore throws; "_fire" passes and gives an empty prefix.
  if (u == std::string_view::npos)
    throw std::invalid_argument("effect name \"" + std::string(name) + "\" has no \"_\": its prefix names its folder");
  return std::string(name.substr(0, u));
}

std::string EffectDescriptionAddress(std::string_view effectName) {
  // Handled first because EffectNamePrefix throws on an empty name. Otherwise "fire_ball" gives
  // "ZE/EffectJson/fire/fire_ball.json".
  if (effectName.empty()) return ".json";
  return std::string(effectRootPath) + EffectNamePrefix(effectName) + "/" + std::string(effectName) + ".json";
}

// Unlike the other address helpers this does not throw: "intro" and "_intro" give an empty string,
// "hero_win_2" gives "ZE/TimeLine/hero/".
std::string TimelineFolder(std::string_view timelineName) {
  const size_t u = timelineName.find('_');
  if (u == std::string_view::npos || u == 0) return "";
  return std::string(timeLinePath) + std::string(timelineName.substr(0, u)) + "/";
}

// An empty name throws here, as it has no underscore.
std::string EffectTemplateAddress(std::string_view templateName) {
  return std::string(effectTemplatePath) + EffectNamePrefix(templateName) + "/" + std::string(templateName) + ".prefab";
}

}  // namespace ZEffect
