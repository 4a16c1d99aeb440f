// The table views and their builders for scripts: CS.cfg.ConfigInfo, CS.cfg.BaseData, and the
// FlatBuffers pieces they take (CS.FlatBuffers.ByteBuffer, CS.FlatBuffers.FlatBufferBuilder).
// Offsets cross as integers. The raw-address block builders stay on the C++ side.
#include <flatbuffers/flatbuffers.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brask/config/config_info.h"
#include "brask/bindings.h"
#include "engine/script/class_binder.h"

namespace {

using cfg::BaseData;
using cfg::ConfigInfo;
using cfg::TableBytes;
using cfg::VectorOffset;
using engine::script::ClassBinder;
using engine::script::ScriptError;
using Builder = flatbuffers::FlatBufferBuilder;

// A bad read or a misused builder is the script's mistake: a plain script error with its text,
// so pcall sees the message.
template <class F>
decltype(auto) Checked(F&& f) {
  try {
    // Callbacks that return nothing go through here too, since returning a void call is allowed;
    // the Add and Start bindings rely on that.
    return f();
  } catch (const cfg::TableError& e) {
    // TableError is the one type translated. Any other exception, such as a failed allocation,
    // leaves Checked as it was thrown.
    throw ScriptError(e.what());
  }
}

// Results as scripts hold them: views as shared userdata, segments as byte strings.
template <class T>
T Lift(T v) {
  // Fallback for results that need no change: numbers, optional text and vectors. The plain
  // overloads that follow win over this template when their parameter matches equally well, so a
  // type gets special treatment just by having its own overload.
  return v;
}
// An absent row becomes a null pointer instead of an empty view, so a script can tell a missing
// row from a row with no cells. A present row moves into a new shared object, which still holds
// the buffer and so keeps the bytes alive even after the script drops the ConfigInfo it came from.
std::shared_ptr<BaseData> Lift(std::optional<BaseData> v) {
  return v ? std::make_shared<BaseData>(std::move(*v)) : nullptr;
}
std::shared_ptr<BaseData> Lift(BaseData v) { return std::make_shared<BaseData>(std::move(v)); }
std::shared_ptr<ConfigInfo> Lift(ConfigInfo v) { return std::make_shared<ConfigInfo>(std::move(v)); }
// The class is bound as a plain TableBytes, so the const has to come off for the pointer to match.
// The bytes stay immutable all the same: everything bound on ByteBuffer takes it by const
// reference. The cast shares ownership and copies nothing.
std::shared_ptr<TableBytes> Lift(const cfg::ByteBufferPtr& v) { return std::const_pointer_cast<TableBytes>(v); }
// Copies the segment into a string that no longer depends on the buffer. The length is passed
// explicitly because the elements may contain zero bytes, which would otherwise end the string
// early. An absent vector gives nothing, while a segment of count 0 gives an empty string.
std::optional<std::string> Lift(std::optional<cfg::BytesSegment> v) {
  if (!v) return std::nullopt;
  auto bytes = v->bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A member function bound with its errors checked and its result lifted.
template <auto M, class = decltype(M)>
struct Bound;
// Matches const member functions and turns one into a static function whose first parameter is the
// view, so its address can be handed to the binder. Non-const members such as __init and __assign
// do not match and need their own lambdas. Lift is looked up where this template is written: an
// overload for a cfg or std type must be declared before this point, or the generic one is used
// without a warning.
template <auto M, class R, class C, class... A>
struct Bound<M, R (C::*)(A...) const> {
  // For ConfigInfo::Data, a good index gives an optional row that Lift makes a shared BaseData; an
  // index past the vector throws TableError, which Checked turns into a script error. The result
  // is returned by value, so ByteBuffer hands out its own shared pointer and not a reference into
  // the view.
  static auto Call(const C& self, A... a) { return Checked([&] { return Lift((self.*M)(a...)); }); }
};
// The same for static functions, used for the two GetRootAs calls. Static builders are bound by
// lambdas instead, because their offsets must be converted to and from integers.
template <auto M, class R, class... A>
struct Bound<M, R (*)(A...)> {
  static auto Call(A... a) { return Checked([&] { return Lift(M(a...)); }); }
};

// Gives plain integers their row offset type again. The type is taken on trust from the field
// being built: nothing here tells a row's offset from a string's.
std::vector<ConfigInfo::RowOffset> Rows(const std::vector<uint32_t>& offsets) {
  return {offsets.begin(), offsets.end()};
}
std::vector<ConfigInfo::TextOffset> Texts(const std::vector<uint32_t>& offsets) {
  return {offsets.begin(), offsets.end()};
}

// Binds the byte buffer that views read from and the builder that produces one. Builder offsets
// are counted from the end of the data, because the builder grows towards the front; a number
// returned earlier therefore stays valid as more is written.
void BindFlatBuffers() {
  // Factories are used because Make returns a pointer to const, which Lift converts. Without a
  // position the root offset is read from byte 0. Length and ToArray cover the whole buffer,
  // whatever the position.
  ClassBinder<TableBytes>("FlatBuffers", "ByteBuffer")
      .Factory([](const std::string& bytes) { return Checked([&] { return Lift(TableBytes::Make(bytes)); }); })
      .Factory([](const std::string& bytes, int32_t position) {
        return Checked([&] { return Lift(TableBytes::Make(bytes, position)); });
      })
      .Property("Position", [](const TableBytes& b) { return b.Position(); })
      .Property("Length", [](const TableBytes& b) { return static_cast<int32_t>(b.size()); })
      .Method("ToArray", [](const TableBytes& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); });

  // A vector made by hand needs a Start*Vector call, its elements pushed last to first, then
  // EndVector with the same count. AddOffset wraps its number so that the builder stores a
  // distance and not the raw value that AddUint would store: with 24 bytes written, a string at
  // offset 12 is stored as 24 - 12 + 4 = 16. FlatBuffers does not allow nesting, so strings and
  // vectors must be complete before a table is started.
  ClassBinder<Builder>("FlatBuffers", "FlatBufferBuilder")
      .Constructor<>()
      .Constructor<uint32_t>()
      .Method("CreateString", [](Builder& b, const std::string& s) { return Checked([&] { return b.CreateString(s).o; }); })
      .Method("EndVector", [](Builder& b, uint32_t count) { return Checked([&] { return b.EndVector(count); }); })
      .Method("AddByte", [](Builder& b, uint8_t v) { Checked([&] { b.PushElement(v); }); })
      .Method("AddUint", [](Builder& b, uint32_t v) { Checked([&] { b.PushElement(v); }); })
      .Method("AddUlong", [](Builder& b, uint64_t v) { Checked([&] { b.PushElement(v); }); })
      .Method("AddOffset", [](Builder& b, uint32_t off) { Checked([&] { b.PushElement(flatbuffers::Offset<void>(off)); }); })
      .Property("Offset", [](const Builder& b) { return b.GetSize(); })
      .Method("SizedByteArray", [](const Builder& b) {
        // The builder must be finished first, as GetBufferPointer requires it. The pointer is
        // already at the first used byte, so GetSize bytes from there are the whole result.
        return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
      })
      .Method("DataBuffer", [](const Builder& b) {
        // Takes a copy, so later use of the builder does not change the buffer returned. Its
        // position is 0, which suits a buffer finished without a size prefix.
        return Lift(TableBytes::Make(std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize())));
      });
}

// A row is built in one of two ways: create the cell vector and pass its offset to CreateBaseData,
// or call StartBaseData, AddData and EndBaseData in that order, giving EndBaseData the number that
// StartBaseData returned. CreateBaseData without an offset makes a row with no cell vector, whose
// DataLength reads as 0.
void BindBaseData() {
  ClassBinder<BaseData>("cfg", "BaseData")
      .Constructor<>()
      .StaticMethod("ValidateVersion", &BaseData::ValidateVersion)
      .StaticMethod("GetRootAsBaseData", &Bound<&BaseData::GetRootAsBaseData>::Call)
      .Method("__init", [](BaseData& d, int32_t pos, cfg::ByteBufferPtr bb) { d.__init(pos, std::move(bb)); })
      .Method("__assign",
              [](BaseData& d, int32_t pos, cfg::ByteBufferPtr bb) -> BaseData& { return d.__assign(pos, std::move(bb)); })
      .Property("ByteBuffer", &Bound<&BaseData::ByteBuffer>::Call)
      .Method("Data", &Bound<&BaseData::Data>::Call)
      .Property("DataLength", &Bound<&BaseData::DataLength>::Call)
      .Method("GetDataBytes", &Bound<&BaseData::GetDataBytes>::Call)
      .Method("GetDataArray", &Bound<&BaseData::GetDataArray>::Call)
      .StaticMethod("StartBaseData", [](Builder& b) { return Checked([&] { return BaseData::StartBaseData(b); }); })
      .StaticMethod("AddData", [](Builder& b, uint32_t data) { Checked([&] { BaseData::AddData(b, VectorOffset(data)); }); })
      .StaticMethod("EndBaseData",
                    [](Builder& b, uint32_t start) { return Checked([&] { return BaseData::EndBaseData(b, start).o; }); })
      .StaticMethod("CreateBaseData",
                    [](Builder& b, uint32_t data) { return Checked([&] { return BaseData::CreateBaseData(b, VectorOffset(data)).o; }); })
      .StaticMethod("CreateBaseData", [](Builder& b) { return Checked([&] { return BaseData::CreateBaseData(b).o; }); })
      .StaticMethod("CreateDataVector", [](Builder& b, const std::vector<uint32_t>& cells) {
        // The result is the vector's offset, to be passed on to AddData or CreateBaseData.
        return Checked([&] { return BaseData::CreateDataVector(b, cells).o; });
      })
      .StaticMethod("CreateDataVectorBlock", [](Builder& b, const std::vector<uint32_t>& cells) {
        return Checked([&] { return BaseData::CreateDataVectorBlock(b, cells).o; });
      })
      .StaticMethod("StartDataVector", [](Builder& b, int32_t n) { Checked([&] { BaseData::StartDataVector(b, n); }); });
}

// The three builders of one vector field, elements given as a Lua sequence.
#define BRASK_VECTOR_BUILDERS(Name, Elem, Convert)                                                 \
  .StaticMethod("Create" #Name "Vector",                                                           \
                [](Builder& b, const std::vector<Elem>& v) {                                       \
                  return Checked([&] { return ConfigInfo::Create##Name##Vector(b, Convert(v)).o; }); \
                })                                                                                 \
      .StaticMethod("Create" #Name "VectorBlock",                                                  \
                    [](Builder& b, const std::vector<Elem>& v) {                                   \
                      return Checked([&] { return ConfigInfo::Create##Name##VectorBlock(b, Convert(v)).o; }); \
                    })                                                                             \
      .StaticMethod("Start" #Name "Vector",                                                        \
                    [](Builder& b, int32_t n) { Checked([&] { ConfigInfo::Start##Name##Vector(b, n); }); })

// Binds one Add function, to be called between StartConfigInfo and EndConfigInfo. Name is pasted
// into both the script name and the C++ call, so it must be spelled as in ConfigInfo. There is no
// semicolon because the expansion continues a chain of binder calls.
#define BRASK_FIELD_ADDER(Name)                  \
  .StaticMethod("Add" #Name, [](Builder& b, uint32_t off) { \
    Checked([&] { ConfigInfo::Add##Name(b, VectorOffset(off)); }); \
  })

// Fills the Convert slot of the vector macro for fields whose elements need no conversion. It
// returns a reference to the lambda's own parameter, which outlives the builder call, so the span
// made from it stays valid. The other converters return temporaries, which last until the end of
// that same expression.
template <class T>
const std::vector<T>& Same(const std::vector<T>& v) {
  return v;
}
// Narrows the script's numbers for the two byte-sized type vectors. Values above 255 keep their
// low 8 bits, so 300 is stored as 44.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& v) { return {v.begin(), v.end()}; }

// Lengths are bound as properties and element reads as methods. An index reaches the view
// unchanged, with no shift from Lua's usual counting from 1.
void BindConfigInfoClass() {
  ClassBinder<ConfigInfo>("cfg", "ConfigInfo")
      .Constructor<>()
      .StaticMethod("ValidateVersion", &ConfigInfo::ValidateVersion)
      .StaticMethod("GetRootAsConfigInfo", &Bound<&ConfigInfo::GetRootAsConfigInfo>::Call)
      .StaticMethod("VerifyConfigInfo", [](const cfg::ByteBufferPtr& bb) {
        // A null buffer answers false here and is not passed on to the verifier.
        return Checked([&] { return bb && ConfigInfo::VerifyConfigInfo(bb); });
      })
      .Method("__init", [](ConfigInfo& c, int32_t pos, cfg::ByteBufferPtr bb) { c.__init(pos, std::move(bb)); })
      .Method("__assign",
              [](ConfigInfo& c, int32_t pos, cfg::ByteBufferPtr bb) -> ConfigInfo& { return c.__assign(pos, std::move(bb)); })
      .Property("ByteBuffer", &Bound<&ConfigInfo::ByteBuffer>::Call)
      .Method("Data", &Bound<&ConfigInfo::Data>::Call)
      .Method("SonTable", &Bound<&ConfigInfo::SonTable>::Call)
      .Method("IndexToId", &Bound<&ConfigInfo::IndexToId>::Call)
      .Method("IndexToKey", &Bound<&ConfigInfo::IndexToKey>::Call)
      .Method("IndexToKeyInt", &Bound<&ConfigInfo::IndexToKeyInt>::Call)
      .Method("Bint", &Bound<&ConfigInfo::Bint>::Call)
      .Method("Strings", &Bound<&ConfigInfo::Strings>::Call)
      .Method("MaxKey", &Bound<&ConfigInfo::MaxKey>::Call)
      .Method("DataType", &Bound<&ConfigInfo::DataType>::Call)
      .Method("SonTableType", &Bound<&ConfigInfo::SonTableType>::Call)
      .Property("DataLength", &Bound<&ConfigInfo::DataLength>::Call)
      .Property("SonTableLength", &Bound<&ConfigInfo::SonTableLength>::Call)
      .Property("IndexToIdLength", &Bound<&ConfigInfo::IndexToIdLength>::Call)
      .Property("IndexToKeyLength", &Bound<&ConfigInfo::IndexToKeyLength>::Call)
      .Property("IndexToKeyIntLength", &Bound<&ConfigInfo::IndexToKeyIntLength>::Call)
      .Property("BintLength", &Bound<&ConfigInfo::BintLength>::Call)
      .Property("StringsLength", &Bound<&ConfigInfo::StringsLength>::Call)
      .Property("MaxKeyLength", &Bound<&ConfigInfo::MaxKeyLength>::Call)
      .Property("DataTypeLength", &Bound<&ConfigInfo::DataTypeLength>::Call)
      .Property("SonTableTypeLength", &Bound<&ConfigInfo::SonTableTypeLength>::Call)
      .Method("GetIndexToIdBytes", &Bound<&ConfigInfo::GetIndexToIdBytes>::Call)
      .Method("GetIndexToKeyIntBytes", &Bound<&ConfigInfo::GetIndexToKeyIntBytes>::Call)
      .Method("GetBintBytes", &Bound<&ConfigInfo::GetBintBytes>::Call)
      .Method("GetMaxKeyBytes", &Bound<&ConfigInfo::GetMaxKeyBytes>::Call)
      .Method("GetDataTypeBytes", &Bound<&ConfigInfo::GetDataTypeBytes>::Call)
      .Method("GetSonTableTypeBytes", &Bound<&ConfigInfo::GetSonTableTypeBytes>::Call)
      .Method("GetIndexToIdArray", &Bound<&ConfigInfo::GetIndexToIdArray>::Call)
      .Method("GetIndexToKeyIntArray", &Bound<&ConfigInfo::GetIndexToKeyIntArray>::Call)
      .Method("GetBintArray", &Bound<&ConfigInfo::GetBintArray>::Call)
      .Method("GetMaxKeyArray", &Bound<&ConfigInfo::GetMaxKeyArray>::Call)
      .Method("GetDataTypeArray", &Bound<&ConfigInfo::GetDataTypeArray>::Call)
      .Method("GetSonTableTypeArray", &Bound<&ConfigInfo::GetSonTableTypeArray>::Call)
      .StaticMethod("StartConfigInfo", [](Builder& b) { return Checked([&] { return ConfigInfo::StartConfigInfo(b); }); })
      BRASK_FIELD_ADDER(Data) BRASK_FIELD_ADDER(SonTable) BRASK_FIELD_ADDER(IndexToId) BRASK_FIELD_ADDER(IndexToKey)
      BRASK_FIELD_ADDER(IndexToKeyInt) BRASK_FIELD_ADDER(Bint) BRASK_FIELD_ADDER(Strings) BRASK_FIELD_ADDER(MaxKey)
      BRASK_FIELD_ADDER(DataType) BRASK_FIELD_ADDER(SonTableType)
      .StaticMethod("EndConfigInfo",
                    [](Builder& b, uint32_t start) { return Checked([&] { return ConfigInfo::EndConfigInfo(b, start).o; }); })
      .StaticMethod("CreateConfigInfo",
                    [](Builder& b, uint32_t data, uint32_t sonTable, uint32_t indexToId, uint32_t indexToKey,
                       uint32_t indexToKeyInt, uint32_t bint, uint32_t strings, uint32_t maxKey, uint32_t dataType,
                       uint32_t sonTableType) {
                      return Checked([&] {
                        // The ten offsets go by position in schema order, and since all are plain
                        // integers a swapped pair would still compile. Pass 0 for a field to leave
                        // out: a table with just rows and strings takes the rows, five zeros, the
                        // strings, then three zeros.
                        return ConfigInfo::CreateConfigInfo(b, VectorOffset(data), VectorOffset(sonTable),
                                                            VectorOffset(indexToId), VectorOffset(indexToKey),
                                                            VectorOffset(indexToKeyInt), VectorOffset(bint),
                                                            VectorOffset(strings), VectorOffset(maxKey),
                                                            VectorOffset(dataType), VectorOffset(sonTableType))
                            .o;
                      });
                    })
      BRASK_VECTOR_BUILDERS(Data, uint32_t, Rows) BRASK_VECTOR_BUILDERS(SonTable, uint32_t, Rows)
      BRASK_VECTOR_BUILDERS(IndexToId, uint64_t, Same) BRASK_VECTOR_BUILDERS(IndexToKey, uint32_t, Texts)
      BRASK_VECTOR_BUILDERS(IndexToKeyInt, uint64_t, Same) BRASK_VECTOR_BUILDERS(Bint, uint64_t, Same)
      BRASK_VECTOR_BUILDERS(Strings, uint32_t, Texts) BRASK_VECTOR_BUILDERS(MaxKey, uint64_t, Same)
      BRASK_VECTOR_BUILDERS(DataType, uint32_t, Bytes) BRASK_VECTOR_BUILDERS(SonTableType, uint32_t, Bytes)
      .StaticMethod("FinishConfigInfoBuffer", [](Builder& b, uint32_t root) {
        Checked([&] { ConfigInfo::FinishConfigInfoBuffer(b, flatbuffers::Offset<ConfigInfo>(root)); });
      })
      .StaticMethod("FinishSizePrefixedConfigInfoBuffer", [](Builder& b, uint32_t root) {
        // The prefix puts a 4-byte size ahead of the root offset. To read such a buffer back, a
        // script has to create its ByteBuffer with position 4, because position 0 would take the
        // size for the root offset.
        Checked([&] { ConfigInfo::FinishSizePrefixedConfigInfoBuffer(b, flatbuffers::Offset<ConfigInfo>(root)); });
      });
}

#undef BRASK_VECTOR_BUILDERS
#undef BRASK_FIELD_ADDER

}  // namespace

// Registers the buffer and builder classes ahead of the two table classes whose functions take
// them.
void BindConfigInfo() {
  BindFlatBuffers();
  BindBaseData();
  BindConfigInfoClass();
}
