#pragma once
// The MessagePack layout shared by the scene, frame-animation and effect-sound records: records are
// arrays indexed by field, class records may be nil, texts/lists/maps use nil for nothing, integers
// take their shortest form and floats are float 32. Writing goes through msgpack-cxx's packer;
// reading streams from the bytes straight into the records.
#include <msgpack.hpp>

#include <algorithm>
#include <bit>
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
#include <unordered_set>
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

// Reads one value from bytes, element by element, straight into the records. Constructing it
// first checks the structure of the whole value, without recursion: every count bounded by the
// buffer's size (each element takes at least one byte, so a forged count cannot make a reader
// allocate). Structural faults are therefore reported before any wrong element type, whatever
// their order. The depth limit counts the records entered (`Level`); an element that is skipped
// is skipped whatever it holds, however deep.
class RecordReader {
 public:
  // The bytes must outlive the reader; throws RecordFormatError.
  RecordReader(std::string_view bytes, const MessagePackOptions& options);

  // Counts one record level for as long as it lives.
  class Level {
   public:
    explicit Level(RecordReader& r) : _r(r) {
      if (++_r._depth > _r._options.maxDepth) _r.ThrowTooDeep();
    }
    ~Level() { --_r._depth; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    RecordReader& _r;
  };

  // Consumes a nil when one comes next.
  bool Nil() {
    if (_p == _end || *_p != 0xc0) return false;
    ++_p;
    return true;
  }
  // An integer element of any form whose value lies in [lo, hi].
  int64_t Integer(int64_t lo, int64_t hi, const char* expected) {
    if (_p != _end && *_p <= 0x7f && *_p >= lo && *_p <= hi) return *_p++;
    return IntegerSlow(lo, hi, expected);
  }
  // A float 32, float 64 or integer element.
  float Float() {
    if (_end - _p >= 5 && *_p == 0xca) {
      const float f = std::bit_cast<float>(Load32(_p + 1));
      _p += 5;
      return f;
    }
    return FloatSlow();
  }
  bool Boolean();
  // A str element; the view points into the reader's bytes.
  std::string_view Str() {
    if (_p != _end && (*_p & 0xe0) == 0xa0) {
      const std::size_t n = *_p & 0x1f;
      if (static_cast<std::size_t>(_end - _p) > n) {
        const std::string_view s(reinterpret_cast<const char*>(_p + 1), n);
        _p += 1 + n;
        return s;
      }
    }
    return StrSlow();
  }
  // An array's element count, or a map's pair count.
  uint32_t Array() {
    if (_p != _end && (*_p & 0xf0) == 0x90) return *_p++ & 0x0f;
    return ContainerSlow(false);
  }
  uint32_t Map() {
    if (_p != _end && (*_p & 0xf0) == 0x80) return *_p++ & 0x0f;
    return ContainerSlow(true);
  }
  // Skips count elements, whatever they hold, without recursion.
  void Skip(uint64_t count);
  [[noreturn]] void ThrowWrongType(const char* expected) const;

 private:
  static uint32_t Load32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }
  int64_t IntegerSlow(int64_t lo, int64_t hi, const char* expected);
  float FloatSlow();
  std::string_view StrSlow();
  uint32_t ContainerSlow(bool map);
  [[noreturn]] void ThrowTooDeep() const;

  const unsigned char* _p;
  const unsigned char* _end;
  const MessagePackOptions& _options;
  int _depth = 0;
};

// Formatter<T>: Write(writer, value) and Read(reader) for every type a record field has.
template <class T, class = void>
struct Formatter;

template <>
struct Formatter<int32_t> {
  static void Write(RecordWriter& w, int32_t v) { w.pack_int32(v); }
  static int32_t Read(RecordReader& r) {
    return static_cast<int32_t>(
        r.Integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "32-bit integer"));
  }
};
template <>
struct Formatter<uint8_t> {
  static void Write(RecordWriter& w, uint8_t v) { w.pack_uint8(v); }
  static uint8_t Read(RecordReader& r) { return static_cast<uint8_t>(r.Integer(0, 255, "8-bit unsigned integer")); }
};
template <>
struct Formatter<float> {
  static void Write(RecordWriter& w, float v) { w.pack_float32(v); }
  static float Read(RecordReader& r) { return r.Float(); }
};
template <>
struct Formatter<bool> {
  static void Write(RecordWriter& w, bool v) { w.pack(v); }
  static bool Read(RecordReader& r) { return r.Boolean(); }
};
// Map keys of text are never nothing.
template <>
struct Formatter<std::string> {
  static void Write(RecordWriter& w, const std::string& v) {
    w.pack_str(static_cast<uint32_t>(v.size()));
    w.pack_str_body(v.data(), static_cast<uint32_t>(v.size()));
  }
  static std::string Read(RecordReader& r) { return std::string(r.Str()); }
};
template <>
struct Formatter<Text> {
  static void Write(RecordWriter& w, const Text& v) {
    if (v) Formatter<std::string>::Write(w, *v);
    else w.pack_nil();
  }
  static Text Read(RecordReader& r) {
    if (r.Nil()) return std::nullopt;
    return std::string(r.Str());
  }
};

template <class T>
struct Formatter<List<T>> {
  static void Write(RecordWriter& w, const List<T>& v) {
    if (!v) return (void)w.pack_nil();
    w.pack_array(static_cast<uint32_t>(v->size()));
    for (const T& e : *v) Formatter<T>::Write(w, e);
  }
  static List<T> Read(RecordReader& r) {
    if (r.Nil()) return std::nullopt;
    const uint32_t n = r.Array();
    List<T> out(std::in_place);
    out->reserve(n);
    for (uint32_t i = 0; i < n; ++i) out->push_back(Formatter<T>::Read(r));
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
  static Map<K, V> Read(RecordReader& r) {
    if (r.Nil()) return std::nullopt;
    const uint32_t n = r.Map();
    std::vector<std::pair<K, V>> out;
    out.reserve(n);
    // Past a few pairs, repeated keys are found through a hash set: a file of many pairs cannot
    // make the check quadratic.
    constexpr uint32_t kScanned = 16;
    std::unordered_set<K> seen;
    if (n > kScanned) seen.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      K key = Formatter<K>::Read(r);
      const bool repeated = n > kScanned ? !seen.insert(key).second
                                         : std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == key; });
      if (repeated) throw RecordFormatError("map holds a key twice");
      V value = Formatter<V>::Read(r);
      out.emplace_back(std::move(key), std::move(value));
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
  uint32_t count;
  uint32_t index = 0;
  template <class F>
  void operator()(F& f) {
    // Fields past the array's end are zero, false or nothing, whatever creation put there.
    f = index < count ? Formatter<F>::Read(r) : F{};
    ++index;
  }
};
// Reads the elements of an index-keyed array into a fresh record; elements past the record's
// fields are skipped, fields past the array's end keep their zero value.
template <class T>
T ReadFields(RecordReader& r) {
  const uint32_t count = r.Array();
  RecordReader::Level level(r);
  T value{};
  FieldReader reader{r, count};
  value.Fields(reader);
  if (reader.index < count) r.Skip(count - reader.index);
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
  static T Read(RecordReader& r) {
    if (r.Nil()) throw RecordFormatError("typecode is null, struct not supported");
    return record_detail::ReadFields<T>(r);
  }
};

template <class T>
struct Formatter<std::shared_ptr<T>, std::enable_if_t<IsIndexRecord<T>::value>> {
  static void Write(RecordWriter& w, const std::shared_ptr<T>& v) {
    if (!v) return (void)w.pack_nil();
    record_detail::WriteFields(w, *v);
  }
  static std::shared_ptr<T> Read(RecordReader& r) {
    if (r.Nil()) return nullptr;
    // Created only after every element was read: what creation fills in does not survive.
    T read = record_detail::ReadFields<T>(r);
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

// Decodes one value from bytes; throws RecordFormatError.
template <class T>
T Deserialize(std::string_view bytes, const MessagePackOptions& options = {}) {
  RecordReader reader(bytes, options);
  return Formatter<T>::Read(reader);
}

}  // namespace Wexa::Brask
