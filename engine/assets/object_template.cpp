/*
 * Turns a JSON description into a tree of game objects. BuildObjectTemplate parses the text,
 * creates the root and passes it to Build, which sets layer, tag and transform, attaches the
 * components and then calls itself for the children. A component's type is looked up first in the
 * table behind ComponentKindRegistry, then in ComponentTypes. Errors are thrown from whatever
 * depth they occur at, and the catch in BuildObjectTemplate turns them into a null result with a
 * reason, so a caller does not receive a partly built tree.
 */
#include "engine/assets/object_template.h"

#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/component_registry.h"
#include "engine/core/json_reader.h"

#include "engine/assets/material.h"

namespace engine {

namespace {

// Bounds the recursion of Build. The root is depth 0 and the test is "greater than", so 65 levels
// pass and the 66th throws.
constexpr int kMaxDepth = 64;
constexpr int kMaxObjects = 100000;

int32_t ReadSortingOrder(const rapidjson::Value& d) {
  if (!d.HasMember("sortingOrder")) return 0;
  if (!d["sortingOrder"].IsInt()) throw std::runtime_error("\"sortingOrder\" must be a 32-bit integer");
  return d["sortingOrder"].GetInt();
}

// The component is attached before its description is read. A throw further down therefore leaves
// it on the object, which is harmless only because BuildObjectTemplate then drops the whole tree.
template <class R>
void AddRenderer(GameObject& go, const rapidjson::Value& d) {
  auto* r = go.AddComponent<R>();
  r->sortingOrder = ReadSortingOrder(d);
  if (d.HasMember("shaders") && d["shaders"].IsArray())
    for (auto& s : d["shaders"].GetArray()) {
      if (!s.IsString()) throw std::runtime_error("Renderer shaders must be texts");
      auto m = MakeObject<Material>();
      // A name that is not found is no error: the material keeps the name but has a null shader,
      // and a shader created later under that name is not bound to it.
      if (Shader* sh = Shader::Find(s.GetString())) m->shader = std::static_pointer_cast<Shader>(sh->shared_from_this());
      m->set_name(s.GetString());
      r->sharedMaterials.push_back(std::move(m));
    }
  // Materials in the ".mat" form, after the ones named by shader.
  if (const rapidjson::Value* mats = template_json::ArrayMember(d, "materials"))
    for (auto& desc : mats->GetArray()) {
      if (!desc.IsObject()) throw std::runtime_error("Renderer materials must be objects");
      auto m = MakeObject<Material>();
      m->set_name(desc.HasMember("name") && desc["name"].IsString() ? desc["name"].GetString() : "Material");
      ReadMaterial(*m, desc);
      r->sharedMaterials.push_back(std::move(m));
    }
}

// The table is a local static filled on first use, so Register works even from another file's
// static initialiser. The built-in kinds go in before that first registration is stored, which
// lets a later Register under "Renderer" replace the built-in one.
std::unordered_map<std::string, ComponentFactory>& Kinds() {
  static std::unordered_map<std::string, ComponentFactory> k = [] {
    std::unordered_map<std::string, ComponentFactory> m;
    // A renderer's materials are named shaders; each gets a material of its own.
    m["Renderer"] = &AddRenderer<Renderer>;
    m["MeshRenderer"] = &AddRenderer<MeshRenderer>;
    m["ParticleSystemRenderer"] = &AddRenderer<ParticleSystemRenderer>;
    m["SortingGroup"] = [](GameObject& go, const rapidjson::Value& d) {
      go.AddComponent<SortingGroup>()->sortingOrder = ReadSortingOrder(d);
    };
    return m;
  }();
  return k;
}

Vector3 ReadVec3(const rapidjson::Value& o, const char* key, Vector3 def) {
  if (!o.HasMember(key)) return def;
  const auto& v = o[key];
  // The order matters: type and size are settled before v[0] to v[2] are touched. Whole numbers
  // count as numbers, so [0, 90, 0] is accepted.
  if (!v.IsArray() || v.Size() != 3 || !v[0].IsNumber() || !v[1].IsNumber() || !v[2].IsNumber())
    throw std::runtime_error(std::string("\"") + key + "\" must be an array of three numbers");
  return {v[0].GetFloat(), v[1].GetFloat(), v[2].GetFloat()};
}

void Build(const rapidjson::Value& d, GameObject& go, int depth, int& count) {
  if (!d.IsObject()) throw std::runtime_error("an object description must be a JSON object");
  if (depth > kMaxDepth) throw std::runtime_error("object hierarchy too deep");
  // One counter is shared by reference through the whole recursion, so the limit is on the tree's
  // total and not on the children of one object.
  if (++count > kMaxObjects) throw std::runtime_error("too many objects");
  if (d.HasMember("layer")) {
    if (!d["layer"].IsInt()) throw std::runtime_error("\"layer\" must be an integer");
    go.set_layer(d["layer"].GetInt());
  }
  if (d.HasMember("tag")) {
    if (!d["tag"].IsString()) throw std::runtime_error("\"tag\" must be a text");
    go.set_tag(d["tag"].GetString());
  }
  Transform* t = go.transform();
  t->set_localPosition(ReadVec3(d, "position", Vector3{}));
  t->set_localEulerAngles(ReadVec3(d, "euler", Vector3{}));
  t->set_localScale(ReadVec3(d, "scale", Vector3::one()));
  if (d.HasMember("components")) {
    if (!d["components"].IsArray()) throw std::runtime_error("\"components\" must be an array");
    for (auto& c : d["components"].GetArray()) {
      if (!c.IsObject() || !c.HasMember("type") || !c["type"].IsString())
        throw std::runtime_error("a component needs a \"type\" text");
      std::string type = c["type"].GetString();
      // This table is asked first, so it wins when both know the same type name.
      if (const ComponentFactory* f = ComponentKindRegistry::Find(type)) {
        (*f)(go, c);
      } else if (const ComponentTypes::Kind* k = ComponentTypes::Find(type)) {
        // Kinds registered by name (engine modules and the framework), read by their own reader.
        if (auto made = ComponentTypes::MakeFrom(*k, c)) go.AddComponentShared(std::move(made));
      } else {
        throw std::runtime_error("unknown component kind \"" + type + "\"");
      }
    }
  }
  if (d.HasMember("children")) {
    if (!d["children"].IsArray()) throw std::runtime_error("\"children\" must be an array");
    for (auto& c : d["children"].GetArray()) {
      // The child may not be an object at all. It then gets the fallback name and Build throws on
      // it, so the HasMember call after Build sees objects only.
      std::string name = c.IsObject() && c.HasMember("name") && c["name"].IsString() ? c["name"].GetString() : "GameObject";
      auto child = GameObject::CreateTemplate(name);
      child->transform()->SetParent(go.transform(), false);
      Build(c, *child, depth + 1, count);
      // Applied once the child has its own components and children; without the member, the state
      // it already has is kept. The root gets the same treatment in BuildObjectTemplate, as Build
      // itself does not read "active".
      if (c.HasMember("active")) {
        if (!c["active"].IsBool()) throw std::runtime_error("\"active\" must be a boolean");
        child->SetActive(c["active"].GetBool());
      }
    }
  }
}

}  // namespace

namespace template_json {

namespace {
// Does not return, so the readers below can use the value right after their check. Number on a
// text under "size" gives: "size" must be a number.
[[noreturn]] void Wrong(const char* key, const char* form) {
  throw std::runtime_error(std::string("\"") + key + "\" must be " + form);
}
}  // namespace

float Number(const rapidjson::Value& d, const char* key, float def) {
  if (!d.HasMember(key)) return def;
  if (!d[key].IsNumber()) Wrong(key, "a number");
  const double v = d[key].GetDouble();
  // Checked as a double, because converting a value outside float's range is undefined. The limit
  // lies just under the largest float, about 3.4028e38, so 1e39 is refused.
  if (!std::isfinite(v) || std::fabs(v) > 3.4e38) Wrong(key, "a finite 32-bit number");
  return static_cast<float>(v);
}

int32_t Int(const rapidjson::Value& d, const char* key, int32_t def) {
  if (!d.HasMember(key)) return def;
  // Holds only for whole numbers that fit: 2147483648 is refused, and so is 3.0, which is parsed
  // as a double.
  if (!d[key].IsInt()) Wrong(key, "a 32-bit integer");
  return d[key].GetInt();
}

bool Bool(const rapidjson::Value& d, const char* key, bool def) {
  if (!d.HasMember(key)) return def;
  if (!d[key].IsBool()) Wrong(key, "a boolean");
  return d[key].GetBool();
}

std::string Text(const rapidjson::Value& d, const char* key, const std::string& def) {
  if (!d.HasMember(key)) return def;
  if (!d[key].IsString()) Wrong(key, "a text");
  return d[key].GetString();
}

Vector3 Vec3(const rapidjson::Value& d, const char* key, Vector3 def) { return ReadVec3(d, key, def); }

Color ColorOf(const rapidjson::Value& d, const char* key, Color def) {
  if (!d.HasMember(key)) return def;
  const auto& v = d[key];
  if (!v.IsArray() || v.Size() != 4) Wrong(key, "an array of four numbers");
  float c[4];
  for (rapidjson::SizeType i = 0; i < 4; ++i) {
    if (!v[i].IsNumber()) Wrong(key, "an array of four numbers");
    c[i] = v[i].GetFloat();
  }
  return {c[0], c[1], c[2], c[3]};
}

// The pointer leads into the parsed document and is valid only as long as that document lives; the
// same goes for ArrayMember.
const rapidjson::Value* ObjectMember(const rapidjson::Value& d, const char* key) {
  if (!d.HasMember(key)) return nullptr;
  if (!d[key].IsObject()) Wrong(key, "an object");
  return &d[key];
}

const rapidjson::Value* ArrayMember(const rapidjson::Value& d, const char* key) {
  if (!d.HasMember(key)) return nullptr;
  if (!d[key].IsArray()) Wrong(key, "an array");
  return &d[key];
}

}  // namespace template_json

void ComponentKindRegistry::Register(const std::string& type, ComponentFactory f) { Kinds()[type] = std::move(f); }

// Points at the table's own entry. Adding other kinds leaves the pointer valid, but registering
// the same type again changes the function behind it.
const ComponentFactory* ComponentKindRegistry::Find(const std::string& type) {
  auto& k = Kinds();
  auto it = k.find(type);
  return it == k.end() ? nullptr : &it->second;
}

std::shared_ptr<GameObject> BuildObjectTemplate(std::string_view json, std::string* error) {
  // The parsed tree ends with this call, so a factory must copy whatever its component needs
  // later.
  rapidjson::Document doc;
  std::string why;
  if (!ParseJson(doc, json, &why)) {
    if (error) *error = "object template JSON error: " + why;
    return nullptr;
  }
  try {
    std::string name = doc.IsObject() && doc.HasMember("name") && doc["name"].IsString() ? doc["name"].GetString() : "GameObject";
    auto root = GameObject::CreateTemplate(name);
    int count = 0;
    Build(doc, *root, 0, count);
    if (doc.HasMember("active")) {
      if (!doc["active"].IsBool()) throw std::runtime_error("\"active\" must be a boolean");
      root->SetActive(doc["active"].GetBool());
    }
    return root;
  } catch (const std::exception& e) {
    if (error) *error = std::string("object template: ") + e.what();
    return nullptr;
  }
}

}  // namespace engine
