/*
 * Keeps usage statistics for assets and bundles, plus samples of script update time and frame
 * rate, and turns them into a text that can be read back. Call, load and unload events update a
 * record found by key, while Update, meant to run once a frame, fills two maps keyed by a time
 * rounded to whole seconds. GetJson joins six parts with gapString: asset records, bundle records,
 * the two sample sets, and the start and end stamps. ReadFromJson splits and checks them in that
 * same order and replaces the current data only when all six are good, so writer and reader must
 * change together.
 */
#include "brask/log/res_statistics_manager.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "engine/core/time.h"

namespace Wexa::Brask {

namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// The record's fields in their written order: the counts, the key, the four lists, the three time
// stamps, the live time.
template <class T>
struct Field {
  const char* name;
  // A member pointer lets one table drive both WriteRecords and ReadRecords, so the written and
  // the expected names cannot drift apart.
  T AssetStatistics::*member;
};
// Row order sets the order in the export only; reading looks fields up by name. A new row here or
// in the tables below makes older exports fail to import, since a missing field is an error.
constexpr Field<int32_t> kCounts[] = {{"callTimes", &AssetStatistics::callTimes},
                                      {"loadTimes", &AssetStatistics::loadTimes},
                                      {"unloadTimes", &AssetStatistics::unloadTimes},
                                      {"avgLoadTime", &AssetStatistics::avgLoadTime}};
constexpr Field<std::vector<int64_t>> kLists[] = {{"callTimeStampList", &AssetStatistics::callTimeStampList},
                                                  {"loadTimeStampList", &AssetStatistics::loadTimeStampList},
                                                  {"loadFinishTimeStampList", &AssetStatistics::loadFinishTimeStampList},
                                                  {"unloadTimeStampList", &AssetStatistics::unloadTimeStampList}};
constexpr Field<int64_t> kStamps[] = {{"firstCallTimeStamp", &AssetStatistics::firstCallTimeStamp},
                                      {"lastLoadTimeStamp", &AssetStatistics::lastLoadTimeStamp},
                                      {"lastUnloadTimeStamp", &AssetStatistics::lastUnloadTimeStamp}};

void WriteList(Writer& w, const char* name, const std::vector<int64_t>& list) {
  w.Key(name);
  w.StartArray();
  for (int64_t v : list) w.Int64(v);
  w.EndArray();
}

// The map's own key is not written; the reader rebuilds it from assetKey. An empty map still gives
// an object with an empty "target" array, which the reader accepts.
void WriteRecords(Writer& w, const InsertionOrderedMap<AssetStatistics>& records) {
  w.StartObject();
  w.Key("target");
  w.StartArray();
  for (auto& [key, s] : records) {
    w.StartObject();
    for (auto& f : kCounts) w.Key(f.name), w.Int(s.*f.member);
    w.Key("assetKey"), w.String(s.assetKey.data(), static_cast<rapidjson::SizeType>(s.assetKey.size()));
    for (auto& f : kLists) WriteList(w, f.name, s.*f.member);
    for (auto& f : kStamps) w.Key(f.name), w.Int64(s.*f.member);
    w.Key("avgLiveTime"), w.Double(s.avgLiveTime);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

template <class M>
void WriteSamples(Writer& w, const M& samples) {
  w.StartObject();
  w.Key("target");
  w.StartArray();
  for (auto& [stamp, value] : samples) {
    w.StartObject();
    w.Key("timeStamp"), w.Int64(stamp);
    // Values pass through float, as the reader expects, so whole numbers above 16777216 can lose
    // their last digits: 16777217 is written as 16777216.
    w.Key("value"), w.Double(static_cast<double>(static_cast<float>(value)));
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

template <class F>
std::string Written(F&& write) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  write(w);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Reading an export: every error names what is wrong and nothing is kept.
struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reference points into the parsed document and is valid only as long as that document lives.
const rapidjson::Value& Member(const rapidjson::Value& obj, const char* name, const std::string& where) {
  auto it = obj.FindMember(name);
  if (it == obj.MemberEnd()) throw ImportError(where + ": no \"" + name + "\"");
  return it->value;
}

int64_t Int64Of(const rapidjson::Value& v, const std::string& where) {
  // The test goes by how the number was parsed: 5 passes, but 5.0 is held as a double and is
  // refused, as is a quoted "5".
  if (!v.IsInt64()) throw ImportError(where + " is not a whole number");
  return v.GetInt64();
}

int32_t Int32Of(const rapidjson::Value& v, const std::string& where) {
  if (!v.IsInt()) throw ImportError(where + " is not a 32-bit whole number");
  return v.GetInt();
}

std::vector<int64_t> ListOf(const rapidjson::Value& v, const std::string& where) {
  if (!v.IsArray()) throw ImportError(where + " is not an array");
  std::vector<int64_t> out;
  out.reserve(v.Size());
  for (auto& e : v.GetArray()) out.push_back(Int64Of(e, where + " entry"));
  return out;
}

// The caller supplies the document because the returned array lives inside it; a local one here
// would leave the reference dangling.
const rapidjson::Value& TargetOf(rapidjson::Document& doc, std::string_view text, const std::string& where) {
  std::string error;
  if (!engine::ParseJson(doc, text, &error)) throw ImportError(where + ": " + error);
  if (!doc.IsObject()) throw ImportError(where + " is not an object");
  const rapidjson::Value& target = Member(doc, "target", where);
  if (!target.IsArray()) throw ImportError(where + ": \"target\" is not an array");
  return target;
}

InsertionOrderedMap<AssetStatistics> ReadRecords(std::string_view text, const std::string& where) {
  rapidjson::Document doc;
  const rapidjson::Value& target = TargetOf(doc, text, where);
  InsertionOrderedMap<AssetStatistics> out;
  for (auto& r : target.GetArray()) {
    // Each record read adds one entry or throws, so the map's size is also the index of the
    // current record, counted from 0.
    const std::string at = where + " record " + std::to_string(out.size());
    if (!r.IsObject()) throw ImportError(at + " is not an object");
    AssetStatistics s;
    for (auto& f : kCounts) s.*f.member = Int32Of(Member(r, f.name, at), at + " " + f.name);
    const rapidjson::Value& key = Member(r, "assetKey", at);
    if (!key.IsString()) throw ImportError(at + " assetKey is not a text");
    s.assetKey.assign(key.GetString(), key.GetStringLength());
    for (auto& f : kLists) s.*f.member = ListOf(Member(r, f.name, at), at + " " + f.name);
    for (auto& f : kStamps) s.*f.member = Int64Of(Member(r, f.name, at), at + " " + f.name);
    const rapidjson::Value& live = Member(r, "avgLiveTime", at);
    if (!live.IsNumber()) throw ImportError(at + " avgLiveTime is not a number");
    s.avgLiveTime = live.GetDouble();
    // Refused here because the assignment below would silently overwrite the earlier record.
    if (out.Find(s.assetKey)) throw ImportError(at + ": \"" + s.assetKey + "\" appears twice");
    // Copied first, so that the lookup does not depend on a record that is being moved from.
    const std::string k = s.assetKey;
    out[k] = std::move(s);
  }
  return out;
}

// Samples, each value as the map holds it (whole milliseconds or frames per second).
template <class V>
std::map<int64_t, V> ReadSamples(std::string_view text, const std::string& where) {
  rapidjson::Document doc;
  const rapidjson::Value& target = TargetOf(doc, text, where);
  std::map<int64_t, V> out;
  for (auto& e : target.GetArray()) {
    const std::string at = where + " sample " + std::to_string(out.size());
    if (!e.IsObject()) throw ImportError(at + " is not an object");
    const int64_t stamp = Int64Of(Member(e, "timeStamp", at), at + " timeStamp");
    const rapidjson::Value& value = Member(e, "value", at);
    if (!value.IsNumber()) throw ImportError(at + " value is not a number");
    const float f = static_cast<float>(value.GetDouble());
    // Checked after narrowing: 1e39 is a valid double but becomes infinity as a float.
    if (!std::isfinite(f)) throw ImportError(at + " value is out of range");
    V v;
    if constexpr (std::is_integral_v<V>) {
      // 2147483520 is the largest float below 2^31; the next one, 2147483648, would overflow the
      // 32-bit cast. A value such as 1.5 is refused, not rounded.
      if (std::trunc(f) != f || std::fabs(f) > 2147483520.0f) throw ImportError(at + " value is not whole milliseconds");
      v = static_cast<V>(f);
    } else {
      v = f;
    }
    if (!out.emplace(stamp, v).second) throw ImportError(at + ": time stamp " + std::to_string(stamp) + " appears twice");
  }
  return out;
}

int64_t StampOf(std::string_view text, const std::string& where) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up: -12 is accepted, while "12 ", "+12" and an empty part are
  // errors.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) throw ImportError(where + " is not a whole number");
  return v;
}

}  // namespace

int64_t ResStatisticsManager::GetTimeStamp() const {
  // A clock set by the owner replaces the system time for all stamps; it must answer in
  // milliseconds to match the fallback.
  if (clock) return clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Rounds to the nearest second, halves going to the even one: 1500 gives 2000, 2500 also gives
// 2000, and 2501 gives 3000.
int64_t ResStatisticsManager::GetSecondTimeStamp() const {
  const int64_t ms = GetTimeStamp();
  int64_t seconds = ms / 1000;
  int64_t rest = ms % 1000;
  // Division truncates toward zero, so negative times are shifted first: -300 becomes second -1
  // with 700 left, which then rounds to 0.
  if (rest < 0) rest += 1000, --seconds;
  if (rest > 500 || (rest == 500 && seconds % 2 != 0)) ++seconds;
  return seconds * 1000;
}

void ResStatisticsManager::CallAsset(const std::string& assetKey) {
  const int64_t t = GetTimeStamp();
  AssetStatistics& s = GetAssetStatistics(assetKey);
  if (s.callTimes == 0) s.firstCallTimeStamp = t;
  s.callTimes++;
  s.callTimeStampList.push_back(t);
  // The first asset call after a Clear starts the recording period; loads and unloads do not set
  // it.
  if (_startTimeStamp == 0) _startTimeStamp = t;
}

void ResStatisticsManager::RecordLoad(AssetStatistics& s) {
  const int64_t t = GetTimeStamp();
  // RecordUnload measures the live time from this stamp, so it counts from the latest load, not
  // the first.
  s.lastLoadTimeStamp = t;
  s.loadTimes++;
  s.loadTimeStampList.push_back(t);
}

void ResStatisticsManager::RecordUnload(AssetStatistics& s) {
  const int64_t t = GetTimeStamp();
  s.lastUnloadTimeStamp = t;
  s.unloadTimes++;
  s.unloadTimeStampList.push_back(t);
  // Each later unload takes half of the old average and half of the new value, so recent ones
  // weigh more: 1000, then 2000, then 500 give 1000, 1500 and 1000.
  const double live = static_cast<double>(t - s.lastLoadTimeStamp);
  // The first unload sets the average: halving it with a start of 0 would halve every average.
  s.avgLiveTime = s.unloadTimeStampList.size() == 1 ? live : (s.avgLiveTime + live) * 0.5;
}

void ResStatisticsManager::LoadAsset(const std::string& assetKey) { RecordLoad(GetAssetStatistics(assetKey)); }

void ResStatisticsManager::LoadFinishAsset(const std::string& assetKey) {
  AssetStatistics& s = GetAssetStatistics(assetKey);
  s.loadFinishTimeStampList.push_back(GetTimeStamp());
  const size_t i = s.loadFinishTimeStampList.size() - 1;
  // The nth finish is paired with the nth load by position. A finish with no load at its position
  // keeps its stamp but leaves the average alone.
  if (i >= s.loadTimeStampList.size()) return;
  // Loads at 100 and 400 that finish at 150 and 500 give 50 and 100, so the average goes from 50
  // to 75. The sum is formed in 64 bits so that it cannot overflow.
  const auto d = static_cast<int32_t>(s.loadFinishTimeStampList[i] - s.loadTimeStampList[i]);
  // The first sample sets the average, even when an earlier average happened to be 0.
  s.avgLoadTime = i == 0 ? d : static_cast<int32_t>((static_cast<int64_t>(s.avgLoadTime) + d) / 2);
}

void ResStatisticsManager::UnloadAsset(const std::string& assetKey) { RecordUnload(GetAssetStatistics(assetKey)); }

// Reduces a path to a name without its last part: ui/main_ab12.bundle becomes main_ab12, then
// main. Bundles that differ only in that last part therefore share one record.
std::string ResStatisticsManager::BundleName(const std::string& path) {
  // Bundle paths come with either separator, whatever the platform.
  std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  static constexpr std::string_view kExt = ".bundle";
  for (size_t at; (at = name.find(kExt)) != std::string::npos;) name.erase(at, kExt.size());
  const size_t last = name.rfind('_');
  if (last == std::string::npos) return name;
  const std::string tail = name.substr(last);  // "_" and the last part
  // Removes each occurrence of the tail, not just the final one: a_1_b_1 has the tail _1 and
  // becomes a_b.
  for (size_t at; (at = name.find(tail)) != std::string::npos;) name.erase(at, tail.size());
  return name;
}

void ResStatisticsManager::ABLoaded(int32_t type, const std::string& path) {
  AssetStatistics& s = GetABStatistics(BundleName(path));
  // Type 0 counts as a load and 1 as an unload; other values record neither.
  if (type == 0) RecordLoad(s);
  else if (type == 1) RecordUnload(s);
}

void ResStatisticsManager::Update() {
  const int64_t key = GetSecondTimeStamp();
  if (_behaviourUpdateRecorder) {
    // An empty answer leaves the map untouched, so that second gets no sample unless another frame
    // supplies one.
    if (std::optional<int64_t> e = _behaviourUpdateRecorder()) {
      // Frames within one second add up. Indexing creates the entry even when nothing is added:
      // 2500000 adds 2, while 9000 leaves a new entry at 0.
      int32_t& entry = _lupDict[key];
      if (*e > 10000) entry += static_cast<int32_t>(*e / 1000000);
    }
  }
  frameCount++;
  const float now = engine::Time::realtimeSinceStartup();
  // The first frame only opens the measuring window, since 0 marks it as not yet started.
  if (lastUpdateShowTime == 0) lastUpdateShowTime = now;
  const float elapsed = now - lastUpdateShowTime;
  // The second test prevents a division by zero when the interval is set to 0 and two frames read
  // the same time.
  if (elapsed >= updateShowDeltaTime && elapsed > 0) {
    // 30 frames in half a second give 60. When two windows fall into the same rounded second,
    // their rates are averaged: 60 and then 40 are kept as 50.
    const float fps = static_cast<float>(frameCount) / elapsed;
    frameCount = 0;
    lastUpdateShowTime = now;
    auto [it, added] = _fpsDict.try_emplace(key, fps);
    if (!added) it->second = (fps + it->second) * 0.5f;
  }
  _curTimestamp = key;
}

std::string ResStatisticsManager::GetJson() {
  // The first export fixes the end of the recording. Later ones repeat that stamp until Clear
  // resets it or an import replaces it, even if events were recorded in between.
  if (_endTimeStamp == 0) _endTimeStamp = GetTimeStamp();
  const std::string gap = gapString;
  return Written([&](Writer& w) { WriteRecords(w, _assetStatisticsDict); }) + gap +
         Written([&](Writer& w) { WriteRecords(w, _abStatisticsDict); }) + gap +
         Written([&](Writer& w) { WriteSamples(w, _lupDict); }) + gap +
         Written([&](Writer& w) { WriteSamples(w, _fpsDict); }) + gap + std::to_string(_startTimeStamp) + gap +
         std::to_string(_endTimeStamp);
}

void ResStatisticsManager::CopyJson() { engine::GUIUtility::set_systemCopyBuffer(GetJson()); }

bool ResStatisticsManager::ReadFromJson(const std::string& json, std::string* error) {
  try {
    // The views point into the json argument and are used only within this call, so the parts are
    // not copied.
    std::vector<std::string_view> parts;
    const std::string_view gap = gapString;
    std::string_view rest = json;
    for (size_t at; (at = rest.find(gap)) != std::string_view::npos;) {
      parts.push_back(rest.substr(0, at));
      rest.remove_prefix(at + gap.size());
    }
    // The text after the last gap is the final part, so six parts mean exactly five gaps.
    parts.push_back(rest);
    if (parts.size() != 6) throw ImportError("an export has 6 parts, this text has " + std::to_string(parts.size()));
    // Everything is read before anything is replaced.
    auto assets = ReadRecords(parts[0], "asset records");
    auto bundles = ReadRecords(parts[1], "bundle records");
    auto lup = ReadSamples<int32_t>(parts[2], "script update samples");
    auto fps = ReadSamples<float>(parts[3], "frame rate samples");
    const int64_t start = StampOf(parts[4], "the start time stamp");
    const int64_t end = StampOf(parts[5], "the end time stamp");
    // Nothing after this point raises an ImportError, so a rejected text leaves the current
    // statistics as they were.
    Clear();
    _assetStatisticsDict = std::move(assets);
    _abStatisticsDict = std::move(bundles);
    _lupDict = std::move(lup);
    _fpsDict = std::move(fps);
    _startTimeStamp = start;
    _endTimeStamp = end;
    return true;
  } catch (const ImportError& e) {
    engine::Debug::LogError(std::string("ResStatisticsManager.ReadFromJson: ") + e.what());
    // The caller's text is optional and is written only on failure; after a success it keeps what
    // it held before.
    if (error) *error = e.what();
    return false;
  }
}

// Zeroing the stamps lets CallAsset and GetJson set them anew. The frame count and the open
// measuring window are not reset, so the next frame rate may cover frames from before the Clear.
void ResStatisticsManager::Clear() {
  _assetStatisticsDict.clear();
  _abStatisticsDict.clear();
  _fpsDict.clear();
  _lupDict.clear();
  _startTimeStamp = 0;
  _endTimeStamp = 0;
}

}  // namespace Wexa::Brask
