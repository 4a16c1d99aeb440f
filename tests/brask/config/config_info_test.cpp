/*
 * Tests the views that read a config table straight from its serialized bytes, and the helpers
 * that write such bytes with a FlatBufferBuilder. Most tests build a buffer, wrap it in TableBytes
 * and aim a ConfigInfo at it; rows and segments taken from that view share the buffer. The last
 * group damages a good buffer in known ways. It checks that verification rejects it and that
 * unverified reads throw TableError instead of leaving the bytes.
 */
#include "brask/config/config_info.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/brask/config/table_fixture.h"

namespace {

using cfg::BaseData;
using cfg::ConfigInfo;
using cfg::TableBytes;
using cfg::TableError;
using Field = ConfigInfo::Field;
using namespace cfg_test;

// Bits 63 and 0 are both set: a signed type would make it negative, and a double would lose the
// lowest bit.
constexpr uint64_t kBig = 0x8000000000000001ull;  // needs all 64 bits

// Fills every field, with an empty row and an empty string among the values. No vector has more
// than three elements, and ElementIndexOutsideItsVectorThrows relies on that when it reads index
// 3. The corruptions further down need the bint, strings and data vectors to be present.
TableFields FullTable() {
  TableFields s;
  s.data = Rows{{1, 2, 3}, {}, {0xFFFFFFFFu}};
  s.sonTable = Rows{{7}, {8, 9}};
  s.indexToId = std::vector<uint64_t>{10, kBig, 30};
  s.indexToKey = std::vector<std::string>{"a", "", "long key with spaces"};
  s.indexToKeyInt = std::vector<uint64_t>{11, 12, ~0ull};
  s.bint = std::vector<uint64_t>{kBig, 5};
  s.strings = std::vector<std::string>{"one", "two"};
  s.maxKey = std::vector<uint64_t>{10, 100};
  s.dataType = std::vector<uint8_t>{1, 2, 255};
  s.sonTableType = std::vector<uint8_t>{4, 5};
  return s;
}

// Does not verify the bytes, so tests can aim a view at damaged ones.
ConfigInfo Root(const std::string& bytes) { return ConfigInfo::GetRootAsConfigInfo(TableBytes::Make(bytes)); }

// The segment's count is in bytes, not elements: 24 bytes read as uint64_t give 3 values. Copying
// with memcpy avoids any demand on the alignment of the source address.
template <class T>
std::vector<T> SegmentValues(const cfg::BytesSegment& seg) {
  std::vector<T> out(seg.count / sizeof(T));
  std::memcpy(out.data(), seg.bytes().data(), seg.count);
  return out;
}

TEST(ConfigInfoRead, EveryFieldReadsBackAsBuilt) {
  const ConfigInfo t = Root(BuildTable(FullTable()));
  ASSERT_TRUE(ConfigInfo::VerifyConfigInfo(t.ByteBuffer()));

  ASSERT_EQ(t.DataLength(), 3);
  EXPECT_EQ(t.Data(0)->GetDataArray(), (std::vector<uint32_t>{1, 2, 3}));
  // An empty row is still a row: the view exists and has length 0, unlike the absent rows of an
  // empty table.
  EXPECT_EQ(t.Data(1)->DataLength(), 0);
  EXPECT_EQ(t.Data(2)->Data(0), 0xFFFFFFFFu);
  ASSERT_EQ(t.SonTableLength(), 2);
  EXPECT_EQ(t.SonTable(1)->Data(1), 9u);

  EXPECT_EQ(t.IndexToIdLength(), 3);
  EXPECT_EQ(t.IndexToId(1), kBig);
  EXPECT_EQ(t.IndexToKeyLength(), 3);
  EXPECT_EQ(t.IndexToKey(0), "a");
  EXPECT_EQ(t.IndexToKey(1), "");
  EXPECT_EQ(t.IndexToKey(2), "long key with spaces");
  EXPECT_EQ(t.IndexToKeyIntLength(), 3);
  EXPECT_EQ(t.IndexToKeyInt(2), ~0ull);
  EXPECT_EQ(t.BintLength(), 2);
  EXPECT_EQ(t.Bint(0), kBig);
  EXPECT_EQ(t.StringsLength(), 2);
  EXPECT_EQ(t.Strings(1), "two");
  EXPECT_EQ(t.MaxKeyLength(), 2);
  EXPECT_EQ(t.MaxKey(1), 100u);
  EXPECT_EQ(t.DataTypeLength(), 3);
  EXPECT_EQ(t.DataType(2), 255);
  EXPECT_EQ(t.SonTableTypeLength(), 2);
  EXPECT_EQ(t.SonTableType(0), 4);

  EXPECT_EQ(t.GetIndexToIdArray(), (std::vector<uint64_t>{10, kBig, 30}));
  EXPECT_EQ(t.GetIndexToKeyIntArray(), (std::vector<uint64_t>{11, 12, ~0ull}));
  EXPECT_EQ(t.GetBintArray(), (std::vector<uint64_t>{kBig, 5}));
  EXPECT_EQ(t.GetMaxKeyArray(), (std::vector<uint64_t>{10, 100}));
  EXPECT_EQ(t.GetDataTypeArray(), (std::vector<uint8_t>{1, 2, 255}));
  EXPECT_EQ(t.GetSonTableTypeArray(), (std::vector<uint8_t>{4, 5}));

  EXPECT_EQ(SegmentValues<uint64_t>(*t.GetIndexToIdBytes()), (std::vector<uint64_t>{10, kBig, 30}));
  EXPECT_EQ(SegmentValues<uint64_t>(*t.GetIndexToKeyIntBytes()), (std::vector<uint64_t>{11, 12, ~0ull}));
  EXPECT_EQ(SegmentValues<uint64_t>(*t.GetBintBytes()), (std::vector<uint64_t>{kBig, 5}));
  EXPECT_EQ(SegmentValues<uint64_t>(*t.GetMaxKeyBytes()), (std::vector<uint64_t>{10, 100}));
  EXPECT_EQ(SegmentValues<uint8_t>(*t.GetDataTypeBytes()), (std::vector<uint8_t>{1, 2, 255}));
  EXPECT_EQ(SegmentValues<uint8_t>(*t.GetSonTableTypeBytes()), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(SegmentValues<uint32_t>(*t.Data(0)->GetDataBytes()), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(ConfigInfoRead, SegmentsAndRowsKeepTheirBufferAlive) {
  // Declared outside the inner block so that they outlive the table view and the temporary bytes
  // it was made from.
  std::optional<cfg::BytesSegment> seg;
  std::optional<BaseData> row;
  {
    const ConfigInfo t = Root(BuildTable(FullTable()));
    seg = t.GetBintBytes();
    row = t.Data(0);
  }
  EXPECT_EQ(SegmentValues<uint64_t>(*seg), (std::vector<uint64_t>{kBig, 5}));
  EXPECT_EQ(row->Data(2), 3u);
}

TEST(ConfigInfoRead, EmptyTableReadsAsDefaults) {
  flatbuffers::FlatBufferBuilder b;
  // Ending the table right after starting it writes a root without any field, which is valid.
  const auto start = ConfigInfo::StartConfigInfo(b);
  ConfigInfo::FinishConfigInfoBuffer(b, ConfigInfo::EndConfigInfo(b, start));
  // The size is passed explicitly because the buffer contains zero bytes that would cut a C string
  // short.
  const ConfigInfo t = Root(std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize()));
  ASSERT_TRUE(ConfigInfo::VerifyConfigInfo(t.ByteBuffer()));

  for (int32_t len : {t.DataLength(), t.SonTableLength(), t.IndexToIdLength(), t.IndexToKeyLength(),
                      t.IndexToKeyIntLength(), t.BintLength(), t.StringsLength(), t.MaxKeyLength(),
                      t.DataTypeLength(), t.SonTableTypeLength()})
    EXPECT_EQ(len, 0);
  // Absent vectors give defaults whatever the index.
  for (int32_t j : {-1, 0, 5}) {
    EXPECT_FALSE(t.Data(j));
    EXPECT_FALSE(t.SonTable(j));
    EXPECT_FALSE(t.IndexToKey(j));
    EXPECT_FALSE(t.Strings(j));
    EXPECT_EQ(t.IndexToId(j) + t.IndexToKeyInt(j) + t.Bint(j) + t.MaxKey(j), 0u);
    EXPECT_EQ(t.DataType(j) + t.SonTableType(j), 0);
  }
  EXPECT_FALSE(t.GetIndexToIdBytes());
  EXPECT_FALSE(t.GetSonTableTypeBytes());
  EXPECT_FALSE(t.GetBintArray());
  EXPECT_FALSE(t.GetDataTypeArray());
}

TEST(ConfigInfoRead, ElementIndexOutsideItsVectorThrows) {
  const ConfigInfo t = Root(BuildTable(FullTable()));
  // This row has three cells, so index 3 is just past its end as well.
  const BaseData row = *t.Data(0);
  const std::vector<std::pair<const char*, std::function<void(int32_t)>>> reads = {
      {"Data", [&](int32_t j) { (void)t.Data(j); }},
      {"SonTable", [&](int32_t j) { (void)t.SonTable(j); }},
      {"IndexToId", [&](int32_t j) { (void)t.IndexToId(j); }},
      {"IndexToKey", [&](int32_t j) { (void)t.IndexToKey(j); }},
      {"IndexToKeyInt", [&](int32_t j) { (void)t.IndexToKeyInt(j); }},
      {"Bint", [&](int32_t j) { (void)t.Bint(j); }},
      {"Strings", [&](int32_t j) { (void)t.Strings(j); }},
      {"MaxKey", [&](int32_t j) { (void)t.MaxKey(j); }},
      {"DataType", [&](int32_t j) { (void)t.DataType(j); }},
      {"SonTableType", [&](int32_t j) { (void)t.SonTableType(j); }},
      {"BaseData.Data", [&](int32_t j) { (void)row.Data(j); }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    EXPECT_THROW(read(-1), TableError);
    EXPECT_THROW(read(3), TableError);  // every vector above has at most 3 elements
    // For 8-byte elements, this index times the element size no longer fits in 32 bits, so a
    // bounds check computed in int32_t could be fooled.
    EXPECT_THROW(read(INT32_MAX), TableError);
  }
}

// ---- building ----

std::string Finished(flatbuffers::FlatBufferBuilder& b) {
  // The builder must be finished before this call. The result is a copy, so it outlives the
  // builder.
  return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

TEST(ConfigInfoBuild, VectorFormsAndTableFormsWriteTheSameBytes) {
  const std::vector<uint32_t> cells = {1, 2, 3};
  const std::vector<uint64_t> ids = {kBig, 2};

  // Form 0 writes element by element, form 1 copies blocks, and form 2 makes the Start, Add and
  // End calls by hand. All three write the cells, ids, row, row vector and root in the same order,
  // without which the bytes could not match.
  auto build = [&](int form) {
    flatbuffers::FlatBufferBuilder b;
    cfg::VectorOffset cellVec, idVec;
    if (form == 0) {
      cellVec = BaseData::CreateDataVector(b, cells);
      idVec = ConfigInfo::CreateIndexToIdVector(b, ids);
    } else if (form == 1) {
      cellVec = BaseData::CreateDataVectorBlock(b, cells);
      idVec = ConfigInfo::CreateIndexToIdVectorBlock(b, ids);
    } else {
      BaseData::StartDataVector(b, 3);
      // A builder fills its buffer from back to front, so the last element is pushed first to read
      // back as 1, 2, 3.
      for (size_t i = cells.size(); i > 0;) b.PushElement(cells[--i]);
      cellVec = cfg::VectorOffset(b.EndVector(3));
      ConfigInfo::StartIndexToIdVector(b, 2);
      for (size_t i = ids.size(); i > 0;) b.PushElement(ids[--i]);
      idVec = cfg::VectorOffset(b.EndVector(2));
    }
    flatbuffers::Offset<BaseData> row;
    if (form == 2) {
      // The cell vector has to be complete before this call, because a builder cannot write a
      // vector while a table is open.
      const auto start = BaseData::StartBaseData(b);
      BaseData::AddData(b, cellVec);
      row = BaseData::EndBaseData(b, start);
    } else {
      row = BaseData::CreateBaseData(b, cellVec);
    }
    const std::vector<ConfigInfo::RowOffset> rows = {row};
    const auto rowVec = ConfigInfo::CreateDataVector(b, rows);
    flatbuffers::Offset<ConfigInfo> root;
    if (form == 2) {
      // Fields added from the last slot to the first, as CreateConfigInfo does.
      const auto start = ConfigInfo::StartConfigInfo(b);
      // The order of the Add calls decides where the fields lie in the table, so swapping these
      // two would change the bytes.
      ConfigInfo::AddIndexToId(b, idVec);
      ConfigInfo::AddData(b, rowVec);
      root = ConfigInfo::EndConfigInfo(b, start);
    } else {
      root = ConfigInfo::CreateConfigInfo(b, rowVec, {}, idVec);
    }
    ConfigInfo::FinishConfigInfoBuffer(b, root);
    return Finished(b);
  };

  const std::string created = build(0);
  EXPECT_EQ(build(1), created);
  EXPECT_EQ(build(2), created);
  const ConfigInfo t = Root(created);
  ASSERT_TRUE(ConfigInfo::VerifyConfigInfo(t.ByteBuffer()));
  EXPECT_EQ(t.Data(0)->Data(0), 1u);
  EXPECT_EQ(t.Data(0)->Data(1), 2u);
  EXPECT_EQ(t.Data(0)->Data(2), 3u);
  EXPECT_EQ(t.IndexToId(0), kBig);
}

TEST(ConfigInfoBuild, BlockFormTakesASegmentOfAnArray) {
  const std::vector<uint8_t> types = {9, 1, 2, 9};
  flatbuffers::FlatBufferBuilder b;
  // Takes elements 1 and 2; either 9 in the result would mean that the block ignored the bounds of
  // the segment.
  const auto vec = ConfigInfo::CreateDataTypeVectorBlock(b, std::span(types).subspan(1, 2));
  // The default offsets leave the first eight fields absent, and the vector goes into the ninth.
  ConfigInfo::FinishConfigInfoBuffer(b, ConfigInfo::CreateConfigInfo(b, {}, {}, {}, {}, {}, {}, {}, {}, vec));
  EXPECT_EQ(Root(Finished(b)).GetDataTypeArray(), (std::vector<uint8_t>{1, 2}));
}

TEST(ConfigInfoBuild, SizePrefixedBufferVerifiesFromItsPosition) {
  flatbuffers::FlatBufferBuilder b;
  const std::vector<uint64_t> ids = {42};
  const auto vec = ConfigInfo::CreateIndexToIdVector(b, ids);
  ConfigInfo::FinishSizePrefixedConfigInfoBuffer(b, ConfigInfo::CreateConfigInfo(b, {}, {}, vec));
  const std::string bytes = Finished(b);
  // The prefix counts the bytes after itself, hence the total size minus its own four bytes.
  EXPECT_EQ(ReadU32(bytes, 0), bytes.size() - 4);

  // Position 4 steps over the prefix, and the root offset is then read from there.
  const auto past = TableBytes::Make(bytes, 4);
  ASSERT_TRUE(ConfigInfo::VerifyConfigInfo(past));
  EXPECT_EQ(ConfigInfo::GetRootAsConfigInfo(past).IndexToId(0), 42u);
}

TEST(ConfigInfoBuild, MisuseThrowsInsteadOfAborting) {
  {
    flatbuffers::FlatBufferBuilder b;
    ConfigInfo::StartConfigInfo(b);
    EXPECT_THROW(ConfigInfo::StartConfigInfo(b), TableError);  // a table inside a table
  }
  {
    flatbuffers::FlatBufferBuilder b;
    EXPECT_THROW(ConfigInfo::EndConfigInfo(b, 0), TableError);  // no table started
  }
  {
    flatbuffers::FlatBufferBuilder b;
    // An offset this builder never wrote.
    const std::vector<ConfigInfo::RowOffset> rows = {ConfigInfo::RowOffset(4096)};
    // Row offsets are checked against what this builder has written; 4096 lies beyond its empty
    // buffer.
    EXPECT_THROW(ConfigInfo::CreateDataVector(b, rows), TableError);
  }
  {
    flatbuffers::FlatBufferBuilder b;
    EXPECT_THROW(ConfigInfo::StartBintVector(b, -1), TableError);
  }
}

TEST(ConfigInfoBuild, ValidateVersionAcceptsTheLinkedRuntime) {
  EXPECT_NO_THROW(ConfigInfo::ValidateVersion());
  EXPECT_NO_THROW(BaseData::ValidateVersion());
}

// ---- malformed buffers ----

struct Corruption {
  const char* name;
  // Takes the good bytes and returns a damaged copy, so one source buffer can serve every case.
  std::function<std::string(const std::string&)> apply;
};

size_t StringsElement0(const std::string& bytes) {
  // Returns the position of the first slot in the strings vector. The slot does not hold the text
  // but an offset, counted from the slot itself, to the string.
  return Root(bytes).Vector(Field::Strings)->start();
}

// Each case does one kind of damage to a buffer made by FullTable, so a failure points at one
// check. CorruptedReadsThrowWhereTheyWouldLeaveTheBuffer finds cases by name, so a renamed case
// must be renamed there too.
std::vector<Corruption> Corruptions() {
  return {
      {"empty", [](const std::string&) { return std::string(); }},
      {"shorter than a root offset", [](const std::string& b) { return b.substr(0, 3); }},
      {"root past the end",
       [](const std::string& b) {
         std::string c = b;
         WriteU32(c, 0, static_cast<uint32_t>(b.size()) + 16);
         return c;
       }},
      {"truncated vtable",
       [](const std::string& b) {
         // The root table's vtable moved to the last two bytes of the buffer, claiming 22.
         std::string c = b;
         const size_t root = ReadU32(b, 0);
         // A table stores the signed distance back to its vtable, which lies at table minus
         // distance. With a root at 100 and a size of 400, the stored value is 100 - 398 = -298,
         // which leads to 398. Just the two-byte size field fits there; the entries it promises do
         // not.
         WriteU32(c, root, static_cast<uint32_t>(int32_t(root) - int32_t(b.size() - 2)));
         const uint16_t vtableSize = 22;
         std::memcpy(c.data() + c.size() - 2, &vtableSize, 2);
         return c;
       }},
      {"vector past the end",
       [](const std::string& b) {
         std::string c = b;
         // A vector's four-byte length sits directly before its first element.
         const size_t lengthAt = Root(b).Vector(Field::Bint)->start() - 4;
         // 2^28 elements of 8 bytes make 2^31 bytes, one more than an int32_t can hold, so this
         // also tests the size arithmetic.
         WriteU32(c, lengthAt, 1u << 28);
         return c;
       }},
      {"truncated string",
       [](const std::string& b) {
         std::string c = b;
         const size_t slot = StringsElement0(b);
         // Adding the slot's own position turns its relative offset into the position of the
         // string's length field.
         const size_t str = slot + ReadU32(b, slot);
         WriteU32(c, str, static_cast<uint32_t>(b.size()));  // length runs past the end
         return c;
       }},
      {"string without its terminator",
       [](const std::string& b) {
         std::string c = b;
         const size_t slot = StringsElement0(b);
         const size_t str = slot + ReadU32(b, slot);
         // The characters start four bytes after the length field. For "one" the terminator is at
         // str + 4 + 3, and overwriting it leaves the length valid but the string unterminated.
         c[str + 4 + ReadU32(b, str)] = 'x';
         return c;
       }},
      {"row offset past the end",
       [](const std::string& b) {
         std::string c = b;
         const size_t slot = Root(b).Vector(Field::Data)->start();
         // The offset counts from the slot, so slot plus the buffer size is sure to lie past the
         // end.
         WriteU32(c, slot, static_cast<uint32_t>(b.size()));
         return c;
       }},
  };
}

// Tries the accessors on a view that may point at garbage. Results are ignored: a TableError is an
// accepted outcome, while any other exception or a bad memory access still surfaces.
void ReadEverything(const ConfigInfo& t) {
  // Each read has its own guard, so one that throws does not keep the later ones from running.
  auto guarded = [](auto&& f) {
    try {
      f();
    } catch (const TableError&) {
    }
  };
  // Covers the valid positions of the longest vector plus one on either side.
  for (int32_t j = -1; j <= 3; ++j) {
    guarded([&] {
      if (auto row = t.Data(j)) (void)row->GetDataArray();
    });
    guarded([&] {
      if (auto row = t.SonTable(j)) (void)row->Data(0);
    });
    guarded([&] { (void)t.IndexToId(j); });
    guarded([&] { (void)t.IndexToKey(j); });
    guarded([&] { (void)t.IndexToKeyInt(j); });
    guarded([&] { (void)t.Bint(j); });
    guarded([&] { (void)t.Strings(j); });
    guarded([&] { (void)t.MaxKey(j); });
    guarded([&] { (void)t.DataType(j); });
    guarded([&] { (void)t.SonTableType(j); });
  }
  guarded([&] { (void)t.GetIndexToIdArray(); });
  guarded([&] { (void)t.GetBintBytes(); });
  guarded([&] { (void)t.GetDataTypeArray(); });
  guarded([&] { (void)t.SonTableTypeLength(); });
}

TEST(ConfigInfoVerify, RejectsMalformedBuffersThatReadsSurvive) {
  const std::string good = BuildTable(FullTable());
  // The undamaged buffer must pass, or the rejections below would prove nothing about the damage.
  ASSERT_TRUE(ConfigInfo::VerifyConfigInfo(TableBytes::Make(good)));
  for (const auto& c : Corruptions()) {
    SCOPED_TRACE(c.name);
    const auto bytes = TableBytes::Make(c.apply(good));
    EXPECT_FALSE(ConfigInfo::VerifyConfigInfo(bytes));
    // Unverified, the views still never read outside the buffer (ASan watches).
    try {
      ReadEverything(ConfigInfo::GetRootAsConfigInfo(bytes));
    } catch (const TableError&) {
      // no root table at all
    }
  }
}

TEST(ConfigInfoVerify, CorruptedReadsThrowWhereTheyWouldLeaveTheBuffer) {
  const std::string good = BuildTable(FullTable());
  const auto find = [](const char* name) {
    for (const auto& c : Corruptions())
      if (std::string(c.name) == name) return c.apply;
    // An unknown name throws something other than TableError, so a misspelled case fails the
    // expectation instead of satisfying it.
    throw std::logic_error(name);
  };
  // Here finding the root already fails. In the lines below the root is found, and the error comes
  // from the accessor called on it.
  EXPECT_THROW(Root(find("root past the end")(good)), TableError);
  // Asking for the length is enough to raise; no element has to be read.
  EXPECT_THROW(Root(find("vector past the end")(good)).BintLength(), TableError);
  EXPECT_THROW(Root(find("truncated string")(good)).Strings(0), TableError);
  EXPECT_THROW(Root(find("row offset past the end")(good)).Data(0), TableError);
  EXPECT_THROW(Root(find("truncated vtable")(good)).DataLength(), TableError);
}

TEST(ConfigInfoVerify, ViewsAimedAnywhereStayInsideTheBuffer) {
  const auto bytes = TableBytes::Make(BuildTable(FullTable()));
  const int32_t size = static_cast<int32_t>(bytes->size());
  ConfigInfo t;
  BaseData row;
  // Aims at every byte position, misaligned ones included, and at eight more before and after the
  // buffer.
  for (int32_t pos = -8; pos <= size + 8; ++pos) {
    // The same two view objects are aimed again on each pass, so nothing from an earlier position
    // may linger in them.
    ReadEverything(t.__assign(pos, bytes));
    row.__init(pos, bytes);
    try {
      (void)row.GetDataArray();
    } catch (const TableError&) {
    }
  }
  // A view that was never given a buffer raises the same error instead of following a null
  // pointer.
  ConfigInfo unaimed;
  EXPECT_THROW(unaimed.DataLength(), TableError);
}

TEST(ConfigInfoVerify, BufferPositionOutsideTheBytesIsRefused) {
  EXPECT_THROW(TableBytes("abcd", 5), TableError);
  EXPECT_THROW(TableBytes("abcd", -1), TableError);
  // Position 4 is the end of the four bytes, which leaves no room for a root offset.
  EXPECT_THROW(ConfigInfo::GetRootAsConfigInfo(TableBytes::Make("abcd", 4)), TableError);
  // Verification answers false for a missing buffer and does not throw.
  EXPECT_FALSE(ConfigInfo::VerifyConfigInfo(nullptr));
}

}  // namespace
