#pragma once
// Re-binds materials and shaders to the shaders the engine knows under the same names.
#include <memory>

#include "engine/assets/material.h"

namespace Wexa::Brask {

class AssetShaderHelper {
 public:
  static void Redirect(engine::Material* material);
  static void Redirect(std::shared_ptr<engine::Shader>& shader);
  // Every renderer's shared materials of a scene object and its children, or one material;
  // a shader passed directly is left as it is.
  static void ShaderRedirect(engine::Object* obj);
};

}  // namespace Wexa::Brask
