#pragma once
// Component kinds that can be made from their type name alone: scripts' AddComponent and object
// templates name them. Engine modules register their kinds; the framework registers its own (the
// engine never includes the framework, so this is how it reaches framework components).
#include <functional>
#include <memory>
#include <string_view>

#include <rapidjson/document.h>

#include "engine/core/component.h"

namespace engine {

class ComponentTypes {
 public:
  using Make = std::function<std::shared_ptr<Component>()>;
  // Reads a template's description of the component ({"type": ..., fields}) into a new one.
  // Throws std::runtime_error on a description it cannot use.
  using Read = std::function<void(Component&, const rapidjson::Value&)>;
  struct Kind {
    const TypeInfo* type = nullptr;
    Make make;
    Read read;  // may be empty: the component takes its defaults
  };

  // Registering a kind again replaces how it is made; a read function, when given, replaces the
  // one it had.
  static void Register(const TypeInfo& type, Make make, Read read = nullptr);
  template <class T>
  static void Register(Read read = nullptr) {
    Register(T::StaticType(), [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); }, std::move(read));
  }
  // By full name ("Engine.ParticleSystem") or short name ("ParticleSystem"); the first kind
  // registered under a short name keeps it.
  static const Kind* Find(std::string_view name);
  static const Kind* Find(const TypeInfo& type);
  // A new component of `type` on `go`; nullptr when the kind cannot be made from its name alone,
  // or when its wake destroyed it.
  static Component* Add(GameObject& go, const TypeInfo& type);

  // A new component of `kind` read from `desc`, not yet on any object; `desc` is kept (as text)
  // so that a copy of the component reads it again.
  static std::shared_ptr<Component> MakeFrom(const Kind& kind, const rapidjson::Value& desc);
  // A copy of `c` for a kind that does not copy itself: made afresh, reading the description it
  // was made from when it had one; nullptr when its kind is not registered.
  static std::shared_ptr<Component> Copy(const Component& c);
};

}  // namespace engine
