/*
 * Keeps a table of shaders by name that holds them weakly, and fills a material from JSON, binding
 * its shader through that table.
 */
#include "engine/assets/material.h"

#include <unordered_map>

namespace engine {

std::function<Shader*(const std::string&)> Shader::uiShaderLookup;

namespace {
std::unordered_map<std::string, std::weak_ptr<Shader>>& ShaderTable() {
  static std::unordered_map<std::string, std::weak_ptr<Shader>> t;
  return t;
}
}  // namespace

std::shared_ptr<Shader> Shader::Create(const std::string& name) {
  auto s = MakeObject<Shader>();
  s->set_name(name);
  ShaderTable()[name] = s;
  return s;
}

Shader* Shader::Find(const std::string& name) {
  auto& t = ShaderTable();
  auto it = t.find(name);
  if (it == t.end()) return nullptr;
  auto s = it->second.lock();
  // An entry can outlast its shader; a stale one is erased by the first lookup that meets it, and
  // the name then counts as unknown.
  if (!s || s->destroyed()) {
    t.erase(it);
    return nullptr;
  }
  // Not an owning pointer: a caller that keeps the shader has to take shared_from_this, as
  // ReadMaterial does.
  return s.get();
}

void ReadMaterial(Material& m, const rapidjson::Value& doc) {
  if (!doc.IsObject()) return;
  if (doc.HasMember("shader") && doc["shader"].IsString())
    if (Shader* s = Shader::Find(doc["shader"].GetString())) m.shader = std::static_pointer_cast<Shader>(s->shared_from_this());
  if (doc.HasMember("floats") && doc["floats"].IsObject())
    for (auto& f : doc["floats"].GetObject())
      if (f.value.IsNumber()) m.floats[f.name.GetString()] = f.value.GetFloat();
  if (doc.HasMember("vectors") && doc["vectors"].IsObject())
    for (auto& f : doc["vectors"].GetObject()) {
      const auto& a = f.value;
      // Tested before a[0] to a[3] are read: [1, 2, 3] is skipped, and a value already under that
      // name stays.
      if (!a.IsArray() || a.Size() != 4) continue;
      bool ok = true;
      for (auto& x : a.GetArray()) ok = ok && x.IsNumber();
      if (ok) m.vectors[f.name.GetString()] = Vector4{a[0].GetFloat(), a[1].GetFloat(), a[2].GetFloat(), a[3].GetFloat()};
    }
  if (doc.HasMember("keywords") && doc["keywords"].IsArray())
    for (auto& k : doc["keywords"].GetArray())
      if (k.IsString()) m.keywords.insert(k.GetString());
}

}  // namespace engine
