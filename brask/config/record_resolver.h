#pragma once
// The record type registry: the 31 types of the scene and animation records that have a
// formatter, each with its number, and the one resolver that hands out their formatters.
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "brask/config/frame_animation_records.h"
#include "brask/config/scene_records.h"

namespace Wexa::Brask {

// The formatter of one type behind a common face.
template <class T>
class IMessagePackFormatter {
 public:
  virtual ~IMessagePackFormatter() = default;
  virtual std::string Serialize(const T& value) const = 0;
  virtual T Deserialize(std::string_view bytes, const MessagePackOptions& options) const = 0;
};

class GeneratedResolverGetFormatterHelper {
 public:
  // The type's formatter number, or nothing for a type the registry does not list.
  static std::optional<int> GetFormatter(std::type_index type);
  template <class T>
  static std::optional<int> GetFormatter() {
    return GetFormatter(std::type_index(typeid(T)));
  }
};

class GeneratedResolver {
 public:
  static GeneratedResolver& Instance();
  // The formatter of T, or null when the registry has none; asked once per type.
  template <class T>
  const IMessagePackFormatter<T>* GetFormatter() const {
    static const IMessagePackFormatter<T>* const kFormatter =
        GeneratedResolverGetFormatterHelper::GetFormatter<T>() ? &Adapter<T>::kInstance : nullptr;
    return kFormatter;
  }

 private:
  template <class T>
  struct Adapter final : IMessagePackFormatter<T> {
    static const Adapter kInstance;
    std::string Serialize(const T& value) const override { return Wexa::Brask::Serialize(value); }
    T Deserialize(std::string_view bytes, const MessagePackOptions& options) const override {
      return Wexa::Brask::Deserialize<T>(bytes, options);
    }
  };
};

template <class T>
const GeneratedResolver::Adapter<T> GeneratedResolver::Adapter<T>::kInstance{};

// The listed types, by the names the registry's numbers stand for.
namespace record_types {
using SoundTimes = Map<float, List<Text>>;
using SoundNames = Map<std::string, SoundTimes>;
using SoundTable = Map<int32_t, SoundNames>;
using FrameClips = Map<int32_t, std::shared_ptr<SFrameClip>>;
}  // namespace record_types

}  // namespace Wexa::Brask
