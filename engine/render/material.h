#pragma once
// Shaders as C++ functions found by name, materials with typed properties and keywords, and the
// global shader state (textures, keywords, values) every shader can read.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/render_texture.h"

namespace engine::render {

// Interned property names: the same name always gives the same id.
int PropertyToID(std::string_view name);
const std::string& PropertyName(int id);

enum class PropertyKind { Float, Int, Vector, Color, Texture };

struct MaterialProperty {
  int id = 0;
  PropertyKind kind = PropertyKind::Float;
  Vector4 value;  // a float or int in x; a colour as (r, g, b, a)
  Handle<RenderTexture> texture;
};

// A material's values; copied whole into every recorded blit.
class PropertySet {
 public:
  void SetFloat(int id, float v) { Put(id, PropertyKind::Float, {v, 0, 0, 0}); }
  void SetInt(int id, int v) { Put(id, PropertyKind::Int, {static_cast<float>(v), 0, 0, 0}); }
  void SetVector(int id, Vector4 v) { Put(id, PropertyKind::Vector, v); }
  void SetColor(int id, Color c) { Put(id, PropertyKind::Color, {c.r, c.g, c.b, c.a}); }
  void SetTexture(int id, RenderTexture* t);
  const MaterialProperty* Find(int id) const;
  float GetFloat(int id) const;
  int GetInt(int id) const;
  Vector4 GetVector(int id) const;
  Color GetColor(int id) const;
  RenderTexture* GetTexture(int id) const;
  bool Has(int id) const { return Find(id) != nullptr; }
  const std::vector<MaterialProperty>& properties() const { return props_; }

  void EnableKeyword(const std::string& k);
  void DisableKeyword(const std::string& k);
  bool IsKeywordEnabled(const std::string& k) const;
  const std::vector<std::string>& keywords() const { return keywords_; }
  void Clear() { props_.clear(); keywords_.clear(); }

 private:
  void Put(int id, PropertyKind k, Vector4 v);
  std::vector<MaterialProperty> props_;
  std::vector<std::string> keywords_;
};

class GlobalShaderState;
class Shader;

// What a shader function gets for one blit.
struct ShaderInput {
  const RenderTexture& source;
  RenderTexture& destination;
  const PropertySet& properties;
  const GlobalShaderState& globals;
  const Shader& shader;
};
using ShaderFunction = std::function<void(const ShaderInput&)>;

class Shader : public Object {
  BRASK_TYPE(Shader, "Engine.Rendering", Object)
 public:
  Shader(std::string name, ShaderFunction fn, bool supported) : fn_(std::move(fn)), supported_(supported) { set_name(std::move(name)); }
  bool isSupported() const { return supported_; }
  const ShaderFunction& function() const { return fn_; }

  // Registers (or replaces) a shader by name; it stays findable for the process.
  static std::shared_ptr<Shader> Register(const std::string& name, ShaderFunction fn, bool supported = true);
  static std::shared_ptr<Shader> Find(const std::string& name);

 private:
  ShaderFunction fn_;
  bool supported_;
};

class Material : public Object {
  BRASK_TYPE(Material, "Engine.Rendering", Object)
 public:
  explicit Material(std::shared_ptr<Shader> s) : shader_(std::move(s)) { if (shader_) set_name(shader_->name()); }
  const std::shared_ptr<Shader>& shader() const { return shader_; }

  void SetFloat(const std::string& n, float v) { values.SetFloat(PropertyToID(n), v); }
  void SetInt(const std::string& n, int v) { values.SetInt(PropertyToID(n), v); }
  void SetVector(const std::string& n, Vector4 v) { values.SetVector(PropertyToID(n), v); }
  void SetColor(const std::string& n, Color c) { values.SetColor(PropertyToID(n), c); }
  void SetTexture(const std::string& n, RenderTexture* t) { values.SetTexture(PropertyToID(n), t); }
  float GetFloat(const std::string& n) const { return values.GetFloat(PropertyToID(n)); }
  int GetInt(const std::string& n) const { return values.GetInt(PropertyToID(n)); }
  Vector4 GetVector(const std::string& n) const { return values.GetVector(PropertyToID(n)); }
  Color GetColor(const std::string& n) const { return values.GetColor(PropertyToID(n)); }
  void EnableKeyword(const std::string& k) { values.EnableKeyword(k); }
  void DisableKeyword(const std::string& k) { values.DisableKeyword(k); }
  bool IsKeywordEnabled(const std::string& k) const { return values.IsKeywordEnabled(k); }

  PropertySet values;

 private:
  std::shared_ptr<Shader> shader_;
};

class GlobalShaderState {
 public:
  void SetTexture(int id, RenderTexture* t);
  RenderTexture* GetTexture(int id) const;
  void SetFloat(int id, float v) { floats_[id] = v; }
  float GetFloat(int id) const;
  void SetInt(int id, int v) { ints_[id] = v; }
  int GetInt(int id) const;
  void SetVector(int id, Vector4 v) { vectors_[id] = v; }
  Vector4 GetVector(int id) const;
  void EnableKeyword(const std::string& k) { keywords_.insert(k); }
  void DisableKeyword(const std::string& k) { keywords_.erase(k); }
  bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) != 0; }
  const std::set<std::string>& keywords() const { return keywords_; }
  void Clear();

 private:
  std::map<int, Handle<RenderTexture>> textures_;
  std::map<int, float> floats_;
  std::map<int, int> ints_;
  std::map<int, Vector4> vectors_;
  std::set<std::string> keywords_;
};

// The global shader state of the current engine's pipeline, as the engine's static shader calls
// reach it; nullptr without an engine.
GlobalShaderState* CurrentGlobals();

}  // namespace engine::render
