#include "brask/effects/effect_struct.h"

#include <cmath>
#include <limits>

#include "engine/core/json_reader.h"

namespace ZEffect {

namespace {

using Json = rapidjson::Value;

// Reads the keys of one JSON object, each checked for its type; `where` names the object in
// errors ("trackInfoList[2]").
class Reader {
 public:
  Reader(const Json& obj, std::string_view effect, std::string where) : obj_(obj), effect_(effect), where_(std::move(where)) {}

  // The member, or nullptr when absent or null.
  const Json* Find(const char* key) const {
    auto it = obj_.FindMember(key);
    return it == obj_.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
  }
  [[noreturn]] void Fail(const char* key, const char* expected) const {
    throw EffectDescriptionError("effect \"" + std::string(effect_) + "\": description key \"" + Path(key) +
                                 "\" is not " + expected);
  }
  std::string Path(const char* key) const { return where_.empty() ? key : where_ + "." + key; }

  void Text(const char* key, std::string& out) const {
    if (const Json* v = Find(key)) {
      if (!v->IsString()) Fail(key, "text");
      out.assign(v->GetString(), v->GetStringLength());
    }
  }
  void Int32(const char* key, int32_t& out) const {
    if (const Json* v = Find(key)) {
      if (!v->IsInt()) Fail(key, "a 32-bit integer");
      out = v->GetInt();
    }
  }
  static bool ToFloat(const Json& v, float& out) {
    if (!v.IsNumber()) return false;
    const double d = v.GetDouble();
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
    Reader inner(*v, effect_, Path(key));
    inner.Float("x", out.x);
    inner.Float("y", out.y);
    inner.Float("z", out.z);
  }
  const Json* Array(const char* key) const {
    const Json* v = Find(key);
    if (v && !v->IsArray()) Fail(key, "an array");
    return v;
  }
  std::string Element(const char* key, size_t i) const { return Path(key) + "[" + std::to_string(i) + "]"; }
  [[noreturn]] void FailElement(const std::string& where, const char* expected) const {
    throw EffectDescriptionError("effect \"" + std::string(effect_) + "\": description entry \"" + where + "\" is not " +
                                 expected);
  }
  std::string_view effect() const { return effect_; }

 private:
  const Json& obj_;
  std::string_view effect_;
  std::string where_;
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
  if (const Json* curve = r.Find("animationCurve"); curve && !curve->IsObject()) r.Fail("animationCurve", "an object");
  int32_t type = 0;
  r.Int32("timelineTrackType", type);
  if (type < 0 || type >= kTimelineTrackTypeCount) r.Fail("timelineTrackType", "a track type (0 to 15)");
  t.timelineTrackType = static_cast<TimelineTrackType>(type);
  r.Vector("start", t.start);
  if (const Json* clips = r.Array("trackClipStructs")) {
    t.trackClipStructs.reserve(clips->Size());
    for (rapidjson::SizeType i = 0; i < clips->Size(); ++i) {
      const std::string where = r.Element("trackClipStructs", i);
      if (!(*clips)[i].IsObject()) r.FailElement(where, "an object");
      t.trackClipStructs.push_back(ReadClip(Reader((*clips)[i], r.effect(), where)));
    }
  }
  return t;
}

}  // namespace

EffectStruct ParseEffectStruct(std::string_view text, std::string_view effectName) {
  rapidjson::Document doc;
  std::string error;
  if (!engine::ParseJson(doc, text, &error))
    throw EffectDescriptionError("effect \"" + std::string(effectName) + "\": description is not JSON: " + error);
  if (!doc.IsObject()) throw EffectDescriptionError("effect \"" + std::string(effectName) + "\": description is not a JSON object");
  const Reader r(doc, effectName, "");
  EffectStruct e;
  r.Text("pkgPath", e.pkgPath);
  r.Text("pkgName", e.pkgName);
  r.Text("pkgItemName", e.pkgItemName);
  r.Text("gameObjectName", e.gameObjectName);
  r.Text("timelineName", e.timelineName);
  r.Int32("mode", e.mode);
  if (const Json* tracks = r.Array("trackInfoList")) {
    e.trackInfoList.reserve(tracks->Size());
    for (rapidjson::SizeType i = 0; i < tracks->Size(); ++i) {
      const std::string where = r.Element("trackInfoList", i);
      if (!(*tracks)[i].IsObject()) r.FailElement(where, "an object");
      e.trackInfoList.push_back(ReadTrack(Reader((*tracks)[i], effectName, where)));
    }
  }
  return e;
}

std::string EffectNamePrefix(std::string_view name) {
  const size_t u = name.find('_');
  if (u == std::string_view::npos)
    throw std::invalid_argument("effect name \"" + std::string(name) + "\" has no \"_\": its prefix names its folder");
  return std::string(name.substr(0, u));
}

std::string EffectDescriptionAddress(std::string_view effectName) {
  if (effectName.empty()) return ".json";
  return std::string(effectRootPath) + EffectNamePrefix(effectName) + "/" + std::string(effectName) + ".json";
}

std::string TimelineFolder(std::string_view timelineName) {
  const size_t u = timelineName.find('_');
  if (u == std::string_view::npos || u == 0) return "";
  return std::string(timeLinePath) + std::string(timelineName.substr(0, u)) + "/";
}

std::string EffectTemplateAddress(std::string_view templateName) {
  return std::string(effectTemplatePath) + EffectNamePrefix(templateName) + "/" + std::string(templateName) + ".prefab";
}

}  // namespace ZEffect
