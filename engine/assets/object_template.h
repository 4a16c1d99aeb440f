#pragma once
// Object templates: a JSON description of objects, their transforms and components, built into
// a template outside every scene. Instances are deep copies (GameObject::Instantiate).
//
//   {"name": "Hero", "active": true, "layer": 5, "tag": "Player",
//    "position": [0, 1, 0], "euler": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "Renderer", ...}],
//    "children": [{"name": "Weapon", ...}]}
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "engine/core/game_object.h"

namespace engine {

// Adds one component described by `desc` (its "type" member names the kind) to `go`.
// Throws std::runtime_error on a description it cannot use.
using ComponentFactory = std::function<void(GameObject& go, const rapidjson::Value& desc)>;

class ComponentKindRegistry {
 public:
  static void Register(const std::string& type, ComponentFactory f);
  static const ComponentFactory* Find(const std::string& type);
};

// nullptr with the reason in `error` when the text is not a valid description.
std::shared_ptr<GameObject> BuildObjectTemplate(std::string_view json, std::string* error);

}  // namespace engine
