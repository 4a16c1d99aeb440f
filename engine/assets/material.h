#pragma once
// Shaders known by name, materials over them, and shader variant collections with a warm-up.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Shader : public Object {
  BRASK_TYPE(Shader, "Engine", Object)
 public:
  std::vector<std::string> keywords;  // the variant keywords the shader declares

  // Every shader made is findable by its name while it lives; the latest one wins a name.
  static std::shared_ptr<Shader> Create(const std::string& name);
  static Shader* Find(const std::string& name);

  // The UI toolkit's lookup of shaders by name; the asset manager installs one that loads them
  // as assets. Unset until then.
  static std::function<Shader*(const std::string&)> uiShaderLookup;
};

class Material : public Object {
  BRASK_TYPE(Material, "Engine", Object)
 public:
  std::shared_ptr<Shader> shader;
  std::map<std::string, float> floats;
  std::map<std::string, Vector4> vectors;
  std::set<std::string> keywords;

  void SetFloat(const std::string& n, float v) { floats[n] = v; }
  float GetFloat(const std::string& n) const {
    auto it = floats.find(n);
    return it == floats.end() ? 0.0f : it->second;
  }
  // Colours are 4-vectors (r, g, b, a) under their property name.
  void SetVector(const std::string& n, Vector4 v) { vectors[n] = v; }
  Vector4 GetVector(const std::string& n) const {
    auto it = vectors.find(n);
    return it == vectors.end() ? Vector4{} : it->second;
  }
  void SetColor(const std::string& n, Color c) { vectors[n] = {c.r, c.g, c.b, c.a}; }
  Color GetColor(const std::string& n) const {
    const Vector4 v = GetVector(n);
    return {v.x, v.y, v.z, v.w};
  }
  bool HasProperty(const std::string& n) const { return floats.count(n) != 0 || vectors.count(n) != 0; }
  // A copy with the same shader, values and keywords (a renderer's own instance).
  std::shared_ptr<Material> Clone() const {
    auto m = MakeObject<Material>();
    m->set_name(name() + " (Instance)");
    m->shader = shader;
    m->floats = floats;
    m->vectors = vectors;
    m->keywords = keywords;
    return m;
  }
  void EnableKeyword(const std::string& k) { keywords.insert(k); }
  void DisableKeyword(const std::string& k) { keywords.erase(k); }
  bool IsKeywordEnabled(const std::string& k) const { return keywords.count(k) != 0; }
};

// Reads {"shader": name, "floats": {name: n}, "vectors": {name: [x, y, z, w]}, "keywords": [...]}
// into `m` (the ".mat" form, also a template renderer's inline material); what is not of its
// form is left out.
void ReadMaterial(Material& m, const rapidjson::Value& desc);

class ShaderVariantCollection : public Object {
  BRASK_TYPE(ShaderVariantCollection, "Engine", Object)
 public:
  struct Variant {
    std::string shader;
    std::vector<std::string> keywords;
  };
  std::vector<Variant> variants;

  // There is no GPU: warming up records the call.
  void WarmUp() { ++warmUpCount_; }
  int warmUpCount() const { return warmUpCount_; }
  bool isWarmedUp() const { return warmUpCount_ > 0; }
  int variantCount() const { return static_cast<int>(variants.size()); }

 private:
  int warmUpCount_ = 0;
};

// What draws an object: its shared materials, and its order among the draws of its layer.
class Renderer : public Component {
  BRASK_TYPE(Renderer, "Engine", Component)
 public:
  std::vector<std::shared_ptr<Material>> sharedMaterials;
  int32_t sortingOrder = 0;
  Material* sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials.front().get(); }
  void set_sharedMaterial(std::shared_ptr<Material> m) {
    if (sharedMaterials.empty()) sharedMaterials.push_back(std::move(m));
    else sharedMaterials.front() = std::move(m);
    instanced_ = false;
  }
  // The renderer's own copy of its first material, made on first use and then drawn in its place
  // (the shared one is left as it was); null without a material.
  Material* material() {
    if (sharedMaterials.empty() || !sharedMaterials.front()) return nullptr;
    if (!instanced_) {
      sharedMaterials.front() = sharedMaterials.front()->Clone();
      instanced_ = true;
    }
    return sharedMaterials.front().get();
  }
  std::shared_ptr<Component> CloneComponent() const override { return CloneAs<Renderer>(); }

 protected:
  template <class R>
  std::shared_ptr<Component> CloneAs() const {
    auto r = std::make_shared<R>();
    r->sharedMaterials = sharedMaterials;
    r->sortingOrder = sortingOrder;
    return r;
  }

 private:
  bool instanced_ = false;
};

// The renderer kinds that sorting tells apart.
class MeshRenderer : public Renderer {
  BRASK_TYPE(MeshRenderer, "Engine", Renderer)
 public:
  std::shared_ptr<Component> CloneComponent() const override { return CloneAs<MeshRenderer>(); }
};

class ParticleSystemRenderer : public Renderer {
  BRASK_TYPE(ParticleSystemRenderer, "Engine", Renderer)
 public:
  std::shared_ptr<Component> CloneComponent() const override { return CloneAs<ParticleSystemRenderer>(); }
};

// Draws everything below its object as one unit at its own sorting order.
class SortingGroup : public Component {
  BRASK_TYPE(SortingGroup, "Engine", Component)
 public:
  int32_t sortingOrder = 0;
  std::shared_ptr<Component> CloneComponent() const override {
    auto g = std::make_shared<SortingGroup>();
    g->sortingOrder = sortingOrder;
    return g;
  }
};

}  // namespace engine
