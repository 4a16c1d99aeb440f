#pragma once
// Which object a file asset becomes, chosen by its extension. The engine registers its own kinds
// (images, object templates, shaders, materials, shader variant collections, bytes); the framework
// adds its own (".lua") without the engine knowing its classes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"

namespace engine {

// Turns the bytes of the asset at `address` into an object. `requested` is the type the caller
// asked for (Object when untyped). nullptr with the reason in `error` on failure.
using AssetKindFactory = std::function<std::shared_ptr<Object>(const std::string& address, std::vector<uint8_t>&& bytes,
                                                               const TypeInfo& requested, std::string* error)>;

class AssetKindRegistry {
 public:
  // `extension` with its dot, lower case: ".png".
  static void Register(const std::string& extension, AssetKindFactory f);
  // Decodes through the kind of the address's extension; bytes for unknown extensions or when
  // the caller asked for a TextAsset.
  static std::shared_ptr<Object> Decode(const std::string& address, std::vector<uint8_t>&& bytes,
                                        const TypeInfo& requested, std::string* error);
  // ".png" for "UI/Icons/a.PNG"; "" without an extension.
  static std::string ExtensionOf(std::string_view address);
};

}  // namespace engine
