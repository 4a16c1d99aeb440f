#pragma once
// Object templates: a JSON description of objects, their transforms and components, built into
// a template outside every scene. Instances are deep copies (GameObject::Instantiate).
//
//   {"name": "Hero", "active": true, "layer": 5, "tag": "Player",
//    "position": [0, 1, 0], "euler": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "Renderer", ...}, {"type": "ParticleSystem", ...}],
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

// Readers of a component description's members for the kinds' read functions: `def` when the
// member is absent; std::runtime_error naming the member when it has the wrong form.
namespace template_json {
float Number(const rapidjson::Value& d, const char* key, float def);
int32_t Int(const rapidjson::Value& d, const char* key, int32_t def);
bool Bool(const rapidjson::Value& d, const char* key, bool def);
std::string Text(const rapidjson::Value& d, const char* key, const std::string& def);
Vector3 Vec3(const rapidjson::Value& d, const char* key, Vector3 def);
Color ColorOf(const rapidjson::Value& d, const char* key, Color def);  // [r, g, b, a]
// The member when it is an object or array of the given kind; nullptr when absent.
const rapidjson::Value* ObjectMember(const rapidjson::Value& d, const char* key);
const rapidjson::Value* ArrayMember(const rapidjson::Value& d, const char* key);
}  // namespace template_json

}  // namespace engine
