// Shaders, materials, renderers and sorting groups for scripts: CS.Engine.Shader, CS.Engine.Material,
// CS.Engine.Renderer and its kinds, CS.Engine.SortingGroup.
// The classes live with the materials in engine/assets, which binds nothing itself.
#include "engine/assets/material.h"
#include "engine/fx/fx_lua.h"
#include "engine/script/class_binder.h"

namespace engine {

void BindRenderers() {
  using script::ClassBinder;
  ClassBinder<Shader>("Engine", "Shader").StaticMethod("Find", &Shader::Find);
  // Constructing from a source material gives its clone, and from none a new material.
  // shaderKeywords builds a new list on each read, so editing that list does not switch keywords;
  // EnableKeyword and DisableKeyword do.
  ClassBinder<Material>("Engine", "Material")
      .Factory([](Material* source) { return source ? source->Clone() : MakeObject<Material>(); })
      .Property("shader", [](Material& m) { return m.shader.get(); },
                [](Material& m, Shader* s) {
                  // Joins the shader's existing ownership. A new shared_ptr made from the raw
                  // pointer would be a second owner and delete the shader twice. Null clears the
                  // slot.
                  m.shader = s ? std::static_pointer_cast<Shader>(s->shared_from_this()) : nullptr;
                })
      .Method("SetFloat", &Material::SetFloat)
      .Method("GetFloat", &Material::GetFloat)
      .Method("SetVector", &Material::SetVector)
      .Method("GetVector", &Material::GetVector)
      .Method("SetColor", &Material::SetColor)
      .Method("GetColor", &Material::GetColor)
      .Method("HasProperty", &Material::HasProperty)
      .Method("EnableKeyword", &Material::EnableKeyword)
      .Method("DisableKeyword", &Material::DisableKeyword)
      .Method("IsKeywordEnabled", &Material::IsKeywordEnabled)
      .Property("shaderKeywords", [](Material& m) { return std::vector<std::string>(m.keywords.begin(), m.keywords.end()); });
  // sharedMaterials and material have getters only; sharedMaterial is the one to assign through.
  ClassBinder<Renderer>("Engine", "Renderer")
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Property("sharedMaterial", &Renderer::sharedMaterial,
                [](Renderer& r, Material* m) {
                  // Shares ownership in the same way as the shader setter above; null removes the
                  // material.
                  r.set_sharedMaterial(m ? std::static_pointer_cast<Material>(m->shared_from_this()) : nullptr);
                })
      .Property("sharedMaterials", [](Renderer& r) {
        // A new list in slot order, where an empty slot shows as null; changing it leaves the
        // renderer as it was.
        std::vector<Material*> out;
        for (auto& m : r.sharedMaterials) out.push_back(m.get());
        return out;
      })
      .Property("material", [](Renderer& r) { return r.material(); });
  // This kind and the next add no members of their own.
  ClassBinder<MeshRenderer>("Engine", "MeshRenderer");
  ClassBinder<ParticleSystemRenderer>("Engine", "ParticleSystemRenderer");
  ClassBinder<SortingGroup>("Engine", "SortingGroup").Field("sortingOrder", &SortingGroup::sortingOrder);
}

}  // namespace engine
