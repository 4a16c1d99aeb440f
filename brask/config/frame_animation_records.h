#pragma once
// Baked vertex animations and the effect-sound table, in the scene records' MessagePack layout;
// and SerializableDictionary, a map kept as two lists for the engine's object serialization.
#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "brask/config/msgpack_format.h"
#include "brask/config/vector_records.h"
#include "engine/core/math.h"

namespace Wexa::Brask {

// One animation of a mesh: its vertices and normals per frame (class record).
struct SFrameClip {
  static constexpr bool kIndexRecord = true;
  List<List<Vector3_Float>> vertices = std::vector<List<Vector3_Float>>{};
  bool isLooping = false;
  List<List<Vector3_Float>> normals = std::vector<List<Vector3_Float>>{};
  template <class V>
  void Fields(V& v) {
    v(vertices);
    v(isLooping);
    v(normals);
  }
};

// A mesh's baked vertex animation (class record).
struct SAnimationFrame {
  static constexpr bool kIndexRecord = true;
  List<int32_t> triangles = std::vector<int32_t>{};
  Map<int32_t, std::shared_ptr<SFrameClip>> animationVertices = std::vector<std::pair<int32_t, std::shared_ptr<SFrameClip>>>{};
  List<Vector3_Float> normals = std::vector<Vector3_Float>{};
  List<Vector4_Float> uvs = std::vector<Vector4_Float>{};
  template <class V>
  void Fields(V& v) {
    v(triangles);
    v(animationVertices);
    v(normals);
    v(uvs);
  }
};

// The effect-sound table (value record).
struct SEffectSoundConfig {
  static constexpr bool kIndexRecord = true;
  Map<int32_t, Map<std::string, Map<float, List<Text>>>> dic;
  template <class V>
  void Fields(V& v) {
    v(dic);
  }
};

}  // namespace Wexa::Brask

// A map that the engine's object serialization stores as its two lists _keys and _values.
template <class TKey, class TValue>
class SerializableDictionary {
 public:
  std::vector<TKey>* keys() { return _keys.get(); }
  std::vector<TValue>* values() { return _values.get(); }
  const std::vector<std::pair<TKey, TValue>>& pairs() const { return _pairs; }
  size_t Count() const { return _pairs.size(); }

  // Adds a pair; a key that is already there is an error, as for any dictionary.
  void Add(const TKey& key, const TValue& value) {
    if (Find(key)) throw std::invalid_argument("An item with the same key has already been added.");
    _pairs.emplace_back(key, value);
  }
  const TValue* Find(const TKey& key) const {
    for (const auto& p : _pairs)
      if (p.first == key) return &p.second;
    return nullptr;
  }
  void Clear() { _pairs.clear(); }

  // Before the engine serializes the object: both lists anew, in enumeration order.
  void OnBeforeSerialize() {
    _keys = std::make_unique<std::vector<TKey>>();
    _values = std::make_unique<std::vector<TValue>>();
    _keys->reserve(_pairs.size());
    _values->reserve(_pairs.size());
    for (const auto& [k, v] : _pairs) {
      _keys->push_back(k);
      _values->push_back(v);
    }
  }
  // After the engine has filled the lists: the map from their common length, surplus ignored.
  void OnAfterDeserialize() {
    Clear();
    if (!_keys || !_values) return;
    const size_t n = std::min(_keys->size(), _values->size());
    for (size_t i = 0; i < n; ++i) Add((*_keys)[i], (*_values)[i]);
  }
  // What the engine's serialization writes into the lists.
  void SetSerialized(std::vector<TKey> keys, std::vector<TValue> values) {
    _keys = std::make_unique<std::vector<TKey>>(std::move(keys));
    _values = std::make_unique<std::vector<TValue>>(std::move(values));
  }

 private:
  std::vector<std::pair<TKey, TValue>> _pairs;
  std::unique_ptr<std::vector<TKey>> _keys;
  std::unique_ptr<std::vector<TValue>> _values;
};

enum class ParaPositionType { EYE = 0, MIDDLE = 1, FOOT = 2 };

struct ParaInfoStruct {
  SerializableDictionary<ParaPositionType, engine::Vector2> offsetDict;
};
