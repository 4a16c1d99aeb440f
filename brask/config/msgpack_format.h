#pragma once
// The MessagePack layout shared by the scene, frame-animation and effect-sound records: records are
// arrays indexed by field, class records may be nil, texts/lists/maps use nil for nothing, integers
// take their shortest form and floats are float 32. Writing goes through msgpack-cxx's packer;
// reading unpacks into its object handle (bounded by the buffer's size) and converts from there.
#include <msgpack.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Wexa::Brask {

// Nothing or a text; nothing is written as nil.
using Text = std::optional<std::string>;
// Nothing or a list.
template <class T>
using List = std::optional<std::vector<T>>;
// Nothing or a map, in the order its pairs were added or read.
template <class K, class V>
using Map = std::optional<std::vector<std::pair<K, V>>>;

// Any failure to read a record: a wrong element type, a truncated buffer, too deep a nesting.
class RecordFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reader's settings: how many records deep a buffer may nest.
struct MessagePackOptions {
  int maxDepth = 64;
};

// msgpack-cxx's packer, plus a float 32 writer: its own pack_float writes whole values as integers.
class RecordWriter : public msgpack::packer<msgpack::sbuffer> {
 public:
  explicit RecordWriter(msgpack::sbuffer& buffer) : packer(buffer), _buffer(buffer) {}
  void pack_float32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    const char bytes[5] = {'\xca', char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
    _buffer.write(bytes, sizeof bytes);
  }

 private:
  msgpack::sbuffer& _buffer;
};

class RecordReader {
 public:
  explicit RecordReader(const MessagePackOptions& options) : _options(options) {}
  // Counts one record level for as long as it lives.
  class Level {
   public:
    explicit Level(RecordReader& r) : _r(r) {
      if (++_r._depth > _r._options.maxDepth)
        throw RecordFormatError("nesting deeper than the reader's limit of " + std::to_string(_r._options.maxDepth));
    }
    ~Level() { --_r._depth; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    RecordReader& _r;
  };

 private:
  const MessagePackOptions& _options;
  int _depth = 0;
};

// Formatter<T>: Write(writer, value) and Read(reader, object) for every type a record field has.
template <class T, class = void>
struct Formatter;

[[noreturn]] void ThrowOutOfRange(const char* expected);
[[noreturn]] void ThrowWrongType(const msgpack::object& o, const char* expected);

template <>
struct Formatter<int32_t> {
  static void Write(RecordWriter& w, int32_t v) { w.pack_int32(v); }
  static int32_t Read(RecordReader&, const msgpack::object& o) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
      if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) ThrowOutOfRange("32-bit integer");
      return static_cast<int32_t>(o.via.u64);
    }
    if (o.type != msgpack::type::NEGATIVE_INTEGER) ThrowWrongType(o, "32-bit integer");
    if (o.via.i64 < std::numeric_limits<int32_t>::min()) ThrowOutOfRange("32-bit integer");
    return static_cast<int32_t>(o.via.i64);
  }
};
template <>
struct Formatter<uint8_t> {
  static void Write(RecordWriter& w, uint8_t v) { w.pack_uint8(v); }
  static uint8_t Read(RecordReader&, const msgpack::object& o);
};
template <>
struct Formatter<float> {
  static void Write(RecordWriter& w, float v) { w.pack_float32(v); }
  static float Read(RecordReader&, const msgpack::object& o) {
    switch (o.type) {
      case msgpack::type::FLOAT32:
      case msgpack::type::FLOAT64: return static_cast<float>(o.via.f64);
      case msgpack::type::POSITIVE_INTEGER: return static_cast<float>(o.via.u64);
      case msgpack::type::NEGATIVE_INTEGER: return static_cast<float>(o.via.i64);
      default: ThrowWrongType(o, "float");
    }
  }
};
template <>
struct Formatter<bool> {
  static void Write(RecordWriter& w, bool v) { w.pack(v); }
  static bool Read(RecordReader&, const msgpack::object& o);
};
// Map keys of text are never nothing.
template <>
struct Formatter<std::string> {
  static void Write(RecordWriter& w, const std::string& v) {
    w.pack_str(static_cast<uint32_t>(v.size()));
    w.pack_str_body(v.data(), static_cast<uint32_t>(v.size()));
  }
  static std::string Read(RecordReader&, const msgpack::object& o);
};
template <>
struct Formatter<Text> {
  static void Write(RecordWriter& w, const Text& v) {
    if (v) Formatter<std::string>::Write(w, *v);
    else w.pack_nil();
  }
  static Text Read(RecordReader& r, const msgpack::object& o) {
    if (o.type == msgpack::type::NIL) return std::nullopt;
    return Formatter<std::string>::Read(r, o);
  }
};

template <class T>
struct Formatter<List<T>> {
  static void Write(RecordWriter& w, const List<T>& v) {
    if (!v) return (void)w.pack_nil();
    w.pack_array(static_cast<uint32_t>(v->size()));
    for (const T& e : *v) Formatter<T>::Write(w, e);
  }
  static List<T> Read(RecordReader& r, const msgpack::object& o) {
    if (o.type == msgpack::type::NIL) return std::nullopt;
    if (o.type != msgpack::type::ARRAY) ThrowWrongType(o, "array");
    List<T> out(std::in_place);
    out->resize(o.via.array.size);
    for (uint32_t i = 0; i < o.via.array.size; ++i) (*out)[i] = Formatter<T>::Read(r, o.via.array.ptr[i]);
    return out;
  }
};

template <class K, class V>
struct Formatter<Map<K, V>> {
  static void Write(RecordWriter& w, const Map<K, V>& v) {
    if (!v) return (void)w.pack_nil();
    w.pack_map(static_cast<uint32_t>(v->size()));
    for (const auto& [k, e] : *v) {
      Formatter<K>::Write(w, k);
      Formatter<V>::Write(w, e);
    }
  }
  static Map<K, V> Read(RecordReader& r, const msgpack::object& o) {
    if (o.type == msgpack::type::NIL) return std::nullopt;
    if (o.type != msgpack::type::MAP) ThrowWrongType(o, "map");
    std::vector<std::pair<K, V>> out;
    out.reserve(o.via.map.size);
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
      K key = Formatter<K>::Read(r, o.via.map.ptr[i].key);
      for (const auto& p : out)
        if (p.first == key) throw RecordFormatError("map holds a key twice");
      out.emplace_back(std::move(key), Formatter<V>::Read(r, o.via.map.ptr[i].val));
    }
    return out;
  }
};

// Index-keyed records say `static constexpr bool kIndexRecord = true;` and list their fields in
// order: `template <class V> void Fields(V& v)` calls v(field) once per field. A value record is
// held by value; a class record is held by shared_ptr, where nothing (nil) is an absent record.
template <class T, class = void>
struct IsIndexRecord : std::false_type {};
template <class T>
struct IsIndexRecord<T, std::void_t<decltype(T::kIndexRecord)>> : std::true_type {};

namespace record_detail {
struct FieldCounter {
  uint32_t count = 0;
  template <class F>
  void operator()(const F&) { ++count; }
};
struct FieldWriter {
  RecordWriter& w;
  template <class F>
  void operator()(const F& f) { Formatter<F>::Write(w, f); }
};
struct FieldReader {
  RecordReader& r;
  const msgpack::object* elements;
  uint32_t count;
  uint32_t index = 0;
  template <class F>
  void operator()(F& f) {
    // Fields past the array's end are zero, false or nothing, whatever creation put there.
    f = index < count ? Formatter<F>::Read(r, elements[index]) : F{};
    ++index;
  }
};
// Reads the elements of an index-keyed array into a fresh record; elements past the record's
// fields are skipped, fields past the array's end keep their zero value.
template <class T>
T ReadFields(RecordReader& r, const msgpack::object& o) {
  if (o.type != msgpack::type::ARRAY) ThrowWrongType(o, "array");
  RecordReader::Level level(r);
  T value{};
  FieldReader reader{r, o.via.array.ptr, o.via.array.size};
  value.Fields(reader);
  return value;
}
template <class T>
void WriteFields(RecordWriter& w, const T& value) {
  // Fields only reads through the visitors given here.
  T& fields = const_cast<T&>(value);
  FieldCounter counter;
  fields.Fields(counter);
  w.pack_array(counter.count);
  FieldWriter writer{w};
  fields.Fields(writer);
}
}  // namespace record_detail

template <class T>
struct Formatter<T, std::enable_if_t<IsIndexRecord<T>::value>> {
  static void Write(RecordWriter& w, const T& v) { record_detail::WriteFields(w, v); }
  static T Read(RecordReader& r, const msgpack::object& o) {
    if (o.type == msgpack::type::NIL) throw RecordFormatError("typecode is null, struct not supported");
    return record_detail::ReadFields<T>(r, o);
  }
};

template <class T>
struct Formatter<std::shared_ptr<T>, std::enable_if_t<IsIndexRecord<T>::value>> {
  static void Write(RecordWriter& w, const std::shared_ptr<T>& v) {
    if (!v) return (void)w.pack_nil();
    record_detail::WriteFields(w, *v);
  }
  static std::shared_ptr<T> Read(RecordReader& r, const msgpack::object& o) {
    if (o.type == msgpack::type::NIL) return nullptr;
    // Created only after every element was read: what creation fills in does not survive.
    T read = record_detail::ReadFields<T>(r, o);
    auto made = std::make_shared<T>();
    *made = std::move(read);
    return made;
  }
};

// Encodes one value to bytes.
template <class T>
std::string Serialize(const T& value) {
  msgpack::sbuffer buffer;
  RecordWriter writer(buffer);
  Formatter<T>::Write(writer, value);
  return std::string(buffer.data(), buffer.size());
}

// Unpacks bytes into msgpack's object handle with every count bounded by the buffer's size (each
// element takes at least one byte), so a forged count cannot make it allocate.
msgpack::object_handle UnpackBounded(std::string_view bytes, const MessagePackOptions& options);

// Decodes one value from bytes; throws RecordFormatError.
template <class T>
T Deserialize(std::string_view bytes, const MessagePackOptions& options = {}) {
  msgpack::object_handle handle = UnpackBounded(bytes, options);
  RecordReader reader(options);
  return Formatter<T>::Read(reader, handle.get());
}

}  // namespace Wexa::Brask
