#include "brask/assets/md5_list.h"

#include "brask/assets/transfer_file.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace Wexa::Brask {

namespace {

using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

// The keys of the map entries (field 1) in wire order, first occurrence only. The bytes have
// parsed already, so a short read only ends the walk.
void KeysInWireOrder(std::string_view bytes, std::vector<std::string>& order) {
  CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  in.SetRecursionLimit(4);
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> keys;
  while (uint32_t tag = in.ReadTag()) {
    if (tag != WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED)) {
      if (!WireFormatLite::SkipField(&in, tag)) return;
      continue;
    }
    uint32_t length = 0;
    if (!in.ReadVarint32(&length)) return;
    // Confines the inner loop to this entry: ReadTag answers 0 at the limit, which ends the loop
    // there and not at the end of the list.
    const auto limit = in.PushLimit(static_cast<int>(length));
    std::string key;
    while (uint32_t inner = in.ReadTag()) {
      if (inner == WireFormatLite::MakeTag(1, WireFormatLite::WIRETYPE_LENGTH_DELIMITED)) {
        // A key field repeated inside one entry overwrites the earlier one, as protobuf's own
        // parse does.
        if (!WireFormatLite::ReadString(&in, &key)) return;
      } else if (!WireFormatLite::SkipField(&in, inner)) {
        return;
      }
    }
    in.PopLimit(limit);
    keys.push_back(std::move(key));
  }
  // Filled only after the complete walk, so an early return above leaves the order empty and not
  // partial.
  order.reserve(keys.size());
  std::unordered_set<std::string> taken;
  for (auto& k : keys)
    if (taken.insert(k).second) order.push_back(std::move(k));
}

}  // namespace

bool IsIntegrityListKey(std::string_view key, std::string* error) {
  auto refuse = [&](const char* why) {
    if (error) *error = "refused key \"" + PrintableKey(key.substr(0, 200)) + "\": " + why;
    return false;
  };
  if (key.substr(0, 3) != "aa/") return refuse("not under aa/");
  if (key.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return refuse("bad character");
  size_t start = 0;
  while (start <= key.size()) {
    const size_t end = std::min(key.find('/', start), key.size());
    const std::string_view part = key.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return refuse("bad path segment");
    start = end + 1;
  }
  return true;
}

bool ParseIntegrityList(std::string_view bytes, MD5Message& out, std::vector<std::string>* order, std::string* error) {
  out.Clear();
  // The size is checked first because protobuf takes it as an int.
  if (bytes.size() > static_cast<size_t>(INT32_MAX) || !out.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    if (error) *error = "md5 list does not parse";
    return false;
  }
  // On a refusal, out keeps the parsed entries and order is left untouched, so callers must go by
  // the return value.
  for (const auto& [key, value] : out.md5())
    if (!IsIntegrityListKey(key, error)) return false;
  if (order) {
    order->clear();
    KeysInWireOrder(bytes, *order);
  }
  return true;
}

}  // namespace Wexa::Brask
