/*
 * Stores small float and integer vectors and converts them to and from maps with one-letter keys.
 * The named types add only constructors, accessors and engine conversions to a shared base. One
 * Formatter specialization serves them all by reading the component type and count from that base.
 * A new vector type therefore needs only to derive from it, with at most four components.
 */
#pragma once
// Small vectors as MessagePack maps keyed "x", "y", "z", "w": unknown keys are skipped, missing
// ones read as 0, and writing always gives the keys in that order.
#include <cstring>

#include "brask/config/msgpack_format.h"
#include "engine/core/math.h"

namespace Wexa::Brask {

template <class T, int N>
struct MapKeyedVector {
  using Component = T;
  static constexpr int kComponents = N;
  // Zero-filled, which is what makes a key missing from the input read as 0.
  T c[N] = {};
  bool operator==(const MapKeyedVector&) const = default;
};

struct Vector2_Float : MapKeyedVector<float, 2> {
  Vector2_Float() = default;
  Vector2_Float(float x, float y) : MapKeyedVector{{x, y}} {}
  float x() const { return c[0]; }
  float y() const { return c[1]; }
  explicit operator engine::Vector2() const { return {c[0], c[1]}; }
};
struct Vector2_Int : MapKeyedVector<int32_t, 2> {
  Vector2_Int() = default;
  Vector2_Int(int32_t x, int32_t y) : MapKeyedVector{{x, y}} {}
  int32_t x() const { return c[0]; }
  int32_t y() const { return c[1]; }
  // The conversion to float is exact up to 16777216 in magnitude; beyond that it can round, so
  // 16777217 becomes 16777216.
  explicit operator engine::Vector2() const { return {float(c[0]), float(c[1])}; }
};
struct Vector3_Float : MapKeyedVector<float, 3> {
  Vector3_Float() = default;
  Vector3_Float(float x, float y, float z) : MapKeyedVector{{x, y, z}} {}
  float x() const { return c[0]; }
  float y() const { return c[1]; }
  float z() const { return c[2]; }
  explicit operator engine::Vector3() const { return {c[0], c[1], c[2]}; }
};
struct Vector3_Int : MapKeyedVector<int32_t, 3> {
  Vector3_Int() = default;
  Vector3_Int(int32_t x, int32_t y, int32_t z) : MapKeyedVector{{x, y, z}} {}
  int32_t x() const { return c[0]; }
  int32_t y() const { return c[1]; }
  int32_t z() const { return c[2]; }
  explicit operator engine::Vector3() const { return {float(c[0]), float(c[1]), float(c[2])}; }
};
struct Vector4_Float : MapKeyedVector<float, 4> {
  Vector4_Float() = default;
  Vector4_Float(float x, float y, float z, float w) : MapKeyedVector{{x, y, z, w}} {}
  float x() const { return c[0]; }
  float y() const { return c[1]; }
  float z() const { return c[2]; }
  float w() const { return c[3]; }
  explicit operator engine::Vector4() const { return {c[0], c[1], c[2], c[3]}; }
  // The components are passed in stored order, x, y, z, w. The conversions are explicit because
  // the same four floats can serve as a vector, a rotation or a color, and the caller must say
  // which.
  explicit operator engine::Quaternion() const { return {c[0], c[1], c[2], c[3]}; }
  explicit operator engine::Color() const { return {c[0], c[1], c[2], c[3]}; }
};

// Chosen for types derived from the base; a type without Component or kComponents simply drops out
// of the match.
template <class V>
struct Formatter<V, std::enable_if_t<std::is_base_of_v<MapKeyedVector<typename V::Component, V::kComponents>, V>>> {
  static constexpr const char* kKeys[] = {"x", "y", "z", "w"};
  static void Write(RecordWriter& w, const V& v) {
    w.pack_map(V::kComponents);
    for (int i = 0; i < V::kComponents; ++i) {
      w.pack_str(1);
      w.pack_str_body(kKeys[i], 1);
      Formatter<typename V::Component>::Write(w, v.c[i]);
    }
  }
  static V Read(RecordReader& r) {
    // A vector is a plain value with no null state, so nil is an error and not a zero vector.
    if (r.Nil()) throw RecordFormatError("typecode is null, struct not supported");
    const uint32_t n = r.Map();
    RecordReader::Level level(r);
    V v;
    for (uint32_t e = 0; e < n; ++e) {
      // Keys may come in any order, and a repeated key overwrites the earlier value. With two
      // components, "x" gives i = 0, while "z" or "xy" matches nothing and leaves i = 2.
      const std::string_view key = r.Str();
      int i = 0;
      while (i < V::kComponents && !(key.size() == 1 && key[0] == kKeys[i][0])) ++i;
      // The value must be consumed in either case, or the next key would be read from the wrong
      // position.
      if (i < V::kComponents) v.c[i] = Formatter<typename V::Component>::Read(r);
      else r.Skip(1);
    }
    return v;
  }
};

}  // namespace Wexa::Brask
