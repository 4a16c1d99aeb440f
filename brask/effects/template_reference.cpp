/*
 * Releases the object's one reference on its template, emptying the address first so that a
 * repeated call releases nothing.
 */
#include "brask/effects/template_reference.h"

#include <utility>

#include "brask/assets/asset_manager.h"

namespace ZEffect {

void TemplateReference::OnDestroyImmediate() {
  if (!address.empty()) Wexa::Brask::AssetManager::Instance().ReleaseAsset(std::exchange(address, {}), 1);
  engine::Component::OnDestroyImmediate();
}

}  // namespace ZEffect
