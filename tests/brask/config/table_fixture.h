/*
 * Serializes a plain description of a table into a finished FlatBuffers buffer and returns it as a
 * string. Vectors and strings are written first and the root table last, because FlatBuffers does
 * not allow one object to be built inside another. The two word helpers then let a test inspect or
 * overwrite four bytes of the result.
 */
#pragma once
// Builds configuration table buffers for tests through the cfg builders, field by field; a
// field left unset is absent from the buffer.
#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brask/config/config_info.h"

namespace cfg_test {

using Rows = std::vector<std::vector<uint32_t>>;

// Unset and empty are different inputs: an unset field passes a null offset to the table, while an
// empty list still writes a vector of length zero.
struct TableFields {
  std::optional<Rows> data;
  std::optional<Rows> sonTable;
  std::optional<std::vector<uint64_t>> indexToId;
  std::optional<std::vector<std::string>> indexToKey;
  std::optional<std::vector<uint64_t>> indexToKeyInt;
  std::optional<std::vector<uint64_t>> bint;
  std::optional<std::vector<std::string>> strings;
  std::optional<std::vector<uint64_t>> maxKey;
  std::optional<std::vector<uint8_t>> dataType;
  std::optional<std::vector<uint8_t>> sonTableType;
};

// Writes each row's cells, then the row's table, and collects the offsets before the outer vector
// is started. The flag chooses which of the two row fields the vector is built for.
inline cfg::VectorOffset RowVector(flatbuffers::FlatBufferBuilder& b, const std::optional<Rows>& rows, bool sonTable) {
  if (!rows) return {};
  std::vector<cfg::ConfigInfo::RowOffset> offsets;
  for (const auto& cells : *rows)
    offsets.push_back(cfg::BaseData::CreateBaseData(b, cfg::BaseData::CreateDataVector(b, cells)));
  return sonTable ? cfg::ConfigInfo::CreateSonTableVector(b, offsets) : cfg::ConfigInfo::CreateDataVector(b, offsets);
}

// The strings must be in the buffer before the vector that refers to them, so this returns their
// offsets for the caller to pass on.
inline std::vector<cfg::ConfigInfo::TextOffset> Texts(flatbuffers::FlatBufferBuilder& b,
                                                      const std::vector<std::string>& texts) {
  std::vector<cfg::ConfigInfo::TextOffset> out;
  for (const auto& t : texts) out.push_back(b.CreateString(t));
  return out;
}

inline std::string BuildTable(const TableFields& s) {
  using CI = cfg::ConfigInfo;
  flatbuffers::FlatBufferBuilder b;
  const auto data = RowVector(b, s.data, false);
  const auto son = RowVector(b, s.sonTable, true);
  const auto ids = s.indexToId ? CI::CreateIndexToIdVector(b, *s.indexToId) : cfg::VectorOffset();
  const auto keys = s.indexToKey ? CI::CreateIndexToKeyVector(b, Texts(b, *s.indexToKey)) : cfg::VectorOffset();
  const auto intKeys = s.indexToKeyInt ? CI::CreateIndexToKeyIntVector(b, *s.indexToKeyInt) : cfg::VectorOffset();
  const auto bint = s.bint ? CI::CreateBintVector(b, *s.bint) : cfg::VectorOffset();
  const auto strings = s.strings ? CI::CreateStringsVector(b, Texts(b, *s.strings)) : cfg::VectorOffset();
  const auto maxKey = s.maxKey ? CI::CreateMaxKeyVector(b, *s.maxKey) : cfg::VectorOffset();
  const auto types = s.dataType ? CI::CreateDataTypeVector(b, *s.dataType) : cfg::VectorOffset();
  const auto sonTypes = s.sonTableType ? CI::CreateSonTableTypeVector(b, *s.sonTableType) : cfg::VectorOffset();
  CI::FinishConfigInfoBuffer(
      b, CI::CreateConfigInfo(b, data, son, ids, keys, intKeys, bint, strings, maxKey, types, sonTypes));
  // Copies with an explicit size because the buffer contains zero bytes, and because the builder
  // that owns it goes away on return.
  return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

// Copies instead of casting, so the position need not be aligned. All four bytes from it must lie
// inside the string, and the value is in the host's byte order.
inline uint32_t ReadU32(const std::string& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

inline void WriteU32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

}  // namespace cfg_test
