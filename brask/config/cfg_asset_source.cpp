/*
 * Turns an address into an independent copy of a text asset's bytes, holding the asset only during
 * the call.
 */
#include "brask/config/cfg_asset_source.h"

#include "brask/assets/asset_manager.h"
#include "engine/assets/text_asset.h"

namespace Wexa::Brask {

std::optional<std::string> LoadTableAsset(const std::string& address) {
  AssetManager& assets = AssetManager::Instance();
  std::optional<std::string> bytes;
  if (auto* text = dynamic_cast<engine::TextAsset*>(assets.LoadAssetSync(address)))
    bytes.emplace(text->bytes.begin(), text->bytes.end());
  // Must follow the copy, because text points into the asset.
  assets.ReleaseAsset(address, 1);
  return bytes;
}

}  // namespace Wexa::Brask
