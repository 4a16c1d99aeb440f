/*
 * Swaps the shader of a material, or a caller's own shader pointer, for the one the engine finds
 * under the same name; when the lookup finds nothing, the old shader stays bound.
 */
#include "brask/assets/asset_shader_helper.h"

#include "engine/core/game_object.h"

namespace Wexa::Brask {

namespace {
// Find yields a raw pointer, so shared_from_this joins the ownership that already exists; a second
// owner built from the raw pointer would delete the shader twice.
std::shared_ptr<engine::Shader> FindShared(const std::string& name) {
  engine::Shader* s = engine::Shader::Find(name);
  return s ? std::static_pointer_cast<engine::Shader>(s->shared_from_this()) : nullptr;
}
}  // namespace

void AssetShaderHelper::Redirect(engine::Material* material) {
  if (engine::Object::IsNull(material) || !material->shader) return;
  if (auto found = FindShared(material->shader->name())) material->shader = std::move(found);
}

void AssetShaderHelper::Redirect(std::shared_ptr<engine::Shader>& shader) {
  if (!shader) return;
  if (auto found = FindShared(shader->name())) shader = std::move(found);
}

void AssetShaderHelper::ShaderRedirect(engine::Object* obj) {
  if (engine::Object::IsNull(obj)) return;
  if (auto* go = dynamic_cast<engine::GameObject*>(obj)) {
    for (auto* r : go->GetComponentsInChildren<engine::Renderer>(true))
      for (auto& m : r->sharedMaterials) Redirect(m.get());
  } else if (auto* m = dynamic_cast<engine::Material*>(obj)) {
    Redirect(m);
  }
}

}  // namespace Wexa::Brask
