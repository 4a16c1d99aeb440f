/*
 * Reads FlatBuffers configuration tables in place and builds new ones. A read starts from a shared
 * buffer, finds the root position, walks the table's vtable to a bounds-checked vector view, and
 * takes an element, string, row or copy from it. Nothing found on the way is cached, so every
 * accessor resolves its field again. An absent field reads as zero or nothing, while an offset or
 * index outside its range throws TableError. The building half wraps FlatBufferBuilder and needs
 * vectors, strings and rows finished before the table that refers to them is started.
 */
#include "brask/config/config_info.h"

#include <bit>
#include <limits>

#include "brask/config/config_info_wire.h"

// Element reads copy the buffer's bytes as they stand: the format is little-endian.
static_assert(std::endian::native == std::endian::little, "configuration tables are read in place");

namespace cfg {

// Turns a failed condition into a TableError, which a caller can catch.
void FlatBuffersCheck(bool ok) {
  if (!ok) throw TableError("FlatBuffers builder used out of order, or given an offset it did not write");
}

namespace {

using WireInfo = wire::cfg::ConfigInfo;
using WireRow = wire::cfg::BaseData;

// The caller must have checked that sizeof(T) bytes are present at p.
template <class T>
T Read(const uint8_t* p) {
  // memcpy rather than a pointer cast: p may be unaligned for T, and a cast would also break the
  // aliasing rules.
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// True when [pos, pos + len) lies inside a buffer of `size` bytes; never overflows.
bool Fits(uint64_t pos, uint64_t len, size_t size) { return pos <= size && len <= size - pos; }

// Being noreturn lets a function such as ConfigInfo::Vector end in a call to it without returning
// a value.
[[noreturn]] void Fail(const std::string& what) { throw TableError(what); }

// Accepts 0 to size - 1 and gives the index back unsigned for the view's readers. With 3 elements,
// 2 passes while 3 and -1 throw. The member name only serves the message.
uint32_t CheckIndex(int32_t j, const VectorView& v, const char* member) {
  if (j < 0 || static_cast<uint32_t>(j) >= v.size())
    Fail(std::string(member) + ": index " + std::to_string(j) + " out of range [0, " + std::to_string(v.size()) + ")");
  return static_cast<uint32_t>(j);
}

// An absent vector and an empty one both give 0. The cast cannot overflow: a checked vector has
// elements of at least one byte inside a buffer limited to INT32_MAX bytes.
int32_t Length(const std::optional<VectorView>& v) { return v ? static_cast<int32_t>(v->size()) : 0; }

// Describes the elements by offset and byte count beside the buffer pointer; no element is copied.
// The offset counts from the start of the buffer, not from its Position.
std::optional<BytesSegment> Segment(const ByteBufferPtr& bb, const std::optional<VectorView>& v) {
  if (!v) return std::nullopt;
  return BytesSegment{bb, v->start(), v->byteCount()};
}

// Keeps absent (nothing) apart from present but empty (an empty vector). sizeof(T) must equal the
// element size the view was made with, because the copy is byteCount() long: 3 elements of 8 bytes
// need 24 bytes in the output.
template <class T>
std::optional<std::vector<T>> Copy(const std::optional<VectorView>& v) {
  if (!v) return std::nullopt;
  std::vector<T> out(v->size());
  // An empty std::vector may have a null data(), which memcpy must not be given even for zero
  // bytes.
  if (!out.empty()) std::memcpy(out.data(), v->bytes(), v->byteCount());
  return out;
}

// Only relabels the offset. Nothing checks that it leads to a vector of that type, so the caller
// has to pair them correctly.
template <class T>
flatbuffers::Offset<T> As(VectorOffset o) {
  return flatbuffers::Offset<T>(o.o);
}
using WireRows = flatbuffers::Vector<flatbuffers::Offset<WireRow>>;
using WireTexts = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;
using WireU64 = flatbuffers::Vector<uint64_t>;
using WireU8 = flatbuffers::Vector<uint8_t>;

// Rejects negative lengths before the conversion to size_t, where -1 would become an enormous
// count.
size_t Count(int32_t numElems) {
  if (numElems < 0) Fail("vector length " + std::to_string(numElems) + " is negative");
  return static_cast<size_t>(numElems);
}

// Element by element, last to first, as a script builds a vector.
template <class T>
VectorOffset PushVector(flatbuffers::FlatBufferBuilder& b, std::span<const T> data) {
  // The builder grows towards lower addresses, so the element pushed last ends up first. Pushing
  // 3, 2, 1 stores {1, 2, 3}. Decrementing inside the body lets the unsigned counter stop at 0
  // without wrapping.
  b.StartVector(data.size(), sizeof(T));
  for (size_t i = data.size(); i > 0;) b.PushElement(data[--i]);
  return VectorOffset(b.EndVector(data.size()));
}

// For scalars only. The stored elements equal those of PushVector, but are handed to the builder
// in one call.
template <class T>
VectorOffset BlockVector(flatbuffers::FlatBufferBuilder& b, std::span<const T> data) {
  return VectorOffset(b.CreateVector(data.data(), data.size()).o);
}

// Offsets are stored relative to their own slot, so even a block of them goes one by one.
template <class T>
VectorOffset OffsetVector(flatbuffers::FlatBufferBuilder& b, std::span<const flatbuffers::Offset<T>> data) {
  // PushElement turns each builder offset into a distance from the slot being written, so the rows
  // or strings referred to must already be in this builder.
  b.StartVector(data.size(), sizeof(flatbuffers::uoffset_t));
  for (size_t i = data.size(); i > 0;) b.PushElement(data[--i]);
  return VectorOffset(b.EndVector(data.size()));
}

// Compares the whole version text, so even a different revision throws.
void ValidateLinkedVersion() {
  // The macros become adjacent string literals that join into one "major.minor.revision" text,
  // built once on the first call.
  static const std::string headers = FLATBUFFERS_STRING(FLATBUFFERS_VERSION_MAJOR) "." FLATBUFFERS_STRING(
      FLATBUFFERS_VERSION_MINOR) "." FLATBUFFERS_STRING(FLATBUFFERS_VERSION_REVISION);
  const std::string linked = flatbuffers::FLATBUFFERS_VERSION();
  if (linked != headers) Fail("FlatBuffers runtime " + linked + " linked, tables compiled against " + headers);
}

}  // namespace

// ---- buffers and vectors ----

TableBytes::TableBytes(std::string bytes, int32_t position) : bytes_(std::move(bytes)), position_(position) {
  // This limit is what lets positions be kept as int32_t; the narrowing casts in TablePosition and
  // RootPosition depend on it.
  if (bytes_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    Fail("table buffer of " + std::to_string(bytes_.size()) + " bytes is too large");
  // The sign is tested before the cast. A position equal to the size is accepted, so an empty
  // buffer can exist; RootPosition rejects it when a table is looked for.
  if (position < 0 || static_cast<size_t>(position) > bytes_.size())
    Fail("buffer position " + std::to_string(position) + " outside a buffer of " + std::to_string(bytes_.size()) +
         " bytes");
}

// The bytes are const from here on, which matters because a table and the rows taken from it read
// the same buffer. Throws TableError when the size or position is refused.
std::shared_ptr<const TableBytes> TableBytes::Make(std::string bytes, int32_t position) {
  return std::make_shared<const TableBytes>(std::move(bytes), position);
}

// The size test matters as much as the index test: the view's range was checked for its own
// element size. In a vector of 10 single bytes, element 9 read as 4 bytes wide would start at byte
// 36.
void VectorView::CheckElement(uint32_t i, size_t elementSize) const {
  if (i >= count_) Fail("element " + std::to_string(i) + " out of range [0, " + std::to_string(count_) + ")");
  if (elementSize != elementSize_) Fail("vector element read with the wrong size");
}

// An offset element holds the distance from its own slot to its target. With start_ 100 and i = 2
// the slot is at 108; a stored 40 gives 148. The result is not yet checked against the buffer, so
// String and TablePosition do that before using it.
size_t VectorView::FollowOffset(uint32_t i) const {
  CheckElement(i, 4);
  const size_t at = start_ + size_t{i} * 4;
  return at + Read<uint32_t>(data_ + at);  // at most 2^31 + 2^32: no overflow in size_t
}

// A string is a 4-byte length followed by its bytes. At s = 148 with length 5, the text occupies
// 152 to 156. The length may be read only after the first check, and the text needs the second.
// The returned view points into the buffer and must not outlive it.
std::string_view VectorView::String(uint32_t i) const {
  const size_t s = FollowOffset(i);
  if (!Fits(s, 4, size_)) Fail("string " + std::to_string(i) + " starts past the end of the buffer");
  const uint32_t len = Read<uint32_t>(data_ + s);
  if (!Fits(s + 4, len, size_)) Fail("string " + std::to_string(i) + " runs past the end of the buffer");
  return {reinterpret_cast<const char*>(data_ + s + 4), len};
}

// Checks just the 4 bytes that open a table. Its vtable and fields are checked later, when
// TableView::Vector reads through the position.
int32_t VectorView::TablePosition(uint32_t i) const {
  const size_t t = FollowOffset(i);
  if (!Fits(t, 4, size_)) Fail("table " + std::to_string(i) + " lies past the end of the buffer");
  return static_cast<int32_t>(t);  // buffers are below 2 GiB
}

namespace detail {

// `field` is a byte offset into the vtable, not a field number. Example: pos_ 40 holding 16 puts
// the vtable at 24; field 4 reads the entry at 28; an entry of 8 puts the field at 48; a stored 20
// there leads to the vector at 68. Its count is at 68 and its elements start at 72. Each step is
// bounds-checked before its bytes are read, so the order of checks and reads must stay.
std::optional<VectorView> TableView::Vector(uint16_t field, uint32_t elementSize) const {
  if (!bb_) Fail("table view has no buffer");
  const uint8_t* d = bb_->data();
  const size_t n = bb_->size();
  if (pos_ < 0 || !Fits(uint64_t(pos_), 4, n))
    Fail("table at " + std::to_string(pos_) + " lies outside the buffer of " + std::to_string(n) + " bytes");
  // The distance is signed and subtracted, so the vtable may lie before or after the table. 64-bit
  // arithmetic keeps extreme values from overflowing before the range test.
  const int64_t vt = int64_t{pos_} - Read<int32_t>(d + pos_);
  if (vt < 0 || !Fits(uint64_t(vt), 2, n)) Fail("vtable of the table at " + std::to_string(pos_) + " lies outside the buffer");
  // This size comes from the data and is only a claim, hence the separate check that the field's
  // entry really lies in the buffer. A size of 6 covers field 4 but not field 6, since 6 + 2 > 6.
  const uint16_t vtSize = Read<uint16_t>(d + vt);
  if (uint32_t{field} + 2 > vtSize) return std::nullopt;  // field added after this table was written
  if (!Fits(uint64_t(vt) + field, 2, n)) Fail("vtable of the table at " + std::to_string(pos_) + " is truncated");
  const uint16_t off = Read<uint16_t>(d + vt + field);
  // A zero entry means the writer left the field out, which reads the same as a vtable too short
  // to mention it.
  if (off == 0) return std::nullopt;
  const uint64_t fp = uint64_t(pos_) + off;
  if (!Fits(fp, 4, n)) Fail("field of the table at " + std::to_string(pos_) + " lies past the end of the buffer");
  const uint64_t vp = fp + Read<uint32_t>(d + fp);
  if (!Fits(vp, 4, n)) Fail("vector at " + std::to_string(vp) + " lies past the end of the buffer");
  const uint32_t count = Read<uint32_t>(d + vp);
  // The product is taken in 64 bits: a count of 0x40000000 with 4-byte elements would wrap to 0 in
  // 32 bits and pass the check.
  if (!Fits(vp + 4, uint64_t{count} * elementSize, n))
    Fail("vector of " + std::to_string(count) + " elements at " + std::to_string(vp) + " runs past the end of the buffer");
  // The view is made from the buffer itself, not from the shared pointer, so someone else must
  // keep the buffer alive while it is used.
  return VectorView(*bb_, static_cast<size_t>(vp + 4), count, elementSize);
}

// The root offset is relative to the buffer's Position: at position 4, a stored 16 gives root 20.
// Only the root's first byte is checked here; TableView::Vector checks the rest on the first field
// read.
int32_t TableView::RootPosition(const ByteBufferPtr& buffer) {
  if (!buffer) Fail("no buffer");
  const int32_t p = buffer->Position();
  if (!Fits(uint64_t(p), 4, buffer->size()))
    Fail("buffer of " + std::to_string(buffer->size()) + " bytes has no root offset at " + std::to_string(p));
  const uint64_t root = uint64_t(p) + Read<uint32_t>(buffer->data() + p);
  if (root >= buffer->size()) Fail("root table offset points past the end of the buffer");
  return static_cast<int32_t>(root);
}

}  // namespace detail

// ---- BaseData ----

void BaseData::ValidateVersion() { ValidateLinkedVersion(); }

BaseData BaseData::GetRootAsBaseData(ByteBufferPtr buffer) {
  // Taken in its own statement because the next line moves the buffer away; as arguments of one
  // call, the move could happen first.
  const int32_t root = detail::TableView::RootPosition(buffer);
  return BaseData(root, std::move(buffer));
}

// Without a data vector the result is 0 for any j; with one, a bad j throws. DataLength tells a
// stored 0 from an absent vector.
uint32_t BaseData::Data(int32_t j) const {
  auto v = DataVector();
  return v ? v->U32(CheckIndex(j, *v, "BaseData.Data")) : 0;
}
// A loop over DataLength and Data walks the vtable for every element; GetDataArray resolves the
// vector once.
int32_t BaseData::DataLength() const { return Length(DataVector()); }
std::optional<BytesSegment> BaseData::GetDataBytes() const { return Segment(ByteBuffer(), DataVector()); }
std::optional<std::vector<uint32_t>> BaseData::GetDataArray() const { return Copy<uint32_t>(DataVector()); }

flatbuffers::uoffset_t BaseData::StartBaseData(flatbuffers::FlatBufferBuilder& builder) { return builder.StartTable(); }
void BaseData::AddData(flatbuffers::FlatBufferBuilder& builder, VectorOffset data) {
  // AddOffset skips a null offset, so the field then reads as absent. An empty vector has a real
  // offset and reads as present with length 0.
  builder.AddOffset(WireRow::VT_DATA, data);
}
// `start` must be the value StartBaseData gave for this table. No other table, vector or string
// may be built between the two calls.
flatbuffers::Offset<BaseData> BaseData::EndBaseData(flatbuffers::FlatBufferBuilder& builder,
                                                    flatbuffers::uoffset_t start) {
  return flatbuffers::Offset<BaseData>(builder.EndTable(start));
}
// Does start, add and end in one call, so the data vector must be finished beforehand.
flatbuffers::Offset<BaseData> BaseData::CreateBaseData(flatbuffers::FlatBufferBuilder& builder, VectorOffset data) {
  return flatbuffers::Offset<BaseData>(wire::cfg::CreateBaseData(builder, As<flatbuffers::Vector<uint32_t>>(data)).o);
}
VectorOffset BaseData::CreateDataVector(flatbuffers::FlatBufferBuilder& builder, std::span<const uint32_t> data) {
  return PushVector(builder, data);
}
VectorOffset BaseData::CreateDataVectorBlock(flatbuffers::FlatBufferBuilder& builder, std::span<const uint32_t> data) {
  return BlockVector(builder, data);
}
// The caller then pushes numElems values, last to first, and ends the vector with the same count.
// A negative count throws before the builder is touched.
void BaseData::StartDataVector(flatbuffers::FlatBufferBuilder& builder, int32_t numElems) {
  builder.StartVector(Count(numElems), 4);
}

// ---- ConfigInfo: reading ----

void ConfigInfo::ValidateVersion() { ValidateLinkedVersion(); }

ConfigInfo ConfigInfo::GetRootAsConfigInfo(ByteBufferPtr buffer) {
  // Finds the root without verifying the contents; VerifyConfigInfo is a separate call.
  const int32_t root = detail::TableView::RootPosition(buffer);
  return ConfigInfo(root, std::move(buffer));
}

// Checks the whole structure from Position onwards and answers false, even for a null buffer,
// instead of throwing.
bool ConfigInfo::VerifyConfigInfo(const ByteBufferPtr& buffer) {
  if (!buffer) return false;
  const size_t p = static_cast<size_t>(buffer->Position());
  // Cannot wrap, since TableBytes keeps the position within the size.
  const size_t len = buffer->size() - p;
  // The verifier asserts this limit in its constructor, so an oversized buffer is turned down
  // before one is made.
  if (len >= FLATBUFFERS_MAX_BUFFER_SIZE) return false;
  flatbuffers::Verifier verifier(buffer->data() + p, len);
  // The null identifier means no file identifier is required, which matches the plain Finish in
  // FinishConfigInfoBuffer.
  return verifier.VerifyBuffer<WireInfo>(nullptr);
}

// The enum value doubles as the vtable offset, and the switch supplies the element size: 4 for
// offsets to rows or strings, 8 for uint64_t, 1 for bytes. A size here must agree with the readers
// of that field (U64, Copy<uint64_t> and so on), and a new field needs a case.
std::optional<VectorView> ConfigInfo::Vector(Field field) const {
  const auto at = static_cast<uint16_t>(field);
  switch (field) {
    case Field::Data:
    case Field::SonTable:
    case Field::IndexToKey:
    case Field::Strings:
      return t_.Vector(at, 4);
    case Field::IndexToId:
    case Field::IndexToKeyInt:
    case Field::Bint:
    case Field::MaxKey:
      return t_.Vector(at, 8);
    case Field::DataType:
    case Field::SonTableType:
      return t_.Vector(at, 1);
  }
  // Reached only by a value cast to Field that names none of the cases.
  Fail("unknown ConfigInfo field");
}

// The row is a position plus the shared buffer, so no cells are copied. An absent vector gives
// nothing for any j, while a bad j in a present one throws.
std::optional<BaseData> ConfigInfo::Data(int32_t j) const {
  auto v = Vector(Field::Data);
  if (!v) return std::nullopt;
  return BaseData(v->TablePosition(CheckIndex(j, *v, "ConfigInfo.Data")), ByteBuffer());
}
// Same row type as Data but its own vector. j counts from 0, unlike the 1-based cell references
// CfgUtil resolves.
std::optional<BaseData> ConfigInfo::SonTable(int32_t j) const {
  auto v = Vector(Field::SonTable);
  if (!v) return std::nullopt;
  return BaseData(v->TablePosition(CheckIndex(j, *v, "ConfigInfo.SonTable")), ByteBuffer());
}
// An absent vector gives 0, which a stored id of 0 would give too; IndexToIdLength separates the
// two.
uint64_t ConfigInfo::IndexToId(int32_t j) const {
  auto v = Vector(Field::IndexToId);
  return v ? v->U64(CheckIndex(j, *v, "ConfigInfo.IndexToId")) : 0;
}
// Copies the text out of the buffer, so the result may outlive the table. Nothing means the vector
// is absent; an empty key comes back as an empty string.
std::optional<std::string> ConfigInfo::IndexToKey(int32_t j) const {
  auto v = Vector(Field::IndexToKey);
  if (!v) return std::nullopt;
  return std::string(v->String(CheckIndex(j, *v, "ConfigInfo.IndexToKey")));
}
uint64_t ConfigInfo::IndexToKeyInt(int32_t j) const {
  auto v = Vector(Field::IndexToKeyInt);
  return v ? v->U64(CheckIndex(j, *v, "ConfigInfo.IndexToKeyInt")) : 0;
}
uint64_t ConfigInfo::Bint(int32_t j) const {
  auto v = Vector(Field::Bint);
  return v ? v->U64(CheckIndex(j, *v, "ConfigInfo.Bint")) : 0;
}
std::optional<std::string> ConfigInfo::Strings(int32_t j) const {
  auto v = Vector(Field::Strings);
  if (!v) return std::nullopt;
  return std::string(v->String(CheckIndex(j, *v, "ConfigInfo.Strings")));
}
uint64_t ConfigInfo::MaxKey(int32_t j) const {
  auto v = Vector(Field::MaxKey);
  return v ? v->U64(CheckIndex(j, *v, "ConfigInfo.MaxKey")) : 0;
}
uint8_t ConfigInfo::DataType(int32_t j) const {
  auto v = Vector(Field::DataType);
  return v ? v->U8(CheckIndex(j, *v, "ConfigInfo.DataType")) : 0;
}
uint8_t ConfigInfo::SonTableType(int32_t j) const {
  auto v = Vector(Field::SonTableType);
  return v ? v->U8(CheckIndex(j, *v, "ConfigInfo.SonTableType")) : 0;
}

// Each length is read from its own vector and nothing here compares them. Code that walks Data
// beside IndexToId or IndexToKey must check both lengths, as either vector may be absent or
// shorter.
int32_t ConfigInfo::DataLength() const { return Length(Vector(Field::Data)); }
int32_t ConfigInfo::SonTableLength() const { return Length(Vector(Field::SonTable)); }
int32_t ConfigInfo::IndexToIdLength() const { return Length(Vector(Field::IndexToId)); }
int32_t ConfigInfo::IndexToKeyLength() const { return Length(Vector(Field::IndexToKey)); }
int32_t ConfigInfo::IndexToKeyIntLength() const { return Length(Vector(Field::IndexToKeyInt)); }
int32_t ConfigInfo::BintLength() const { return Length(Vector(Field::Bint)); }
int32_t ConfigInfo::StringsLength() const { return Length(Vector(Field::Strings)); }
int32_t ConfigInfo::MaxKeyLength() const { return Length(Vector(Field::MaxKey)); }
int32_t ConfigInfo::DataTypeLength() const { return Length(Vector(Field::DataType)); }
int32_t ConfigInfo::SonTableTypeLength() const { return Length(Vector(Field::SonTableType)); }

std::optional<BytesSegment> ConfigInfo::GetIndexToIdBytes() const { return Segment(ByteBuffer(), Vector(Field::IndexToId)); }
std::optional<BytesSegment> ConfigInfo::GetIndexToKeyIntBytes() const {
  return Segment(ByteBuffer(), Vector(Field::IndexToKeyInt));
}
std::optional<BytesSegment> ConfigInfo::GetBintBytes() const { return Segment(ByteBuffer(), Vector(Field::Bint)); }
std::optional<BytesSegment> ConfigInfo::GetMaxKeyBytes() const { return Segment(ByteBuffer(), Vector(Field::MaxKey)); }
std::optional<BytesSegment> ConfigInfo::GetDataTypeBytes() const { return Segment(ByteBuffer(), Vector(Field::DataType)); }
std::optional<BytesSegment> ConfigInfo::GetSonTableTypeBytes() const {
  return Segment(ByteBuffer(), Vector(Field::SonTableType));
}

// The element type given to Copy has to match the size ConfigInfo::Vector uses for the same field.
std::optional<std::vector<uint64_t>> ConfigInfo::GetIndexToIdArray() const { return Copy<uint64_t>(Vector(Field::IndexToId)); }
std::optional<std::vector<uint64_t>> ConfigInfo::GetIndexToKeyIntArray() const {
  return Copy<uint64_t>(Vector(Field::IndexToKeyInt));
}
std::optional<std::vector<uint64_t>> ConfigInfo::GetBintArray() const { return Copy<uint64_t>(Vector(Field::Bint)); }
std::optional<std::vector<uint64_t>> ConfigInfo::GetMaxKeyArray() const { return Copy<uint64_t>(Vector(Field::MaxKey)); }
std::optional<std::vector<uint8_t>> ConfigInfo::GetDataTypeArray() const { return Copy<uint8_t>(Vector(Field::DataType)); }
std::optional<std::vector<uint8_t>> ConfigInfo::GetSonTableTypeArray() const {
  return Copy<uint8_t>(Vector(Field::SonTableType));
}

// ---- ConfigInfo: building ----

flatbuffers::uoffset_t ConfigInfo::StartConfigInfo(flatbuffers::FlatBufferBuilder& builder) { return builder.StartTable(); }
// These calls belong between StartConfigInfo and EndConfigInfo. Their order does not affect
// readers, who find fields through the vtable.
void ConfigInfo::AddData(flatbuffers::FlatBufferBuilder& b, VectorOffset o) { b.AddOffset(WireInfo::VT_DATA, o); }
void ConfigInfo::AddSonTable(flatbuffers::FlatBufferBuilder& b, VectorOffset o) { b.AddOffset(WireInfo::VT_SON_TABLE, o); }
void ConfigInfo::AddIndexToId(flatbuffers::FlatBufferBuilder& b, VectorOffset o) {
  b.AddOffset(WireInfo::VT_INDEX_TO_ID, o);
}
void ConfigInfo::AddIndexToKey(flatbuffers::FlatBufferBuilder& b, VectorOffset o) {
  b.AddOffset(WireInfo::VT_INDEX_TO_KEY, o);
}
void ConfigInfo::AddIndexToKeyInt(flatbuffers::FlatBufferBuilder& b, VectorOffset o) {
  b.AddOffset(WireInfo::VT_INDEX_TO_KEY_INT, o);
}
void ConfigInfo::AddBint(flatbuffers::FlatBufferBuilder& b, VectorOffset o) { b.AddOffset(WireInfo::VT_BINT, o); }
void ConfigInfo::AddStrings(flatbuffers::FlatBufferBuilder& b, VectorOffset o) { b.AddOffset(WireInfo::VT_STRINGS, o); }
void ConfigInfo::AddMaxKey(flatbuffers::FlatBufferBuilder& b, VectorOffset o) { b.AddOffset(WireInfo::VT_MAX_KEY, o); }
void ConfigInfo::AddDataType(flatbuffers::FlatBufferBuilder& b, VectorOffset o) { b.AddOffset(WireInfo::VT_DATA_TYPE, o); }
void ConfigInfo::AddSonTableType(flatbuffers::FlatBufferBuilder& b, VectorOffset o) {
  b.AddOffset(WireInfo::VT_SON_TABLE_TYPE, o);
}
flatbuffers::Offset<ConfigInfo> ConfigInfo::EndConfigInfo(flatbuffers::FlatBufferBuilder& builder,
                                                          flatbuffers::uoffset_t start) {
  return flatbuffers::Offset<ConfigInfo>(builder.EndTable(start));
}

// All ten vectors have the same C++ type, so two swapped arguments still compile, and As then
// labels them by position. A null offset leaves its field out.
flatbuffers::Offset<ConfigInfo> ConfigInfo::CreateConfigInfo(flatbuffers::FlatBufferBuilder& builder, VectorOffset data,
                                                             VectorOffset son_table, VectorOffset index_to_id,
                                                             VectorOffset index_to_key, VectorOffset index_to_key_int,
                                                             VectorOffset bint, VectorOffset strings,
                                                             VectorOffset max_key, VectorOffset data_type,
                                                             VectorOffset son_table_type) {
  // The generated builder adds the fields from son_table_type back to data.
  auto root = wire::cfg::CreateConfigInfo(builder, As<WireRows>(data), As<WireRows>(son_table), As<WireU64>(index_to_id),
                                          As<WireTexts>(index_to_key), As<WireU64>(index_to_key_int), As<WireU64>(bint),
                                          As<WireTexts>(strings), As<WireU64>(max_key), As<WireU8>(data_type),
                                          As<WireU8>(son_table_type));
  // Same offset under the cfg type, as the finishing functions below expect.
  return flatbuffers::Offset<ConfigInfo>(root.o);
}

// Both Create forms share one implementation because offsets cannot be block-copied. Start leaves
// the pushing and ending to the caller.
#define CFG_OFFSET_VECTOR_BUILDERS(Name, T)                                                                           \
  VectorOffset ConfigInfo::Create##Name##Vector(flatbuffers::FlatBufferBuilder& b, std::span<const T> data) {          \
    return OffsetVector(b, data);                                                                                     \
  }                                                                                                                   \
  VectorOffset ConfigInfo::Create##Name##VectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const T> data) {     \
    return OffsetVector(b, data);                                                                                     \
  }                                                                                                                   \
  void ConfigInfo::Start##Name##Vector(flatbuffers::FlatBufferBuilder& b, int32_t numElems) {                  \
    b.StartVector(Count(numElems), sizeof(flatbuffers::uoffset_t));                                            \
  }

// Here the two forms differ only in how they write: one push per element or a single block.
// sizeof(T) sets the stored width.
#define CFG_SCALAR_VECTOR_BUILDERS(Name, T)                                                                           \
  VectorOffset ConfigInfo::Create##Name##Vector(flatbuffers::FlatBufferBuilder& b, std::span<const T> data) {          \
    return PushVector(b, data);                                                                                       \
  }                                                                                                                   \
  VectorOffset ConfigInfo::Create##Name##VectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const T> data) {     \
    return BlockVector(b, data);                                                                                      \
  }                                                                                                                   \
  void ConfigInfo::Start##Name##Vector(flatbuffers::FlatBufferBuilder& b, int32_t numElems) {                         \
    b.StartVector(Count(numElems), sizeof(T));                                                                        \
  }

// Data, for example, becomes CreateDataVector, CreateDataVectorBlock and StartDataVector. Each
// field's T must have the width ConfigInfo::Vector reads it with, so a field changed in one place
// must change in the other.
CFG_OFFSET_VECTOR_BUILDERS(Data, RowOffset)
CFG_OFFSET_VECTOR_BUILDERS(SonTable, RowOffset)
CFG_OFFSET_VECTOR_BUILDERS(IndexToKey, TextOffset)
CFG_OFFSET_VECTOR_BUILDERS(Strings, TextOffset)
CFG_SCALAR_VECTOR_BUILDERS(IndexToId, uint64_t)
CFG_SCALAR_VECTOR_BUILDERS(IndexToKeyInt, uint64_t)
CFG_SCALAR_VECTOR_BUILDERS(Bint, uint64_t)
CFG_SCALAR_VECTOR_BUILDERS(MaxKey, uint64_t)
CFG_SCALAR_VECTOR_BUILDERS(DataType, uint8_t)
CFG_SCALAR_VECTOR_BUILDERS(SonTableType, uint8_t)

#undef CFG_OFFSET_VECTOR_BUILDERS
#undef CFG_SCALAR_VECTOR_BUILDERS

void ConfigInfo::FinishConfigInfoBuffer(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<ConfigInfo> root) {
  // Writes the root offset that RootPosition reads. It comes last: a finished builder accepts
  // nothing more until it is cleared.
  builder.Finish(root);
}
void ConfigInfo::FinishSizePrefixedConfigInfoBuffer(flatbuffers::FlatBufferBuilder& builder,
                                                    flatbuffers::Offset<ConfigInfo> root) {
  // Puts a 4-byte length before the root offset. To read such bytes with GetRootAsConfigInfo, the
  // buffer's position must be 4 so that the length is skipped.
  builder.FinishSizePrefixed(root);
}

}  // namespace cfg
