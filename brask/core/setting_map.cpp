#include "brask/core/setting_map.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "brask/core/text_codec.h"
#include "engine/core/json_reader.h"

namespace Wexa::Brask {

const SettingMap::Value* SettingMap::Find(const std::string& key) const {
  auto it = index_.find(key);
  // Points into entries_, so adding or removing a key later can leave the pointer dangling.
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void SettingMap::Set(const std::string& key, Value value) {
  // The stored position is the current size, the slot a new entry is about to take.
  auto [it, added] = index_.try_emplace(key, entries_.size());
  if (added) entries_.emplace_back(key, std::move(value));
  else entries_[it->second].second = std::move(value);
}

bool SettingMap::Remove(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return false;
  size_t at = it->second;
  index_.erase(it);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  // Later entries moved down one: after removing position 1 of 3, index 2 becomes 1.
  for (auto& [k, i] : index_)
    if (i > at) --i;
  return true;
}

void SettingMap::Clear() {
  entries_.clear();
  index_.clear();
}

void SettingMap::MergeFrom(const SettingMap& other) {
  for (auto& [k, v] : other.entries_) Set(k, v);
}

namespace {
// Bytes that are not UTF-8 are written as lone low surrogates U+DC80 to U+DCFF, one a byte:
// valid text never gives one, and the JSON reader still reads the file.
constexpr uint16_t kRawByteBase = 0xDC00;

void AppendUnit(std::string& out, uint16_t u) {
  static const char* digits = "0123456789abcdef";
  switch (u) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case 8: out += "\\b"; return;
    case 9: out += "\\t"; return;
    case 10: out += "\\n"; return;
    case 12: out += "\\f"; return;
    case 13: out += "\\r"; return;
    default: break;
  }
  if (u >= 32 && u <= 126) {
    out += static_cast<char>(u);
  } else {
    out += "\\u";
    out += digits[(u >> 12) & 15];
    out += digits[(u >> 8) & 15];
    out += digits[(u >> 4) & 15];
    out += digits[u & 15];
  }
}

// The parser gives a lone surrogate U+DC80 to U+DCFF as its three-byte form: back to the byte.
void RestoreRawBytes(std::string& s) {
  if (s.find('\xED') == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    if (b(i) == 0xED && i + 2 < s.size() && (b(i + 1) == 0xB2 || b(i + 1) == 0xB3) && (b(i + 2) & 0xC0) == 0x80) {
      const uint32_t cp = 0xD000u | (uint32_t(b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
      out += static_cast<char>(cp - kRawByteBase);
      i += 2;
    } else {
      out += s[i];
    }
  }
  s = std::move(out);
}
}  // namespace

void AppendSettingsJsonString(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = i;
    uint32_t cp = NextCodePoint(text, i);
    if (cp == 0xFFFD && text.substr(at, 3) != "\xEF\xBF\xBD") {
      for (size_t k = at; k < i; ++k) AppendUnit(out, kRawByteBase + static_cast<unsigned char>(text[k]));
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      AppendUnit(out, static_cast<uint16_t>(0xD800 + (cp >> 10)));
      AppendUnit(out, static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      AppendUnit(out, static_cast<uint16_t>(cp));
    }
  }
  out += '"';
}

std::string WriteSettingsJson(const SettingMap& map) {
  size_t guess = 2;
  for (auto& [k, v] : map.entries()) guess += k.size() + (v ? v->size() : 0) + 8;
  std::string out;
  out.reserve(guess + guess / 4);
  out += '{';
  bool first = true;
  for (auto& [k, v] : map.entries()) {
    // Skipped before first is cleared, so a leading none entry leaves no stray separator.
    if (!v) continue;
    if (!first) out += ", ";
    first = false;
    AppendSettingsJsonString(out, k);
    out += ':';
    AppendSettingsJsonString(out, *v);
  }
  out += '}';
  return out;
}

std::optional<SettingMap> ParseSettingsJson(std::string_view text) {
  rapidjson::Document doc;
  if (!engine::ParseJson(doc, text) || !doc.IsObject()) return std::nullopt;
  SettingMap map;
  for (auto& m : doc.GetObject()) {
    std::string key(m.name.GetString(), m.name.GetStringLength());
    RestoreRawBytes(key);
    const rapidjson::Value& v = m.value;
    if (v.IsString()) {
      std::string value(v.GetString(), v.GetStringLength());
      RestoreRawBytes(value);
      map.Set(key, std::move(value));
    } else if (v.IsNull()) {
      map.Set(key, std::nullopt);
    } else {
      // Files written here hold only texts; anything else keeps its JSON spelling.
      rapidjson::StringBuffer buf;
      rapidjson::Writer<rapidjson::StringBuffer> w(buf);
      v.Accept(w);
      map.Set(key, std::string(buf.GetString(), buf.GetSize()));
    }
  }
  return map;
}

}  // namespace Wexa::Brask
