/*
 * Keeps one table from name to shader that holds weak references, so being listed does not keep a
 * shader alive.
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
  // A shader that is gone or destroyed loses its table entry here, when its name is next asked
  // for.
  if (!s || s->destroyed()) {
    t.erase(it);
    return nullptr;
  }
  return s.get();
}

}  // namespace engine
