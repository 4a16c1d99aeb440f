// libFuzzer entry: arbitrary bytes as a table asset, through the verifier, the store and every
// view accessor, verified or not. Any read outside the input is a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "brask/config/cfg_util.h"

namespace {

using Wexa::Brask::CfgUtil;

template <class F>
void Try(F&& f) {
  try {
    f();
  } catch (const std::runtime_error&) {
    // TableError or CfgError: the refusal is the expected outcome for most inputs
  }
}

void ReadRow(const std::optional<cfg::BaseData>& row) {
  if (!row) return;
  const int32_t n = row->DataLength();
  for (int32_t j : {0, n - 1, n}) Try([&] { (void)row->Data(j); });
  (void)row->GetDataArray();
  (void)row->GetDataBytes();
}

// First, last and one past the last element of a vector of `length` elements. Exceptions are
// slow under the sanitizers, so each accessor is probed only where behaviour changes.
template <class F>
void Probe(int32_t length, F&& read) {
  for (int32_t j : {0, length - 1, length}) Try([&] { read(j); });
}

void ReadTable(const cfg::ConfigInfo& t) {
  // An element read walks the same offsets as its length first: when the length throws, so
  // would every element, and the probes are skipped.
  auto probe = [&](int32_t (cfg::ConfigInfo::*length)() const, auto&& read) {
    std::optional<int32_t> n;
    Try([&] { n = (t.*length)(); });
    if (n) Probe(*n, read);
  };
  probe(&cfg::ConfigInfo::DataLength, [&](int32_t j) { ReadRow(t.Data(j)); });
  probe(&cfg::ConfigInfo::SonTableLength, [&](int32_t j) { ReadRow(t.SonTable(j)); });
  probe(&cfg::ConfigInfo::IndexToIdLength, [&](int32_t j) { (void)t.IndexToId(j); });
  probe(&cfg::ConfigInfo::IndexToKeyLength, [&](int32_t j) { (void)t.IndexToKey(j); });
  probe(&cfg::ConfigInfo::IndexToKeyIntLength, [&](int32_t j) { (void)t.IndexToKeyInt(j); });
  probe(&cfg::ConfigInfo::BintLength, [&](int32_t j) { (void)t.Bint(j); });
  probe(&cfg::ConfigInfo::StringsLength, [&](int32_t j) { (void)t.Strings(j); });
  probe(&cfg::ConfigInfo::MaxKeyLength, [&](int32_t j) { (void)t.MaxKey(j); });
  probe(&cfg::ConfigInfo::DataTypeLength, [&](int32_t j) { (void)t.DataType(j); });
  probe(&cfg::ConfigInfo::SonTableTypeLength, [&](int32_t j) { (void)t.SonTableType(j); });
  Try([&] { (void)t.GetIndexToIdArray(); });
  Try([&] { (void)t.GetIndexToKeyIntArray(); });
  Try([&] { (void)t.GetBintArray(); });
  Try([&] { (void)t.GetMaxKeyArray(); });
  Try([&] { (void)t.GetDataTypeArray(); });
  Try([&] { (void)t.GetSonTableTypeArray(); });
  Try([&] { (void)t.GetIndexToIdBytes(); });
  Try([&] { (void)t.GetSonTableTypeBytes(); });
}

void ThroughTheStore(const std::string& bytes) {
  CfgUtil::SetTableSource([&bytes](const std::string&) { return std::optional<std::string>(bytes); });
  CfgUtil store;
  // A table that does not load fails every call the same way; one is enough.
  bool loaded = false;
  Try([&] { loaded = store.GetLength("t") >= 0; });
  if (!loaded) {
    CfgUtil::SetTableSource({});
    return;
  }
  for (int32_t i : {0, 1, 2}) {
    Try([&] { ReadRow(store.GetDataByIndex("t", i)); });
    Try([&] { (void)store.GetString("t", i); });
    Try([&] { (void)store.GetBigInt("t", static_cast<uint32_t>(i)); });
    Try([&] { ReadRow(store.GetSonTable("t", i)); });
    Try([&] { (void)store.GetSonTableType("t", i); });
  }
  Try([&] { ReadRow(store.GetDataById("t", 0)); });
  Try([&] { ReadRow(store.GetDataByKey("t", "a")); });
  Try([&] { ReadRow(store.GetDataByKeyInt("t", std::vector<int32_t>{1, 2, 3})); });
  Try([&] { ReadRow(store.GetDataByKeyInt("t", uint64_t{1})); });
  Try([&] { (void)store.GetTypeList("t"); });
  CfgUtil::SetTableSource({});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ThroughTheStore(bytes);

  const auto buffer = cfg::TableBytes::Make(bytes);
  (void)cfg::ConfigInfo::VerifyConfigInfo(buffer);
  Try([&] { ReadTable(cfg::ConfigInfo::GetRootAsConfigInfo(buffer)); });
  // Views aimed at positions the input itself names.
  for (size_t at = 0; at + 4 <= size && at < 8; at += 4) {
    int32_t pos;
    std::memcpy(&pos, data + at, 4);
    cfg::ConfigInfo t;
    ReadTable(t.__assign(pos % static_cast<int32_t>(size + 8), buffer));
    cfg::BaseData row;
    row.__init(pos, buffer);
    Try([&] { ReadRow(row); });
  }
  return 0;
}
