/*
 * Gives the listed record types small consecutive numbers and owns the single resolver object. The
 * templates in the header turn T into a type_index, look it up here and test only whether a number
 * came back. A listed type then gets its adapter and an unlisted one gets null.
 */
#include "brask/config/record_resolver.h"

#include <unordered_map>

namespace Wexa::Brask {

std::optional<int> GeneratedResolverGetFormatterHelper::GetFormatter(std::type_index type) {
  using namespace record_types;
  using S = SSceneConfig;
  static const std::unordered_map<std::type_index, int> kNumbers = [] {
    std::unordered_map<std::type_index, int> m;
    m.reserve(31);
    // The number is the map's size before the insert, so the order of the add calls decides it:
    // SoundTimes gets 0, SoundTable 1 and Vector4_Float, the last, 30. Append new types at the end
    // to keep the existing numbers.
    auto add = [&m](std::type_index t) { m.emplace(t, static_cast<int>(m.size())); };
    add(typeid(SoundTimes));
    add(typeid(SoundTable));
    add(typeid(FrameClips));
    add(typeid(SoundNames));
    add(typeid(List<float>));
    add(typeid(List<std::shared_ptr<SceneObject>>));
    add(typeid(List<List<Vector3_Float>>));
    add(typeid(List<S::EffectObj>));
    add(typeid(List<S::ReflectionProbeItem>));
    add(typeid(List<S::SceneObj>));
    add(typeid(List<Vector3_Float>));
    add(typeid(List<Vector4_Float>));
    add(typeid(List<int32_t>));
    add(typeid(List<Text>));
    add(typeid(std::shared_ptr<HSceneConfig>));
    add(typeid(HSceneConfig::EffectObj));
    add(typeid(std::shared_ptr<SceneConfig>));
    add(typeid(std::shared_ptr<SceneObject>));
    add(typeid(std::shared_ptr<SAnimationFrame>));
    add(typeid(SEffectSoundConfig));
    add(typeid(std::shared_ptr<SFrameClip>));
    add(typeid(SSceneConfig));
    add(typeid(S::Bloom));
    add(typeid(S::EffectObj));
    add(typeid(S::ReflectionProbeItem));
    add(typeid(S::SceneObj));
    add(typeid(Vector2_Float));
    add(typeid(Vector2_Int));
    add(typeid(Vector3_Float));
    add(typeid(Vector3_Int));
    add(typeid(Vector4_Float));
    return m;
  }();
  auto it = kNumbers.find(type);
  // 0 is a real number here, so a missing type has to be told apart by an empty optional.
  if (it == kNumbers.end()) return std::nullopt;
  return it->second;
}

GeneratedResolver& GeneratedResolver::Instance() {
  static GeneratedResolver resolver;
  return resolver;
}

}  // namespace Wexa::Brask
