/*
 * Holds the process-wide tables of property names and shaders, and the value stores that shaders
 * read. Names become integer ids through PropertyToID, and both PropertySet and GlobalShaderState
 * are keyed by those ids. Lookups of unset values return zero, an empty value or nullptr rather
 * than failing.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace engine::render {

namespace {
struct Names {
  std::unordered_map<std::string, int> ids;
  std::deque<std::string> names;  // stable references
};
// Built on first call, so it is ready even when used from another file's static initialiser.
Names& names() {
  static Names n;
  return n;
}
std::map<std::string, std::shared_ptr<Shader>, std::less<>>& shaders() {
  static std::map<std::string, std::shared_ptr<Shader>, std::less<>> s;
  return s;
}
}  // namespace

int PropertyToID(std::string_view name) {
  auto& n = names();
  std::string key(name);
  auto it = n.ids.find(key);
  if (it != n.ids.end()) return it->second;
  // Ids start at 1 and follow insertion order, so name i sits at index i - 1. Neither 0 nor the -1
  // that RenderTargetHandle uses for the camera target is ever handed out.
  int id = static_cast<int>(n.names.size()) + 1;
  n.names.push_back(key);
  n.ids.emplace(std::move(key), id);
  return id;
}

const std::string& PropertyName(int id) {
  static const std::string none;
  auto& n = names();
  // An id that was never given out yields the shared empty string.
  return id >= 1 && id <= static_cast<int>(n.names.size()) ? n.names[id - 1] : none;
}

// Keeps one entry per id: setting it again replaces kind and value and drops any texture, even
// when the kind changes.
void PropertySet::Put(int id, PropertyKind k, Vector4 v) {
  for (auto& p : props_)
    if (p.id == id) {
      p.kind = k, p.value = v, p.texture.reset();
      return;
    }
  props_.push_back({id, k, v, {}});
}

void PropertySet::SetTexture(int id, RenderTexture* t) {
  // Put makes sure the entry exists and clears its texture, so the loop below is certain to find
  // it.
  Put(id, PropertyKind::Texture, {});
  for (auto& p : props_)
    if (p.id == id) p.texture = Handle<RenderTexture>(t);
}

const MaterialProperty* PropertySet::Find(int id) const {
  for (auto& p : props_)
    if (p.id == id) return &p;
  return nullptr;
}

// The kind is not checked: a vector or colour read as a float gives its first component.
float PropertySet::GetFloat(int id) const {
  auto* p = Find(id);
  return p ? p->value.x : 0.0f;
}
int PropertySet::GetInt(int id) const {
  auto* p = Find(id);
  // Integers are stored as floats, which hold whole numbers exactly up to 16777216.
  return p ? static_cast<int>(p->value.x) : 0;
}
Vector4 PropertySet::GetVector(int id) const {
  auto* p = Find(id);
  return p ? p->value : Vector4{};
}
Color PropertySet::GetColor(int id) const {
  auto* p = Find(id);
  return p ? Color{p->value.x, p->value.y, p->value.z, p->value.w} : Color{};
}
RenderTexture* PropertySet::GetTexture(int id) const {
  auto* p = Find(id);
  return p ? p->texture.get() : nullptr;
}

void PropertySet::EnableKeyword(const std::string& k) {
  // Keeps the list free of duplicates, whatever the number of enable calls.
  if (!IsKeywordEnabled(k)) keywords_.push_back(k);
}
void PropertySet::DisableKeyword(const std::string& k) {
  keywords_.erase(std::remove(keywords_.begin(), keywords_.end(), k), keywords_.end());
}
bool PropertySet::IsKeywordEnabled(const std::string& k) const {
  return std::find(keywords_.begin(), keywords_.end(), k) != keywords_.end();
}

std::shared_ptr<Shader> Shader::Register(const std::string& name, ShaderFunction fn, bool supported) {
  auto s = MakeObject<Shader>(name, std::move(fn), supported);
  // Replacing an entry affects later Find calls only; materials keep the shader they were built
  // with.
  shaders()[name] = s;
  return s;
}

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  auto it = shaders().find(name);
  return it == shaders().end() ? nullptr : it->second;
}

void GlobalShaderState::SetTexture(int id, RenderTexture* t) { textures_[id] = Handle<RenderTexture>(t); }

RenderTexture* GlobalShaderState::GetTexture(int id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? nullptr : it->second.get();
}

// Each kind has its own map here, so a value set with SetInt is not seen by GetFloat, unlike in
// PropertySet.
float GlobalShaderState::GetFloat(int id) const {
  auto it = floats_.find(id);
  return it == floats_.end() ? 0.0f : it->second;
}

int GlobalShaderState::GetInt(int id) const {
  auto it = ints_.find(id);
  return it == ints_.end() ? 0 : it->second;
}

Vector4 GlobalShaderState::GetVector(int id) const {
  auto it = vectors_.find(id);
  return it == vectors_.end() ? Vector4{} : it->second;
}

void GlobalShaderState::Clear() {
  textures_.clear();
  floats_.clear();
  ints_.clear();
  vectors_.clear();
  keywords_.clear();
}

}  // namespace engine::render
