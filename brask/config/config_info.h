#pragma once
// Views of a configuration table buffer (root ConfigInfo, rows BaseData, layout in
// config_info.fbs) and the builders that write one.
//
// A view is a shared buffer plus a table position. Every read checks the offsets it follows
// against the buffer and every element index against its vector, so no view reads outside its
// buffer, whatever bytes it holds or position it is aimed at; a bad read throws TableError.
// Absent fields read as the schema's defaults: length 0, scalar 0, text or row nothing.
#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cfg {

// A read outside the buffer, an element index out of range, or a misused builder.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of one table buffer and the position its root offset is read from. Immutable, so
// views share it freely.
class TableBytes {
 public:
  explicit TableBytes(std::string bytes, int32_t position = 0);
  static std::shared_ptr<const TableBytes> Make(std::string bytes, int32_t position = 0);

  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  size_t size() const { return bytes_.size(); }
  int32_t Position() const { return position_; }

 private:
  std::string bytes_;
  int32_t position_;
};

using ByteBufferPtr = std::shared_ptr<const TableBytes>;

// A vector's raw elements as a run of the buffer; holds the buffer alive.
struct BytesSegment {
  ByteBufferPtr buffer;
  size_t offset = 0;
  size_t count = 0;

  std::span<const uint8_t> bytes() const { return {buffer->data() + offset, count}; }
};

// One vector, located and bounds-checked once, for bulk reads on the C++ side. It points into
// the buffer: keep a view of that buffer alive while using it.
class VectorView {
 public:
  VectorView(const TableBytes& bytes, size_t start, uint32_t count, uint32_t elementSize)
      : data_(bytes.data()), size_(bytes.size()), start_(start), count_(count), elementSize_(elementSize) {}

  uint32_t size() const { return count_; }
  size_t start() const { return start_; }
  size_t byteCount() const { return size_t{count_} * elementSize_; }
  const uint8_t* bytes() const { return data_ + start_; }

  uint8_t U8(uint32_t i) const { return Scalar<uint8_t>(i); }
  uint32_t U32(uint32_t i) const { return Scalar<uint32_t>(i); }
  uint64_t U64(uint32_t i) const { return Scalar<uint64_t>(i); }
  // Element i of a vector of strings; throws when the string leaves the buffer.
  std::string_view String(uint32_t i) const;
  // Position of the table that element i of a vector of tables points at.
  int32_t TablePosition(uint32_t i) const;

 private:
  template <class T>
  T Scalar(uint32_t i) const {
    CheckElement(i, sizeof(T));
    T v;
    std::memcpy(&v, data_ + start_ + size_t{i} * sizeof(T), sizeof(T));
    return v;
  }
  void CheckElement(uint32_t i, size_t elementSize) const;
  size_t FollowOffset(uint32_t i) const;

  const uint8_t* data_;
  size_t size_;
  size_t start_;
  uint32_t count_;
  uint32_t elementSize_;
};

// The untyped vector offset of the builders, as FlatBufferBuilder::EndVector gives it.
using VectorOffset = flatbuffers::Offset<void>;

namespace detail {
// The position and buffer shared by both views; each read walks from here with checks.
class TableView {
 public:
  TableView() = default;
  TableView(int32_t position, ByteBufferPtr buffer) : bb_(std::move(buffer)), pos_(position) {}

  const ByteBufferPtr& buffer() const { return bb_; }
  int32_t position() const { return pos_; }
  void reset(int32_t position, ByteBufferPtr buffer) {
    bb_ = std::move(buffer);
    pos_ = position;
  }
  // The vector in the field at vtable offset `field`, or nothing when the field is absent.
  std::optional<VectorView> Vector(uint16_t field, uint32_t elementSize) const;
  static int32_t RootPosition(const ByteBufferPtr& buffer);

 private:
  ByteBufferPtr bb_;
  int32_t pos_ = 0;
};
}  // namespace detail

// One row: its cells, unsigned 32-bit, in column order.
class BaseData {
 public:
  BaseData() = default;
  BaseData(int32_t position, ByteBufferPtr buffer) : t_(position, std::move(buffer)) {}

  static void ValidateVersion();
  static BaseData GetRootAsBaseData(ByteBufferPtr buffer);
  void __init(int32_t position, ByteBufferPtr buffer) { t_.reset(position, std::move(buffer)); }
  BaseData& __assign(int32_t position, ByteBufferPtr buffer) {
    __init(position, std::move(buffer));
    return *this;
  }
  const ByteBufferPtr& ByteBuffer() const { return t_.buffer(); }
  int32_t Position() const { return t_.position(); }

  uint32_t Data(int32_t j) const;
  int32_t DataLength() const;
  std::optional<BytesSegment> GetDataBytes() const;
  std::optional<std::vector<uint32_t>> GetDataArray() const;

  // The `data` vector for bulk reads; nothing when absent.
  std::optional<VectorView> DataVector() const { return t_.Vector(kData, 4); }

  // Builders. StartBaseData gives the table start that EndBaseData takes.
  static flatbuffers::uoffset_t StartBaseData(flatbuffers::FlatBufferBuilder& builder);
  static void AddData(flatbuffers::FlatBufferBuilder& builder, VectorOffset data);
  static flatbuffers::Offset<BaseData> EndBaseData(flatbuffers::FlatBufferBuilder& builder,
                                                   flatbuffers::uoffset_t start);
  static flatbuffers::Offset<BaseData> CreateBaseData(flatbuffers::FlatBufferBuilder& builder,
                                                      VectorOffset data = VectorOffset());
  static VectorOffset CreateDataVector(flatbuffers::FlatBufferBuilder& builder, std::span<const uint32_t> data);
  static VectorOffset CreateDataVectorBlock(flatbuffers::FlatBufferBuilder& builder, std::span<const uint32_t> data);
  // Starts a vector of numElems cells; push them last to first, then builder.EndVector(numElems).
  static void StartDataVector(flatbuffers::FlatBufferBuilder& builder, int32_t numElems);

 private:
  static constexpr uint16_t kData = 4;
  detail::TableView t_;
};

// The root table: rows, sub-table rows, keys, ids and the side vectors that cells refer to.
class ConfigInfo {
 public:
  // Vtable offsets of the fields, in schema order.
  enum class Field : uint16_t {
    Data = 4,
    SonTable = 6,
    IndexToId = 8,
    IndexToKey = 10,
    IndexToKeyInt = 12,
    Bint = 14,
    Strings = 16,
    MaxKey = 18,
    DataType = 20,
    SonTableType = 22,
  };

  ConfigInfo() = default;
  ConfigInfo(int32_t position, ByteBufferPtr buffer) : t_(position, std::move(buffer)) {}

  static void ValidateVersion();
  // Root table of the buffer: its position plus the little-endian offset stored there.
  static ConfigInfo GetRootAsConfigInfo(ByteBufferPtr buffer);
  // True when the buffer, from its position, is a well-formed ConfigInfo (no identifier, no size prefix).
  static bool VerifyConfigInfo(const ByteBufferPtr& buffer);
  void __init(int32_t position, ByteBufferPtr buffer) { t_.reset(position, std::move(buffer)); }
  ConfigInfo& __assign(int32_t position, ByteBufferPtr buffer) {
    __init(position, std::move(buffer));
    return *this;
  }
  const ByteBufferPtr& ByteBuffer() const { return t_.buffer(); }
  int32_t Position() const { return t_.position(); }

  std::optional<BaseData> Data(int32_t j) const;
  std::optional<BaseData> SonTable(int32_t j) const;
  uint64_t IndexToId(int32_t j) const;
  std::optional<std::string> IndexToKey(int32_t j) const;
  uint64_t IndexToKeyInt(int32_t j) const;
  uint64_t Bint(int32_t j) const;
  std::optional<std::string> Strings(int32_t j) const;
  uint64_t MaxKey(int32_t j) const;
  uint8_t DataType(int32_t j) const;
  uint8_t SonTableType(int32_t j) const;

  int32_t DataLength() const;
  int32_t SonTableLength() const;
  int32_t IndexToIdLength() const;
  int32_t IndexToKeyLength() const;
  int32_t IndexToKeyIntLength() const;
  int32_t BintLength() const;
  int32_t StringsLength() const;
  int32_t MaxKeyLength() const;
  int32_t DataTypeLength() const;
  int32_t SonTableTypeLength() const;

  std::optional<BytesSegment> GetIndexToIdBytes() const;
  std::optional<BytesSegment> GetIndexToKeyIntBytes() const;
  std::optional<BytesSegment> GetBintBytes() const;
  std::optional<BytesSegment> GetMaxKeyBytes() const;
  std::optional<BytesSegment> GetDataTypeBytes() const;
  std::optional<BytesSegment> GetSonTableTypeBytes() const;

  std::optional<std::vector<uint64_t>> GetIndexToIdArray() const;
  std::optional<std::vector<uint64_t>> GetIndexToKeyIntArray() const;
  std::optional<std::vector<uint64_t>> GetBintArray() const;
  std::optional<std::vector<uint64_t>> GetMaxKeyArray() const;
  std::optional<std::vector<uint8_t>> GetDataTypeArray() const;
  std::optional<std::vector<uint8_t>> GetSonTableTypeArray() const;

  // A field's vector for bulk reads; nothing when absent.
  std::optional<VectorView> Vector(Field field) const;

  // Builders. StartConfigInfo gives the table start that EndConfigInfo takes; an offset of 0
  // leaves its field out.
  static flatbuffers::uoffset_t StartConfigInfo(flatbuffers::FlatBufferBuilder& builder);
  static void AddData(flatbuffers::FlatBufferBuilder& builder, VectorOffset data);
  static void AddSonTable(flatbuffers::FlatBufferBuilder& builder, VectorOffset sonTable);
  static void AddIndexToId(flatbuffers::FlatBufferBuilder& builder, VectorOffset indexToId);
  static void AddIndexToKey(flatbuffers::FlatBufferBuilder& builder, VectorOffset indexToKey);
  static void AddIndexToKeyInt(flatbuffers::FlatBufferBuilder& builder, VectorOffset indexToKeyInt);
  static void AddBint(flatbuffers::FlatBufferBuilder& builder, VectorOffset bint);
  static void AddStrings(flatbuffers::FlatBufferBuilder& builder, VectorOffset strings);
  static void AddMaxKey(flatbuffers::FlatBufferBuilder& builder, VectorOffset maxKey);
  static void AddDataType(flatbuffers::FlatBufferBuilder& builder, VectorOffset dataType);
  static void AddSonTableType(flatbuffers::FlatBufferBuilder& builder, VectorOffset sonTableType);
  static flatbuffers::Offset<ConfigInfo> EndConfigInfo(flatbuffers::FlatBufferBuilder& builder,
                                                       flatbuffers::uoffset_t start);
  static flatbuffers::Offset<ConfigInfo> CreateConfigInfo(
      flatbuffers::FlatBufferBuilder& builder, VectorOffset data = VectorOffset(),
      VectorOffset son_table = VectorOffset(), VectorOffset index_to_id = VectorOffset(),
      VectorOffset index_to_key = VectorOffset(), VectorOffset index_to_key_int = VectorOffset(),
      VectorOffset bint = VectorOffset(), VectorOffset strings = VectorOffset(),
      VectorOffset max_key = VectorOffset(), VectorOffset data_type = VectorOffset(),
      VectorOffset son_table_type = VectorOffset());

  // Vector builders: Create*Vector writes the elements last to first so they read back in
  // order, Create*VectorBlock writes a whole array or a segment of one (a span), Start*Vector
  // starts a vector of numElems elements to push last to first before builder.EndVector(numElems).
  using RowOffset = flatbuffers::Offset<BaseData>;
  using TextOffset = flatbuffers::Offset<flatbuffers::String>;
  static VectorOffset CreateDataVector(flatbuffers::FlatBufferBuilder& b, std::span<const RowOffset> data);
  static VectorOffset CreateDataVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const RowOffset> data);
  static void StartDataVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateSonTableVector(flatbuffers::FlatBufferBuilder& b, std::span<const RowOffset> data);
  static VectorOffset CreateSonTableVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const RowOffset> data);
  static void StartSonTableVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateIndexToIdVector(flatbuffers::FlatBufferBuilder& b, std::span<const uint64_t> data);
  static VectorOffset CreateIndexToIdVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const uint64_t> data);
  static void StartIndexToIdVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateIndexToKeyVector(flatbuffers::FlatBufferBuilder& b, std::span<const TextOffset> data);
  static VectorOffset CreateIndexToKeyVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const TextOffset> data);
  static void StartIndexToKeyVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateIndexToKeyIntVector(flatbuffers::FlatBufferBuilder& b, std::span<const uint64_t> data);
  static VectorOffset CreateIndexToKeyIntVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const uint64_t> data);
  static void StartIndexToKeyIntVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateBintVector(flatbuffers::FlatBufferBuilder& b, std::span<const uint64_t> data);
  static VectorOffset CreateBintVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const uint64_t> data);
  static void StartBintVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateStringsVector(flatbuffers::FlatBufferBuilder& b, std::span<const TextOffset> data);
  static VectorOffset CreateStringsVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const TextOffset> data);
  static void StartStringsVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateMaxKeyVector(flatbuffers::FlatBufferBuilder& b, std::span<const uint64_t> data);
  static VectorOffset CreateMaxKeyVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const uint64_t> data);
  static void StartMaxKeyVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateDataTypeVector(flatbuffers::FlatBufferBuilder& b, std::span<const uint8_t> data);
  static VectorOffset CreateDataTypeVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const uint8_t> data);
  static void StartDataTypeVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);
  static VectorOffset CreateSonTableTypeVector(flatbuffers::FlatBufferBuilder& b, std::span<const uint8_t> data);
  static VectorOffset CreateSonTableTypeVectorBlock(flatbuffers::FlatBufferBuilder& b, std::span<const uint8_t> data);
  static void StartSonTableTypeVector(flatbuffers::FlatBufferBuilder& b, int32_t numElems);

  static void FinishConfigInfoBuffer(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<ConfigInfo> root);
  static void FinishSizePrefixedConfigInfoBuffer(flatbuffers::FlatBufferBuilder& builder,
                                                 flatbuffers::Offset<ConfigInfo> root);

 private:
  detail::TableView t_;
};

}  // namespace cfg
