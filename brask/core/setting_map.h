#pragma once
// A settings map: text keys to text values (or none), kept in the order keys were added,
// and its JSON text, byte for byte as the settings files hold it.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Wexa::Brask {

class SettingMap {
 public:
  using Value = std::optional<std::string>;
  using Entry = std::pair<std::string, Value>;

  // nullptr when the key is absent.
  const Value* Find(const std::string& key) const;
  // Sets the value; a new key goes to the end.
  void Set(const std::string& key, Value value);
  bool Remove(const std::string& key);
  void Clear();
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // Every entry of `other` set over this map (values of `other` win).
  void MergeFrom(const SettingMap& other);

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// {"k":"v", "k2":"v2"}: entries in map order joined by ", ", strings escaped per UTF-16 code
// unit; a byte that is not part of valid UTF-8 is kept as the lone surrogate "\udc80" to
// "\udcff", so every key and value reads back byte for byte. Entries whose value is none are
// left out (JSON text has no form for them).
std::string WriteSettingsJson(const SettingMap& map);

// The JSON string form used by the settings files, quotes included.
void AppendSettingsJsonString(std::string& out, std::string_view text);

// The entries of a JSON object (values as text); nullopt when the text is not a JSON object.
// JSON escapes are decoded by the parser, surrogate pairs included.
std::optional<SettingMap> ParseSettingsJson(std::string_view text);

}  // namespace Wexa::Brask
